#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Ref.h"
#include "platform/core/Routine.h"

namespace eng {

class Component;
class GameObject;

// Owns every timed routine and delayed call. The engine resumes routines in the documented frame
// steps; nothing else resumes a coroutine.
class Scheduler {
public:
    Scheduler();
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // Runs the routine at once up to its first wait.
    RoutineId start(Component& owner, Routine routine);
    void stop(RoutineId id);
    void stopAll(const Component& owner);
    void stopAllOn(const GameObject& object);
    bool running(RoutineId id) const;
    std::size_t routineCount() const;

    // Frame step 2: routines waiting for the physics step.
    void resumePhysicsWaiters();
    // Frame step 4: routines whose wait is over, then due delayed calls.
    void resumeFrameWaiters(double gameTime, double realTime, std::int64_t frame);
    void runDelayedCalls(double gameTime);

    void invoke(Component& owner, std::string_view method, double due, double repeatRate);
    void cancelInvoke(const Component& owner, std::string_view method);
    void cancelAllInvokes(const Component& owner);
    bool isInvoking(const Component& owner, std::string_view method) const;

    // Drops everything (engine shutdown).
    void clear();

private:
    struct Entry;
    struct Delayed {
        Ref<Component> owner;
        const Component* key = nullptr;
        std::string method;
        double due = 0.0;
        double rate = -1.0;
        bool cancelled = false;
    };
    void step(std::size_t index);
    void arm(Entry& e);
    void destroyEntry(Entry& e);
    void compact();

    std::vector<Entry> entries_;
    std::vector<Delayed> delayed_;
    std::uint64_t nextId_ = 1;
    int running_ = 0; // depth of resumptions in progress
    bool needsCompact_ = false;
};

} // namespace eng
