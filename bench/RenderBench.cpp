// Frame cost of the windowed game: a race-like scene (a bent track of 120 pieces with ramps,
// half-pipes and a loop, four cars, a particle plume, a dashboard of widgets) drawn at 1280×720
// from a camera driving along it, at three quality levels; and the same frames with rendering
// switched off. Reports frames per second and the 50th/99th percentile frame time. Needs a display
// (run under xvfb-run -a -s "-screen 0 1280x720x24" for Mesa's software renderer).
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/DesktopApp.h"
#include "app/Window.h"
#include "platform/vehicle/VehicleInputOverride.h"
#include "race/GameManager.h"
#include "state/Keys.h"
#include "state/Prefs.h"
#include "platform/anim/ParticleSystem.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/render/Material.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/QualitySettings.h"
#include "platform/render/Shader.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "WindowBench.h"

namespace {

using eng::Color;
using eng::GameObject;
using eng::Vec3;

// Owns the materials that the scene's renderers point to, so it must stay alive for as long as
// frames are drawn. build() has to run before camera and speed are used, since both are null until
// then.
struct BenchScene {
    // Held one by one through unique_ptr, so the raw pointers handed out by material() stay valid
    // when the vector grows.
    std::vector<std::unique_ptr<eng::Material>> materials;
    eng::Transform* camera = nullptr;
    eng::Text* speed = nullptr;

