/*
 * Holds the one clock state, created on first use, and answers the accessors from it, narrowing to
 * float all but the running times and the frame count.
 */
#include "platform/core/Time.h"

namespace eng {

Time::State& Time::state() {
    static State s;
    return s;
}

float Time::deltaTime() {
    const State& s = state();
    return static_cast<float>(s.inFixedStep ? s.fixedDeltaTime : s.deltaTime);
}
float Time::unscaledDeltaTime() { return static_cast<float>(state().unscaledDeltaTime); }
float Time::fixedDeltaTime() { return static_cast<float>(state().fixedDeltaTime); }
void Time::setFixedDeltaTime(float seconds) {
    // A step of 0.0001 s or less is ignored and the old one stays.
    if (seconds > 0.0001f) state().fixedDeltaTime = seconds;
}
float Time::timeScale() { return static_cast<float>(state().timeScale); }
// Negative scales are stored as 0.
void Time::setTimeScale(float scale) { state().timeScale = scale < 0.0f ? 0.0 : scale; }
double Time::time() { return state().time; }
double Time::realtimeSinceStartup() { return state().realTime; }
std::int64_t Time::frameCount() { return state().frameCount; }
bool Time::inFixedStep() { return state().inFixedStep; }

} // namespace eng
