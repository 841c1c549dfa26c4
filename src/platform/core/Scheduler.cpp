/*
 * Keeps coroutines and named delayed calls in two flat lists and moves each one on when a frame or
 * physics pass finds it due. step() resumes the innermost frame of an entry until it waits, and
 * arm() then notes what it waits for. Resumed game code may itself start or stop routines, so
 * entries are reached by index, a stop only marks an entry that is executing, and compact() erases
 * dead ones once no resumption is in progress.
 */
#include "platform/core/Scheduler.h"

#include <algorithm>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/Time.h"

namespace eng {

void detail::RoutinePromise::unhandled_exception() noexcept {
    // Game code throws nothing by design; a stray exception ends only its own routine.
    Log::error("a timed routine ended with an exception");
}

struct Scheduler::Entry {
    std::uint64_t id = 0;
    // Only compared as an address, to find the routines of one component; object serves
    // stopAllOn() the same way.
    Component* owner = nullptr;
    const GameObject* object = nullptr;
    std::vector<detail::RoutineHandle> stack; // the routine and the nested ones it waits for
    WaitKind wait = WaitKind::NextFrame;
    // An absolute time on the game or the real clock, as wait says; 0 for the other kinds of wait.
    double until = 0.0;
    std::int64_t armedFrame = 0;
    std::int64_t armedStep = 0;
    // A coroutine frame must not be destroyed while it runs, so a stop during this time only sets
    // stopped and step() does the destroying.
    bool executing = false;
    bool stopped = false;
};

namespace {
// Goes up once per resumePhysicsWaiters() call, so a routine that waits again during a pass is not
// resumed twice in it.
std::int64_t physicsSteps = 0;
}

Scheduler::Scheduler() { entries_.reserve(256); delayed_.reserve(64); }
Scheduler::~Scheduler() { clear(); }

RoutineId Scheduler::start(Component& owner, Routine routine) {
    if (!routine.valid()) return {};
    Entry e;
    e.id = nextId_++;
    e.owner = &owner;
    e.object = &owner.gameObject();
    e.stack.push_back(routine.release());
    entries_.push_back(std::move(e));
    // Copied out before step(), because the routine may start others and so move the list's
    // storage.
    const RoutineId id{entries_.back().id};
    step(entries_.size() - 1);
    // A routine that ended without waiting gives back an empty id.
    return running(id) ? id : RoutineId{};
}

// Notes the wait of the innermost frame: at game time 3.0 a wait of 0.5 s gives until = 3.5. The
// frame and step numbers stop the entry from being resumed again in the pass that armed it.
void Scheduler::arm(Entry& e) {
    const auto& p = e.stack.back().promise();
    const Time::State& t = Time::state();
    e.wait = p.wait;
    e.armedFrame = t.frameCount;
    e.armedStep = physicsSteps;
    switch (p.wait) {
    case WaitKind::GameSeconds: e.until = t.time + p.seconds; break;
    case WaitKind::RealSeconds: e.until = t.realTime + p.seconds; break;
    default: e.until = 0.0; break;
    }
}

// Runs one entry until it waits or ends. If A waits for B, the stack goes from [A] to [A, B], B is
// resumed until it is done and popped, and A is resumed again, all in the same call unless B waits
// for time, a frame or a physics step.
void Scheduler::step(std::size_t index) {
    ++running_;
    entries_[index].executing = true;
    while (true) {
        detail::RoutineHandle h = entries_[index].stack.back();
        h.resume();
        Entry& e = entries_[index]; // resuming may have started routines and grown the list
        // The routine was stopped while it ran, so its frames are left for destroyEntry() below.
        if (e.stopped) break;
        if (h.done()) {
            h.destroy();
            e.stack.pop_back();
            if (e.stack.empty()) { e.stopped = true; break; }
            continue; // the waiting parent goes on at once
        }
        auto& p = h.promise();
        if (p.wait == WaitKind::Routine) {
            // Emptying p.child hands the frame to the stack; otherwise destroyEntry() would
            // destroy it twice.
            e.stack.push_back(std::exchange(p.child, {}));
            continue; // a nested routine runs at once up to its first wait
        }
        arm(e);
        break;
    }
    Entry& e = entries_[index];
    e.executing = false;
    --running_;
    if (e.stopped) destroyEntry(e);
}

void Scheduler::destroyEntry(Entry& e) {
    e.stopped = true;
    // Destroying a frame can run destructors that stop other routines; take the stack first.
    auto stack = std::move(e.stack);
    e.stack.clear();
    // Innermost frame first, so a nested routine's locals go before those of the routine waiting
    // for it.
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        // A child is still held here when the routine was stopped in the same run in which it
        // began to wait for that child.
        if (it->promise().child) it->promise().child.destroy();
        it->destroy();
    }
    needsCompact_ = true;
}

