#pragma once
#include <cstdint>

namespace eng {

// The engine's clocks. Game code reads them through the static accessors, which answer for the
// running engine.
class Time {
public:
    static constexpr double kMaxFrameTime = 0.333;

    // Scaled frame time; inside a physics step it reads as the physics step.
    static float deltaTime();
    static float unscaledDeltaTime();
    static float fixedDeltaTime();
    static void setFixedDeltaTime(float seconds);
    static float timeScale();
    static void setTimeScale(float scale);
    // Game time (scaled) and real time since start, and frames run.
    static double time();
    static double realtimeSinceStartup();
    static std::int64_t frameCount();
    static bool inFixedStep();

    // The state behind the accessors, owned by the engine.
    struct State {
        double deltaTime = 0.0;
        double unscaledDeltaTime = 0.0;
        double fixedDeltaTime = 0.02;
        double timeScale = 1.0;
        double time = 0.0;
        double realTime = 0.0;
        double fixedAccumulator = 0.0;
        double fixedTime = 0.0;
        std::int64_t frameCount = 0;
        bool inFixedStep = false;
    };
    static State& state();
};

} // namespace eng
