#pragma once
#include <coroutine>
#include <cstdint>
#include <utility>

namespace eng {

// What a suspended routine waits for.
enum class WaitKind : std::uint8_t { NextFrame, GameSeconds, RealSeconds, PhysicsStep, Routine };

class Routine;

namespace detail {
struct RoutinePromise;
using RoutineHandle = std::coroutine_handle<RoutinePromise>;

struct RoutinePromise {
    WaitKind wait = WaitKind::NextFrame;
    double seconds = 0.0;
    RoutineHandle child; // set while waiting for a nested routine

    Routine get_return_object();
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept;
};

struct WaitAwaiter {
    WaitKind kind;
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(RoutineHandle h) const noexcept {
        h.promise().wait = kind;
        h.promise().seconds = seconds;
    }
    void await_resume() const noexcept {}
};
} // namespace detail

// A timed routine: a coroutine that the scheduler resumes when its wait is over.
//   Routine blink() { while (true) { co_await seconds(0.5f); ... } }
// It runs at once up to its first wait when started with Component::startRoutine.
class Routine {
public:
    using promise_type = detail::RoutinePromise;
    Routine() = default;
    explicit Routine(detail::RoutineHandle h) : handle_(h) {}
    Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) { reset(); handle_ = std::exchange(o.handle_, {}); }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() { reset(); }

    bool valid() const { return static_cast<bool>(handle_); }
    detail::RoutineHandle release() { return std::exchange(handle_, {}); }

    // Awaiting a routine runs it as a nested routine; the caller resumes when it has finished.
    bool await_ready() const noexcept { return !handle_; }
    void await_suspend(detail::RoutineHandle parent) noexcept {
        parent.promise().wait = WaitKind::Routine;
        parent.promise().child = std::exchange(handle_, {});
    }
    void await_resume() const noexcept {}

private:
    void reset() {
        if (handle_) handle_.destroy();
        handle_ = {};
    }
    detail::RoutineHandle handle_;
};

inline Routine detail::RoutinePromise::get_return_object() {
    return Routine(RoutineHandle::from_promise(*this));
}

// Wait one frame (also what a wait of 0 seconds does).
inline detail::WaitAwaiter nextFrame() { return {WaitKind::NextFrame, 0.0}; }
// Wait in game time: scaled, held while the time scale is 0.
inline detail::WaitAwaiter seconds(double s) { return {WaitKind::GameSeconds, s}; }
// Wait in real time: runs on while the game is paused.
inline detail::WaitAwaiter realSeconds(double s) { return {WaitKind::RealSeconds, s}; }
// Wait until the next physics step, just before the simulation runs.
inline detail::WaitAwaiter nextPhysicsStep() { return {WaitKind::PhysicsStep, 0.0}; }

// Identifies a started routine so it can be stopped; stays harmless after the routine ends.
struct RoutineId {
    std::uint64_t value = 0;
    explicit operator bool() const { return value != 0; }
    bool operator==(const RoutineId&) const = default;
};

} // namespace eng
