// Cost of one physics step with cars on a track-sized world: 300 static boxes (a floor of
// tiles with some kerbs on it) and five cars from the shipped prefabs driving over them.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Time.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/vehicle/VehicleController.h"

namespace {

constexpr int kTilesX = 10, kTilesZ = 25; // 250 tiles of 8 m: 80 m by 200 m
constexpr int kKerbs = 50;                // the rest of the 300 boxes
constexpr float kStep = 0.02f;
const char* const kCars[] = {"Cars/F0", "Cars/S1", "Cars/S2", "Cars/F2", "Cars/S6"};

struct CarWorld {
    explicit CarWorld(int cars) : engine(config()) {
        eng::Scene& scene = engine.scene();
        eng::GameObject& track = scene.createObject("Track");
        for (int i = 0; i < kTilesX * kTilesZ; ++i) {
            eng::GameObject& tile = scene.createObject("Tile" + std::to_string(i), &track.transform());
            tile.transform().setLocalPosition(
                {static_cast<float>(i % kTilesX) * 8.0f - 36.0f, -0.5f, static_cast<float>(i / kTilesX) * 8.0f - 96.0f});
            tile.addComponent<eng::BoxCollider>()->setSize({8, 1, 8});
        }
        for (int i = 0; i < kKerbs; ++i) {
            eng::GameObject& kerb = scene.createObject("Kerb" + std::to_string(i), &track.transform());
            kerb.transform().setLocalPosition(
                {(i % 2 ? 1.0f : -1.0f) * 30.0f, 0.1f, static_cast<float>(i / 2) * 8.0f - 96.0f});
            kerb.addComponent<eng::BoxCollider>()->setSize({1.5f, 0.2f, 7.5f});
        }
        for (int i = 0; i < cars; ++i) {
            auto* prefab = engine.resources().load<eng::GameObject>(kCars[i % 5]);
            eng::GameObject& car = scene.instantiate(*prefab, {-20.0f + 10.0f * static_cast<float>(i), 0.05f, -80.0f},
                                                     eng::Quat(1, 0, 0, 0));
            auto* vc = car.getComponent<eng::VehicleController>();
            vc->externalController = true;
            vc->throttleInput = 0.6f;
            vehicles[i] = vc;
        }
        eng::Time::setFixedDeltaTime(kStep);
        // Settle and get going, so the measured steps are cars rolling on the tiles.
        for (int i = 0; i < 60; ++i) frame();
    }
    static eng::Engine::Config config() {
        eng::Engine::Config c;
        c.seed = 1;
        return c;
    }
    // One frame of exactly one physics step: the cars' step work, the wheel rays and forces in
    // every sub-step, Bullet, contacts.
    void frame() { engine.frame(kStep); }
    // Keeps the cars on the tiles for long runs: back to the start before they reach the end.
    void recycle() {
        for (eng::VehicleController* v : vehicles)
            if (v && v->transform().position().z > 90.0f) {
                v->transform().setPosition({v->transform().position().x, 0.3f, -80.0f});
            }
    }
    eng::Engine engine;
    eng::VehicleController* vehicles[5] = {};
};

void BM_VehicleStep(benchmark::State& state) {
    CarWorld world(static_cast<int>(state.range(0)));
    int n = 0;
    for (auto _ : state) {
        world.frame();
        if (++n % 200 == 0) {
            state.PauseTiming();
            world.recycle();
            state.ResumeTiming();
        }
    }
    state.counters["cars"] = static_cast<double>(state.range(0));
}
// 0 cars: the same world's step without any, for the difference the cars make.
BENCHMARK(BM_VehicleStep)->Arg(0)->Arg(5)->Unit(benchmark::kMicrosecond);

} // namespace