    eng::Material* material(Color c) {
        materials.push_back(std::make_unique<eng::Material>());
        materials.back()->color = c;
        return materials.back().get();
    }
    // Makes one mesh object. Position and angles are local, so for the car parts they are relative
    // to the parent. The shape is taken by value, which lets build() reuse and change one
    // MeshParams between calls; the material is only pointed to.
    GameObject& piece(eng::Scene& scene, const std::string& name, eng::MeshParams p, Vec3 at, Vec3 euler, eng::Material* m,
                      eng::Transform* parent = nullptr) {
        GameObject& g = scene.createObject(name, parent);
        g.transform().setLocalPosition(at);
        g.transform().setLocalEulerAngles(euler);
        g.addComponent<eng::MeshFilter>()->setShape(p);
        g.addComponent<eng::MeshRenderer>()->setSharedMaterial(m);
        return g;
    }
    // Fills an empty scene and sets camera and speed. The five materials made here are shared by
    // many pieces, and the cars add two each for their paint, 13 in all.
    void build(eng::Scene& scene) {
        eng::Material* road = material({0.35f, 0.35f, 0.38f, 1});
        eng::Material* ramp = material({0.95f, 0.6f, 0.1f, 1});
        eng::Material* pipe = material({0.2f, 0.6f, 0.9f, 1});
        eng::Material* pillar = material({0.8f, 0.8f, 0.75f, 1});
        eng::Material* wheel = material({0.08f, 0.08f, 0.08f, 1});
        eng::MeshParams box;
        box.primitive = "box";
        // Pieces are 20 long and 20 apart, so they meet end to end, with z running from 0 to 2380.
        // The camera sees 1500 ahead, so the last part of the track stays beyond its far plane
        // throughout the run.
        for (int i = 0; i < 120; ++i) {
            const float z = i * 20.0f;
            box.size = {10, 0.5f, 20};
            piece(scene, "Road", box, {0, 0, z}, {0, 0, 0}, road);
            if (i % 4 == 0) {
                eng::MeshParams c;
                c.primitive = "cylinder";
                c.radius = 0.6f;
                c.height = 20;
                piece(scene, "Pillar", c, {-4, -10, z}, {0, 0, 0}, pillar);
                piece(scene, "Pillar", c, {4, -10, z}, {0, 0, 0}, pillar);
            }
            // Twelve ramps, at i = 5, 15 up to 115. The height 1.25 is half the road's thickness
            // (0.25) plus half the wedge's height (1), which rests a wedge centred on its origin
            // on the road's surface.
            if (i % 10 == 5) {
                eng::MeshParams w;
                w.primitive = "wedge";
                w.size = {8, 2, 8};
                piece(scene, "Ramp", w, {0, 1.25f, z}, {0, 0, 0}, ramp);
            }
            // Five half-pipes beside the road, at i = 12, 37, 62, 87 and 112, so the first stands
            // at z = 240.
            if (i % 25 == 12) {
                eng::MeshParams t;
                t.primitive = "tube";
                t.radius = 6;
                t.innerRadius = 5.5f;
                t.length = 20;
                t.angle = 180;
                piece(scene, "HalfPipe", t, {20, 6, z}, {0, 0, 0}, pipe);
            }
        }
        eng::MeshParams loop;
        loop.primitive = "loop";
        loop.radius = 15;
        loop.width = 8;
        loop.angle = 360;
        loop.offset = 10;
        loop.segments = 64;
        piece(scene, "Loop", loop, {-30, 0, 300}, {0, 0, 0}, pipe);
        // Four cars: a body, a cabin and four wheels each.
        for (int c = 0; c < 4; ++c) {
            // The car object has no mesh of its own; it only carries its parts. The four stand at
            // z = 30, 42, 54 and 66, alternately at x = -2 and 2. The camera gets no further than
            // z = 19.2 in 160 steps, so they stay ahead of it.
            GameObject& car = scene.createObject("Car");
            car.transform().setPosition({(c % 2) * 4.0f - 2.0f, 0.9f, 30.0f + c * 12.0f});
            box.size = {2, 0.8f, 4.2f};
            // Red rises from 0.2 to 0.8 and blue falls from 0.9 to 0.3 over the four cars, so each
            // has a different paint.
            const Color paint{0.2f + 0.2f * c, 0.1f, 0.9f - 0.2f * c, 1};
            piece(scene, "Body", box, {0, 0, 0}, {0, 0, 0}, material(paint), &car.transform());
            box.size = {1.7f, 0.6f, 2};
            piece(scene, "Cabin", box, {0, 0.7f, -0.3f}, {0, 0, 0}, material(paint * 0.7f), &car.transform());
            eng::MeshParams w;
            w.primitive = "cylinder";
            w.radius = 0.4f;
            w.height = 0.3f;
            // k % 2 picks the side and k / 2 the end: k = 1 gives x = 1, z = -1.4, and k = 2 gives
            // x = -1, z = 1.4. The turn of 90 degrees about z lays the cylinder across the car.
            for (int k = 0; k < 4; ++k)
                piece(scene, "Wheel", w, {(k % 2) ? 1.0f : -1.0f, -0.4f, (k / 2) ? 1.4f : -1.4f}, {0, 0, 90}, wheel,
                      &car.transform());
        }
        GameObject& plume = scene.createObject("Exhaust");
        plume.transform().setPosition({0, 1, 40});
        auto* ps = plume.addComponent<eng::ParticleSystem>();
        // At 200 a second and a life of 2 s, about 400 particles are alive once the plume is full,
        // below the limit of 600. At 60 frames a second that takes 120 frames, so the load still
        // grows during most of the measured run.
        ps->emissionRate = 200;
        ps->startLifetime = 2;
        ps->startSpeed = 3;
        ps->startSize = 0.6f;
        ps->colorOverLifetime = true;
        ps->maxParticles = 600;
        GameObject& sun = scene.createObject("Sun");
        sun.transform().setEulerAngles({45, -30, 0});
        auto* light = sun.addComponent<eng::Light>();
        light->shadows = eng::LightShadows::Soft;
        GameObject& cam = scene.createObject("Main Camera");
        cam.setTag("MainCamera");
        cam.addComponent<eng::Camera>()->farClip = 1500;
        // Belongs to the scene, not to this struct; the benchmark moves the camera through it
        // before each frame.
        camera = &cam.transform();
        // The dashboard.
        GameObject& canvas = scene.createObject("Canvas");
        canvas.addComponent<eng::Canvas>();
        // Labels are 30 high and 34 apart, leaving a gap of 4. The texts run from "Lap 1  01:20"
        // to "Lap 8  01:27" and do not change afterwards, unlike the speed.
        for (int i = 0; i < 8; ++i) {
            GameObject& t = scene.createObject("Label", &canvas.transform());
            auto* text = t.addComponent<eng::Text>();
            text->anchorMin = text->anchorMax = {0, 1};
            text->anchoredPosition = {120.0f, -30.0f - 34.0f * i};
            text->sizeDelta = {220, 30};
            text->fontSize = 24;
            text->color = {1, 1, 1, 1};
            text->text = "Lap " + std::to_string(i + 1) + "  01:2" + std::to_string(i);
        }
        GameObject& gauge = scene.createObject("Nitro", &canvas.transform());
        auto* img = gauge.addComponent<eng::Image>();
        img->anchorMin = img->anchorMax = {1, 0};
        img->anchoredPosition = {-120, 120};
        img->sizeDelta = {160, 160};
        img->type = eng::Image::Type::Filled;
        img->color = {0.2f, 0.9f, 1.0f, 0.9f};
        img->setFillAmount(0.65f);
        GameObject& s = scene.createObject("Speed", &canvas.transform());
        // Has the same anchor and offset as the gauge, so the number sits in the middle of it.
        speed = s.addComponent<eng::Text>();
        speed->anchorMin = speed->anchorMax = {1, 0};
        speed->anchoredPosition = {-120, 120};
        speed->sizeDelta = {160, 60};
        speed->fontSize = 40;
        speed->bold = true;
        speed->alignment = eng::Text::Alignment::MiddleCenter;
        speed->color = {1, 1, 1, 1};
    }
};

// Turns frame times in milliseconds into the counters. It sorts the caller's vector in place, so
// anyone who needs the drawing order must keep a copy. With no samples it sets nothing, which
// avoids dividing by zero.
void report(benchmark::State& state, std::vector<double>& ms) {
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    double total = 0;
    for (double v : ms) total += v;
    // Nearest rank on the sorted times: for 150 frames p50 is index 75 and p99 is index 148, the
    // second slowest. The min keeps the index inside the vector.
    auto pct = [&ms](double p) { return ms[std::min(ms.size() - 1, static_cast<std::size_t>(p * (ms.size() - 1) + 0.5))]; };
    // The mean rate over the whole run, so one long stall lowers it even when the median does not
    // move: 150 frames in 3000 ms give 50.
    state.counters["fps"] = 1000.0 * static_cast<double>(ms.size()) / total;
    state.counters["p50_ms"] = pct(0.50);
    state.counters["p99_ms"] = pct(0.99);
}

// state.range(0): quality level; state.range(1): 1 draws, 0 runs the game without drawing.
void BM_DesktopFrame(benchmark::State& state) {
    // When this returns false the log sink has not been replaced, so leaving without restoring it
    // is right.
    if (!windowBenchReady(state)) return;
    {
        eng::Engine::Config config;
        config.seed = 7;
        eng::Engine engine(config);
        // Quality level and shader globals are shared by the whole process, not held by this
        // engine, which is why they are put back after the window is closed.
        eng::QualitySettings::setQualityLevel(static_cast<int>(state.range(0)));
        eng::Shader::setGlobalVector("_Curvature", {0, 0.0005f, 0.0008f, 0});
        eng::Shader::setGlobalFloat("_Distance", 10);
        BenchScene scene;
        scene.build(engine.scene());
        app::DesktopApp desktop;
        app::DesktopOptions options;
        options.vsync = false;
        std::string error;
        if (!desktop.open(engine, options, error)) {
            state.SkipWithError(error.c_str());
        } else {
            desktop.setFollowWindowFocus(false);
            desktop.setRenderingEnabled(state.range(1) != 0);
            float z = 0;
            // One frame of the drive. The camera moves 0.12 and looks 15 ahead. The shown number
            // grows by 1.2 a frame, so its whole part differs every time and the cost of changing
            // a text is part of each measurement. The fixed time step makes the game advance
            // equally however long a frame takes.
            auto step = [&] {
                z += 0.12f;
                scene.camera->setPosition({0, 4, z});
                scene.camera->lookAt({0, 1, z + 15});
                scene.speed->setText(std::to_string(static_cast<int>(z * 10)) + " km/h");
                desktop.frame(1.0 / 60.0);
            };
            for (int i = 0; i < 10; ++i) step(); // uploads, first-frame calls
            std::vector<double> ms;
            // Room for every sample up front, so the vector does not reallocate during the
            // measured loop.
            ms.reserve(static_cast<std::size_t>(state.max_iterations));
            for (auto _ : state) {
                // Each frame is timed by hand because the percentiles need the single times, which
                // the library's own average does not give.
                const auto t0 = std::chrono::steady_clock::now();
                step();
                glFinish(); // count the GPU work of this frame, not of a later one
                ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
            }
            report(state, ms);
            // SKYRAMP_BENCH_SHOTS=<folder> keeps a picture of each drawn case to look at.
            if (const char* dir = std::getenv("SKYRAMP_BENCH_SHOTS"); dir && state.range(1)) {
                std::string shotError;
                desktop.screenshot(std::string(dir) + "/bench-quality" + std::to_string(state.range(0)) + ".png", shotError);
            }
            // Read while the window is still open, after the last step.
            const auto& stats = desktop.renderer().stats();
            state.counters["draws"] = stats.drawCalls;
            state.counters["triangles"] = stats.triangles;
            state.counters["culled"] = stats.culled;
            desktop.close();
        }
        // Also reached when the window could not be opened, so the next case starts from the
        // defaults either way.
        eng::QualitySettings::reset();
        eng::Shader::clearGlobals();
    }
    // The engine and the window are gone by now, so errors logged while they were torn down were
    // still printed.
    eng::Log::setSink(nullptr);
}
// The two cases at quality 2 differ only in drawing, so their difference is the cost of rendering.
// The fixed iteration count makes every case cover the same stretch of track.
BENCHMARK(BM_DesktopFrame)
    ->ArgNames({"quality", "draw"})
    ->Args({0, 1})
    ->Args({2, 1})
    ->Args({5, 1})
    ->Args({2, 0})
    ->Iterations(150)
    ->Unit(benchmark::kMillisecond);

// The real race scene "Levels" as the game starts it (car 0 on mode 1 level 1), driven flat out
// after the countdown, at each graphics preset (0 LOW .. 3 ULTRA, stored as the player would pick
// it); state.range(1): 1 draws, 0 runs without drawing. Prints p50/p99, draw calls and triangles
// of the last frame, and what the edge-smoothing pass adds to the median frame.
void BM_RaceSceneFrame(benchmark::State& state) {
    if (!windowBenchReady(state)) return;
    {
        eng::Engine engine;
        ::state::Prefs::set(::state::keys::GfxQuality, static_cast<int>(state.range(0)));
        app::DesktopApp desktop;
        app::DesktopOptions options;
        options.vsync = false;
        std::string error;
        if (!desktop.open(engine, options, error)) {
            state.SkipWithError(error.c_str());
        } else {
            desktop.setFollowWindowFocus(false);
            if (!engine.loadSceneNow("Levels")) {
                state.SkipWithError(engine.lastLoadError().c_str());
            } else {
                desktop.frame(1.0 / 60.0);
                if (GameManager::instance) GameManager::instance->skipStartAnim(); // straight to the countdown
                // 250 frames are a little over 4 seconds of game time. They are drawn in the
                // no-draw case too, because rendering is switched off only after them.
                for (int i = 0; i < 250; ++i) desktop.frame(1.0 / 60.0); // countdown and hand-over
                // As the settings' drop-down applies it (the stored value is read at the start).
                GameManager::applyQualityPreset(static_cast<int>(state.range(0)));
                eng::VehicleInputOverride::set(1.0f);
                desktop.setRenderingEnabled(state.range(1) != 0);
                for (int i = 0; i < 10; ++i) desktop.frame(1.0 / 60.0); // targets at the new size
                // Frames alternate with and without the edge-smoothing pass, so both see the same
                // load on a shared machine; the figures are those of the preset's policy.
                std::vector<double> smooth, sharp, inOrder;
                // Flipped before each frame, so the first timed frame is a smoothed one and 400
                // iterations give 200 of each kind.
                bool on = false;
                for (auto _ : state) {
                    on = !on;
                    // Set before the clock starts, so the switch itself is not counted.
                    desktop.renderer().forceSmoothing(on);
                    const auto t0 = std::chrono::steady_clock::now();
                    desktop.frame(1.0 / 60.0);
                    glFinish();
                    (on ? smooth : sharp).push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
                    // A separate copy, because the other two vectors are sorted below and lose the
                    // order.
                    inOrder.push_back((on ? smooth : sharp).back());
                }
                // SKYRAMP_BENCH_TIMES=<folder> keeps every frame's time in the order drawn, to find stalls.
                if (const char* dir = std::getenv("SKYRAMP_BENCH_TIMES"); dir && state.range(1)) {
                    const std::string file = std::string(dir) + "/race-preset" + std::to_string(state.range(0)) + ".txt";
                    if (FILE* out = std::fopen(file.c_str(), "w")) {
                        for (double v : inOrder) std::fprintf(out, "%.3f\n", v);
                        std::fclose(out);
                    }
                }
                // Hands the choice back to the renderer; it must come before the extra frame
                // below, or that frame would keep the last forced setting.
                desktop.renderer().forceSmoothing(std::nullopt);
                // Decides which half of the samples stands for the preset: the smoothed ones only
                // with a software renderer at a quality level that asks for smoothing, otherwise
                // the sharp ones.
                const bool policy = desktop.renderer().software() &&
                                    app::Renderer::softwareSmoothing(eng::QualitySettings::qualityLevel());
                std::sort(smooth.begin(), smooth.end());
                std::sort(sharp.begin(), sharp.end());
                // Difference of the medians, each taken at index 100 of 200: 11.5 ms against 10.0
                // ms gives 1.5. Noise can make it negative. Both halves must have samples, or the
                // index would be out of range.
                if (!smooth.empty() && !sharp.empty())
                    state.counters["smooth_cost_ms"] = smooth[smooth.size() / 2] - sharp[sharp.size() / 2];
                report(state, policy ? smooth : sharp);
                desktop.frame(1.0 / 60.0); // the policy's picture for the screenshot
                if (const char* dir = std::getenv("SKYRAMP_BENCH_SHOTS"); dir && state.range(1)) {
                    std::string shotError;
                    desktop.screenshot(std::string(dir) + "/race-preset" + std::to_string(state.range(0)) + ".png", shotError);
                }
                // These describe the untimed frame drawn just above, with the policy in force, not
                // one of the forced frames.
                const auto& stats = desktop.renderer().stats();
                // Read back from the settings, as the level in force need not be the same number
                // as the preset.
                state.counters["quality"] = eng::QualitySettings::qualityLevel();
                state.counters["draws"] = stats.drawCalls;
                state.counters["triangles"] = stats.triangles;
                state.counters["scale"] = desktop.renderer().settings().resolutionScale;
                state.counters["msaa"] = desktop.renderer().settings().samples;
                state.counters["smooth"] = desktop.renderer().settings().smoothing;
            }
            desktop.close();
        }
        // The throttle override is shared state and would otherwise drive the cars of a later
        // case.
        eng::VehicleInputOverride::clear();
        eng::QualitySettings::reset();
    }
    eng::Log::setSink(nullptr);
}
// Preset 0 runs with and without drawing, which separates its rendering cost from the game's. 400
// frames are about 6.7 seconds of driving.
BENCHMARK(BM_RaceSceneFrame)
    ->ArgNames({"preset", "draw"})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({2, 1})
    ->Args({3, 1})
    ->Args({0, 0})
    ->Iterations(400)
    ->Unit(benchmark::kMillisecond);

} // namespace
