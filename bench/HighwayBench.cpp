// Cost of one headless frame of a highway run with the whole traffic pool out, beside the race
// frame of RaceBench.cpp: the scene "Levels" in mode 5, the player's car on the highway autopilot,
// per sub-mode (0 one-way, 1 two-way, 2 time attack) in the city scenery. "realtime" is how many
// times faster than real time the run goes at 60 frames per second.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "app/Driver.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/store/KeyValueStore.h"

namespace {

constexpr double kDt = 1.0 / 60.0;

void BM_HeadlessHighwayFrame(benchmark::State& state) {
    eng::Log::setSink([](eng::LogLevel, std::string_view) {});
    {
        eng::Engine::Config config;
        config.seed = 1;
        eng::Engine engine(config);
        app::Driver driver(engine, kDt, [&](double dt) {
            engine.frame(dt);
            return true;
        });
        engine.store().setInt("ModeIs", 5);
        engine.store().setInt("SelectedModeIndex", static_cast<int>(state.range(0)));
        const nlohmann::json loaded = driver.execute({{"cmd", "load"}, {"scene", "Levels"}});
        for (int i = 0; i < 270; ++i) engine.frame(kDt); // the start wait
        const nlohmann::json engaged = driver.execute({{"cmd", "autodrive"}, {"on", true}});
        if (!loaded.value("ok", false) || !engaged.value("engaged", false)) {
            state.SkipWithError(("the run did not start: " + loaded.dump() + " " + engaged.dump()).c_str());
        } else {
            for (int i = 0; i < 300; ++i) engine.frame(kDt); // under way, traffic all round
            for (auto _ : state) engine.frame(kDt);
            state.counters["realtime"] =
                benchmark::Counter(kDt * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
        }
    }
    eng::Log::setSink(nullptr);
}
BENCHMARK(BM_HeadlessHighwayFrame)->ArgNames({"submode"})->Arg(0)->Arg(1)->Arg(2)->Iterations(1500)->Unit(benchmark::kMicrosecond);

} // namespace
