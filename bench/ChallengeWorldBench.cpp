// Cost of the challenge world headless: loading the scene "ChallengeWorld" (the city, the traffic
// and all thirty courses, inactive), and one frame of it in free drive (the traffic on the ring
// road) and on a running time-trial course with the player's car on the autopilot. The counter
// "realtime" is how many times faster than real time the world runs at 60 frames per second.
#include <benchmark/benchmark.h>

#include "challenge/Manager.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/store/KeyValueStore.h"
#include "platform/vehicle/Autopilot.h"
#include "platform/vehicle/WaypointRoute.h"

namespace {

constexpr double kDt = 1.0 / 60.0;

void BM_ChallengeWorldLoad(benchmark::State& state) {
    eng::Log::setSink([](eng::LogLevel, std::string_view) {});
    {
        eng::Engine::Config config;
        config.seed = 1;
        eng::Engine engine(config);
        for (auto _ : state)
            if (!engine.loadSceneNow("ChallengeWorld")) state.SkipWithError(engine.lastLoadError().c_str());
    }
    eng::Log::setSink(nullptr);
}
BENCHMARK(BM_ChallengeWorldLoad)->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_ChallengeWorldFrame(benchmark::State& state) {
    eng::Log::setSink([](eng::LogLevel, std::string_view) {});
    {
        eng::Engine::Config config;
        config.seed = 1;
        eng::Engine engine(config);
        engine.store().setInt("timeTrailLevel", 4);
        if (!engine.loadSceneNow("ChallengeWorld")) state.SkipWithError(engine.lastLoadError().c_str());
        engine.frame(kDt);
        engine.frame(kDt);
        Manager* m = Manager::instance.get();
        if (state.range(0) == 1 && m) {
            m->selectTimeTrailObjectiveButton();
            m->PopPupObjective();
            eng::GameObject* course = m->course(Manager::kTimeTrail, 4);
            auto* line = course ? course->getComponentInChildren<eng::WaypointRoute>() : nullptr;
            auto* car = m->torvan_controls.get();
            if (line && car) eng::Autopilot::engage(*car, *line);
            else state.SkipWithError("the time trial has no driving line or the world no car");
        }
        for (int i = 0; i < 120; ++i) engine.frame(kDt); // under way
        for (auto _ : state) engine.frame(kDt);
        state.counters["realtime"] =
            benchmark::Counter(kDt * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    }
    eng::Log::setSink(nullptr);
}
// 0: free drive, the traffic on the ring road; 1: a time trial on the autopilot. 1,200 frames are 20 s.
BENCHMARK(BM_ChallengeWorldFrame)->ArgNames({"course"})->Arg(0)->Arg(1)->Iterations(1200)->Unit(benchmark::kMicrosecond);

} // namespace
