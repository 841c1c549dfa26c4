// What a level's animated props cost the windowed race frame: the race scene as the game starts
// it (preset 0 LOW, the car driven flat out after the countdown), with every prop the level has
// switched on at once (the planes, ghosts, conveyors and icicles too, which the race only shows
// for a moment: the worst case), in alternating blocks of frames with the level's props shown
// and hidden, so that both see the same stretch of road and the same machine load. Reports the
// 50th percentile frame time of each and the props' share of the frame. Needs a display (run
// under xvfb-run -a -s "-screen 0 1280x720x24" for Mesa's software renderer).
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/DesktopApp.h"
#include "app/Window.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/core/Transform.h"
#include "platform/render/QualitySettings.h"
#include "platform/vehicle/VehicleInputOverride.h"
#include "race/GameManager.h"
#include "state/Keys.h"
#include "state/Prefs.h"
#include "WindowBench.h"

namespace {

double median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Switches on every hidden object below the props (the ones the race shows for a moment).
void revealAll(eng::GameObject& g) {
    for (eng::Transform* t : g.transform().children()) {
        t->gameObject().setActive(true);
        revealAll(t->gameObject());
    }
}

// state.range(0): mode, state.range(1): level index.
void BM_RacePropsShare(benchmark::State& state) {
    if (!windowBenchReady(state)) return;
    {
        eng::Engine engine;
        ::state::Prefs::set(::state::keys::GfxQuality, 0);
        ::state::Prefs::set(::state::keys::ModeIs, static_cast<int>(state.range(0)));
        ::state::Prefs::setStarterMode(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
        app::DesktopApp desktop;
        app::DesktopOptions options;
        options.vsync = false;
        std::string error;
        if (!desktop.open(engine, options, error)) {
            state.SkipWithError(error.c_str());
        } else if (!engine.loadSceneNow("Levels")) {
            state.SkipWithError(engine.lastLoadError().c_str());
        } else {
            desktop.setFollowWindowFocus(false);
            desktop.frame(1.0 / 60.0);
            if (GameManager::instance) GameManager::instance->skipStartAnim();
            for (int i = 0; i < 250; ++i) desktop.frame(1.0 / 60.0); // countdown and hand-over
            GameManager::applyQualityPreset(0);
            eng::VehicleInputOverride::set(1.0f);
            eng::GameObject* props = engine.scene().find("Props");
            if (!props) {
                state.SkipWithError("the level has no props");
            } else {
                revealAll(*props);
                for (int i = 0; i < 10; ++i) desktop.frame(1.0 / 60.0); // uploads, first-frame calls
                std::vector<double> shown, hidden;
                int drawsShown = 0, drawsHidden = 0, trisShown = 0, trisHidden = 0;
                int block = 0;
                for (auto _ : state) {
                    const bool on = (block / 12) % 2 == 0;
                    if (block % 12 == 0) props->setActive(on);
                    const auto t0 = std::chrono::steady_clock::now();
                    desktop.frame(1.0 / 60.0);
                    glFinish();
                    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
                    if (block % 12 >= 2) (on ? shown : hidden).push_back(ms); // past the switch's own frames
                    const auto& stats = desktop.renderer().stats();
                    (on ? drawsShown : drawsHidden) = stats.drawCalls;
                    (on ? trisShown : trisHidden) = stats.triangles;
                    ++block;
                }
                // SKYRAMP_BENCH_SHOTS=<folder> keeps a picture of each level with its props to look at.
                if (const char* dir = std::getenv("SKYRAMP_BENCH_SHOTS")) {
                    props->setActive(true);
                    desktop.frame(1.0 / 60.0);
                    std::string shotError;
                    desktop.screenshot(std::string(dir) + "/props-mode" + std::to_string(state.range(0)) + "-level" +
                                           std::to_string(state.range(1) + 1) + ".png",
                                       shotError);
                }
                const double with = median(shown), without = median(hidden);
                state.counters["p50_props_ms"] = with;
                state.counters["p50_bare_ms"] = without;
                state.counters["props_share_pct"] = with > 0.0 ? 100.0 * (with - without) / with : 0.0;
                state.counters["draws_props"] = drawsShown;
                state.counters["draws_bare"] = drawsHidden;
                state.counters["tris_props"] = trisShown;
                state.counters["tris_bare"] = trisHidden;
            }
        }
        desktop.close();
        eng::VehicleInputOverride::clear();
        eng::QualitySettings::reset();
    }
    eng::Log::setSink(nullptr);
}
BENCHMARK(BM_RacePropsShare)
    ->ArgNames({"mode", "level"})
    ->Args({1, 0})  // the race-scene benchmark's level: balloons and screens
    ->Args({3, 2})  // a night level: ghosts, a see-through building, screens, a conveyor
    ->Args({2, 3})  // a city: two see-through buildings and a screen
    ->Iterations(480)
    ->Unit(benchmark::kMillisecond);

} // namespace
