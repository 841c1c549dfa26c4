// Cost of one headless frame of a whole race, as the tests and the driver run it: the race scene
// "Levels" with the player's car on the autopilot, in mode 1 (the car alone) and in mode 4 (three
// rivals on their driving AI as well). The counter "realtime" is how many times faster than real
// time a race runs at 60 frames per second.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "app/Driver.h"
#include "app/StartStep.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/store/KeyValueStore.h"

namespace {

constexpr double kDt = 1.0 / 60.0;

void BM_HeadlessRaceFrame(benchmark::State& state) {
    eng::Log::setSink([](eng::LogLevel, std::string_view) {});
    {
        eng::Engine::Config config;
        config.seed = 1;
        eng::Engine engine(config);
        app::StartStep::install(engine);
        app::Driver driver(engine, kDt, [&](double dt) {
            engine.frame(dt);
            return true;
        });
        const int mode = static_cast<int>(state.range(0));
        engine.store().setInt("ModeIs", mode);
        engine.store().setInt("StarterMode" + std::to_string(mode), 7);
        const nlohmann::json loaded = driver.execute({{"cmd", "load"}, {"scene", "Levels"}});
        const nlohmann::json engaged = driver.execute({{"cmd", "autodrive"}, {"on", true}});
        if (!loaded.value("ok", false) || !engaged.value("engaged", false)) {
            state.SkipWithError(("the race did not start: " + loaded.dump() + " " + engaged.dump()).c_str());
        } else {
            for (int i = 0; i < 300; ++i) engine.frame(kDt); // countdown, release, under way
            for (auto _ : state) engine.frame(kDt);
            state.counters["realtime"] =
                benchmark::Counter(kDt * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
        }
    }
    eng::Log::setSink(nullptr);
}
// 1: mode 1, the player's car alone; 4: mode 4 with three rivals. 1,500 frames are 25 s of race.
BENCHMARK(BM_HeadlessRaceFrame)->ArgNames({"mode"})->Arg(1)->Arg(4)->Iterations(1500)->Unit(benchmark::kMicrosecond);

} // namespace
