// Cost of one headless frame of a whole race, as the tests and the driver run it: the race scene
// "Levels" with the player's car on the autopilot, in mode 1 (the car alone) and in mode 4 (three
// rivals on their driving AI as well). The counter "realtime" is how many times faster than real
// time a race runs at 60 frames per second.
#include <benchmark/benchmark.h>

// Built with -DSKYRAMP_CALLGRIND, a run under `valgrind --tool=callgrind --collect-atstart=no`
// counts the measured frames alone (instructions per frame, whatever else the machine is doing).
#ifdef SKYRAMP_CALLGRIND
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_TOGGLE_COLLECT
#endif

#include <algorithm>
#include <ctime>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/Driver.h"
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
        app::Driver driver(engine, kDt, [&](double dt) {
            engine.frame(dt);
            return true;
        });
        const int mode = static_cast<int>(state.range(0));
        engine.store().setInt("ModeIs", mode);
        engine.store().setInt("StarterMode" + std::to_string(mode), 7);
        const nlohmann::json loaded = driver.execute({{"cmd", "load"}, {"scene", "Levels"}});
        driver.execute({{"cmd", "press"}, {"button", "GameManager.skipStartAnim"}}); // straight to the countdown
        const nlohmann::json engaged = driver.execute({{"cmd", "autodrive"}, {"on", true}});
        if (!loaded.value("ok", false) || !engaged.value("engaged", false)) {
            state.SkipWithError(("the race did not start: " + loaded.dump() + " " + engaged.dump()).c_str());
        } else {
            for (int i = 0; i < 300; ++i) engine.frame(kDt); // countdown, release, under way
            CALLGRIND_TOGGLE_COLLECT;
            for (auto _ : state) engine.frame(kDt);
            CALLGRIND_TOGGLE_COLLECT;
            state.counters["realtime"] =
                benchmark::Counter(kDt * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
        }
    }
    eng::Log::setSink(nullptr);
}
// 1: mode 1, the player's car alone; 4: mode 4 with three rivals. 1,500 frames are 25 s of race.
BENCHMARK(BM_HeadlessRaceFrame)->ArgNames({"mode"})->Arg(1)->Arg(4)->Iterations(1500)->Unit(benchmark::kMicrosecond);

} // namespace

namespace {

// Loading the race scene "Levels" for the stored level, in a program that has loaded it before
// (resources cached, as on Next or Restart). "second_ms"/"last_ms" compare the CPU time of the
// second and the last tenth of the loads (the first holds the uncached first load): a load must
// not grow slower the more loads a run has made.
void BM_LevelsLoad(benchmark::State& state) {
    eng::Log::setSink([](eng::LogLevel, std::string_view) {});
    {
        eng::Engine::Config config;
        config.seed = 1;
        eng::Engine engine(config);
        engine.store().setInt("ModeIs", 1);
        engine.store().setInt("StarterMode1", 7);
        std::vector<double> ms;
        const auto cpuMs = [] {
            timespec t{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
            return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
        };
        for (auto _ : state) {
            const double t0 = cpuMs();
            if (!engine.loadSceneNow("Levels")) state.SkipWithError(engine.lastLoadError().c_str());
            engine.frame(kDt);
            ms.push_back(cpuMs() - t0);
        }
        const std::size_t tenth = std::max<std::size_t>(1, ms.size() / 10);
        const auto mean = [&](std::size_t from) {
            double s = 0.0;
            for (std::size_t i = from; i < from + tenth; ++i) s += ms[i];
            return s / static_cast<double>(tenth);
        };
        state.counters["second_ms"] = mean(tenth);
        state.counters["last_ms"] = mean(ms.size() - tenth);
    }
    eng::Log::setSink(nullptr);
}
BENCHMARK(BM_LevelsLoad)->Iterations(40)->Unit(benchmark::kMillisecond);

} // namespace

namespace {

// A whole race as a test or a soak runs one: a new engine, the race scene loaded, the intro skipped,
// the autopilot from the countdown to the level's completion ("levels_" + mode + next index stored).
// "realtime" is the race's game time over the CPU time of all of it, load included.
void BM_WholeRace(benchmark::State& state) {
    eng::Log::setSink([](eng::LogLevel, std::string_view) {});
    const int mode = static_cast<int>(state.range(0));
    std::string done = "levels_"; // level 1 complete opens level 2: "levels_" + mode + 1
    done += std::to_string(mode);
    done += '1';
    double gameSeconds = 0.0;
    for (auto _ : state) {
        eng::Engine::Config config;
        config.seed = 1;
        eng::Engine engine(config);
        app::Driver driver(engine, kDt, [&](double dt) {
            engine.frame(dt);
            return true;
        });
        engine.store().setInt("ModeIs", mode);
        engine.store().setInt("StarterMode" + std::to_string(mode), 0);
        driver.execute({{"cmd", "load"}, {"scene", "Levels"}});
        driver.execute({{"cmd", "press"}, {"button", "GameManager.skipStartAnim"}});
        driver.execute({{"cmd", "autodrive"}, {"on", true}});
        int frames = 0;
        while (engine.store().getString(done) != "unlock" && frames < 300 * 60) {
            engine.frame(kDt);
            ++frames;
        }
        if (engine.store().getString(done) != "unlock") state.SkipWithError("the autopilot did not complete the level");
        gameSeconds += frames * kDt;
    }
    state.counters["realtime"] = benchmark::Counter(gameSeconds, benchmark::Counter::kIsRate);
    state.counters["race_s"] = gameSeconds / static_cast<double>(state.iterations());
    eng::Log::setSink(nullptr);
}
// Level 1 of each level-based mode (mode 4 with its three rivals).
BENCHMARK(BM_WholeRace)->ArgNames({"mode"})->DenseRange(1, 4)->Iterations(3)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

} // namespace