void Scheduler::stop(RoutineId id) {
    for (auto& e : entries_) {
        if (e.id != id.value || e.stopped) continue;
        e.stopped = true;
        if (!e.executing) destroyEntry(e);
        return;
    }
}

void Scheduler::stopAll(const Component& owner) {
    for (auto& e : entries_) {
        if (e.owner != &owner || e.stopped) continue;
        e.stopped = true;
        if (!e.executing) destroyEntry(e);
    }
}

void Scheduler::stopAllOn(const GameObject& object) {
    for (auto& e : entries_) {
        if (e.object != &object || e.stopped) continue;
        e.stopped = true;
        if (!e.executing) destroyEntry(e);
    }
}

bool Scheduler::running(RoutineId id) const {
    for (const auto& e : entries_)
        if (e.id == id.value) return !e.stopped;
    return false;
}

std::size_t Scheduler::routineCount() const {
    return static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.stopped; }));
}

void Scheduler::resumePhysicsWaiters() {
    ++physicsSteps;
    // Routines started during the pass land behind n and are left for a later one.
    const std::size_t n = entries_.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Entry& e = entries_[i];
        if (!e.stopped && !e.executing && e.wait == WaitKind::PhysicsStep && e.armedStep < physicsSteps)
            step(i);
    }
    compact();
}

void Scheduler::resumeFrameWaiters(double gameTime, double realTime, std::int64_t frame) {
    const std::size_t n = entries_.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Entry& e = entries_[i];
        // A wait lasts at least until the next frame: one of 0 seconds armed in frame 10 is first
        // looked at in frame 11.
        if (e.stopped || e.executing || e.armedFrame >= frame) continue;
        bool due = false;
        switch (e.wait) {
        case WaitKind::NextFrame: due = true; break;
        case WaitKind::GameSeconds: due = gameTime >= e.until; break;
        case WaitKind::RealSeconds: due = realTime >= e.until; break;
        default: break;
        }
        if (due) step(i);
    }
    compact();
}

void Scheduler::compact() {
    // Erasing shifts indexes, which step() and runDelayedCalls() still hold while running_ is
    // above 0; needsCompact_ stays set for a later call.
    if (running_ > 0 || !needsCompact_) return;
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [](const Entry& e) { return e.stopped && e.stack.empty(); }),
                   entries_.end());
    delayed_.erase(std::remove_if(delayed_.begin(), delayed_.end(), [](const Delayed& d) { return d.cancelled; }), delayed_.end());
    needsCompact_ = false;
}

// due is an absolute game time, and a repeatRate of 0 or less means a single call. Calling this
// twice for the same method queues two calls.
void Scheduler::invoke(Component& owner, std::string_view method, double due, double repeatRate) {
    Delayed d;
    d.owner = &owner;
    d.key = &owner;
    d.method = std::string(method);
    d.due = due;
    d.rate = repeatRate;
    delayed_.push_back(std::move(d));
}

void Scheduler::runDelayedCalls(double gameTime) {
    // Holds compact() back, so index i stays right whatever the called operations start, stop or
    // cancel.
    ++running_;
    const std::size_t n = delayed_.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (delayed_[i].cancelled || delayed_[i].due > gameTime) continue;
        Component* c = delayed_[i].owner.get();
        if (!c) { delayed_[i].cancelled = true; needsCompact_ = true; continue; }
        // Stepping from the old due time keeps the rhythm: due 2.0 with rate 0.5, run at 2.03, is
        // next due at 2.5. A late call runs once per pass until it has caught up.
        if (delayed_[i].rate > 0.0) delayed_[i].due += delayed_[i].rate;
        else { delayed_[i].cancelled = true; needsCompact_ = true; }
        const std::string method = delayed_[i].method; // the call may add delayed calls
        if (!c->hasOperation(method)) {
            Log::error("delayed call: " + c->typeName() + " has no operation \"" + method + "\"");
            delayed_[i].cancelled = true;
            continue;
        }
        c->call(method);
    }
    --running_;
    compact();
}

void Scheduler::cancelInvoke(const Component& owner, std::string_view method) {
    // Only marked here, which is enough to keep a pass in progress from reaching it.
    for (auto& d : delayed_)
        if (d.key == &owner && d.method == method) { d.cancelled = true; needsCompact_ = true; }
}

void Scheduler::cancelAllInvokes(const Component& owner) {
    for (auto& d : delayed_)
        if (d.key == &owner) { d.cancelled = true; needsCompact_ = true; }
}

// An empty method name matches any pending call of the owner.
bool Scheduler::isInvoking(const Component& owner, std::string_view method) const {
    for (const auto& d : delayed_)
        if (d.key == &owner && !d.cancelled && (method.empty() || d.method == method)) return true;
    return false;
}

void Scheduler::clear() {
    for (auto& e : entries_)
        if (!e.stack.empty()) destroyEntry(e);
    entries_.clear();
    delayed_.clear();
}

} // namespace eng
