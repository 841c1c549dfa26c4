// Cost of one physics step: the engine's path (transform sync, forces and drag, Bullet, contact
// gathering and callbacks, pose write-back) against Bullet stepping an identical world alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "platform/core/Engine.h"
#include "platform/core/Time.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"

namespace {

// Builds one scene twice from shared position helpers, once as engine objects with components and
// once as raw Bullet objects, and times the stepping of each. A benchmark constructs its world,
// runs the warm-up untimed and then enters the measured loop. The last benchmark steps both worlds
// in turn and derives the relative overhead from their medians. The figures compare only while
// shapes, start poses, velocities and substeps match, so a change to one world needs its twin in
// the other.
constexpr int kTilesX = 20, kTilesZ = 15; // 300 static boxes: a floor of 2 m tiles
constexpr int kMoving = 5;
constexpr float kStep = 0.02f;

// Row-major grid centred on the origin: tile 21 is column 1, row 1, so x = -17 and z = -12. With a
// height of 0.5 the centre at -0.25 puts the floor's top at y = 0.
eng::Vec3 tilePosition(int i) {
    return {static_cast<float>(i % kTilesX) * 2.0f - 19.0f, -0.25f, static_cast<float>(i / kTilesX) * 2.0f - 14.0f};
}
// Movers start 3 m apart with their undersides 1 m above the floor, so none touch at the start and
// each lands during the warm-up.
eng::Vec3 moverPosition(int i) { return {-6.0f + 3.0f * static_cast<float>(i), 1.5f, 0.5f * static_cast<float>(i)}; }
bool moverIsBall(int i) { return i % 2 == 1; }

// The scene as game data would build it: the track pieces under one root, a few bodies on top.
struct EngineWorld {
    EngineWorld() : engine(config()) {
        eng::Scene& scene = engine.scene();
        eng::GameObject& track = scene.createObject("Track");
        for (int i = 0; i < kTilesX * kTilesZ; ++i) {
            eng::GameObject& tile = scene.createObject("Tile" + std::to_string(i), &track.transform());
            tile.transform().setLocalPosition(tilePosition(i));
            // Full edge lengths here; the bare world's btBoxShape takes half extents, so the same
            // tile is (1, 0.25, 1) there.
            tile.addComponent<eng::BoxCollider>()->setSize({2, 0.5f, 2});
        }
        for (int i = 0; i < kMoving; ++i) {
            eng::GameObject& g = scene.createObject("Mover" + std::to_string(i));
            g.transform().setPosition(moverPosition(i));
            if (moverIsBall(i)) g.addComponent<eng::SphereCollider>()->setRadius(0.5f);
            else g.addComponent<eng::BoxCollider>()->setSize({1, 1, 1});
            auto* rb = g.addComponent<eng::Rigidbody>();
            // Kept awake so every step does the full work, as in the bare world.
            rb->bulletBody()->forceActivationState(DISABLE_DEACTIVATION);
            rb->setVelocity({3, 0, 1});
        }
        eng::Time::setFixedDeltaTime(kStep);
    }
    static eng::Engine::Config config() {
        eng::Engine::Config c;
        c.seed = 1;
        return c;
    }
    // Contacts are dispatched as a separate call after the step, so both are needed to cover the
    // engine's physics work.
    void step() {
        engine.physics().step(kStep);
        engine.physics().dispatchContacts();
    }
    // Passes exactly the fixed step set in the constructor, so that a frame holds one physics step
    // rather than a varying number.
    void frame() { engine.frame(eng::Time::state().fixedDeltaTime); }
    eng::Engine engine;
};

// The same objects straight in Bullet, set up the way the engine sets up its own.
struct BareWorld {
    BareWorld() {
        dispatcher = std::make_unique<btCollisionDispatcher>(&config);
        world = std::make_unique<btDiscreteDynamicsWorld>(dispatcher.get(), &broadphase, &solver, &config);
        // Bullet then refreshes bounding boxes of active objects only, which spares the 300
        // sleeping tiles in each step.
        world->setForceUpdateAllAabbs(false);
        world->setGravity(btVector3(0, -9.81f, 0));
        tileShape = std::make_unique<btBoxShape>(btVector3(1, 0.25f, 1));
        tileShape->setMargin(0.04f);
        for (int i = 0; i < kTilesX * kTilesZ; ++i) {
            auto obj = std::make_unique<btCollisionObject>();
            obj->setCollisionShape(tileShape.get());
            const eng::Vec3 p = tilePosition(i);
            obj->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z)));
            obj->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
            obj->forceActivationState(ISLAND_SLEEPING);
            obj->setFriction(0.6f);
            // The mask leaves out the static group, so neighbouring tiles never form collision
            // pairs with each other.
            world->addCollisionObject(obj.get(), btBroadphaseProxy::StaticFilter,
                                      btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
            statics.push_back(std::move(obj));
        }
        for (int i = 0; i < kMoving; ++i) {
            std::unique_ptr<btCollisionShape> shape;
            if (moverIsBall(i)) {
                shape = std::make_unique<btSphereShape>(0.5f);
            } else {
                auto box = std::make_unique<btBoxShape>(btVector3(0.5f, 0.5f, 0.5f));
                box->setMargin(0.04f);
                shape = std::move(box);
            }
            btVector3 inertia;
            shape->calculateLocalInertia(1.0f, inertia);
            const eng::Vec3 p = moverPosition(i);
            // Without a motion state Bullet takes the start pose from m_startWorldTransform, which
            // must therefore be set before the body is built.
            btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, shape.get(), inertia);
            info.m_startWorldTransform.setOrigin(btVector3(p.x, p.y, p.z));
            auto body = std::make_unique<btRigidBody>(info);
            body->setFriction(0.6f);
            body->setSleepingThresholds(0.1f, 0.1f);
            // Swept collision starts only when a body moves more than 0.5 m in one substep, which
            // is at least 25 m/s at a step of 0.02 s.
            body->setCcdMotionThreshold(0.5f);
            body->setCcdSweptSphereRadius(0.45f);
            body->forceActivationState(DISABLE_DEACTIVATION);
            body->setLinearVelocity(btVector3(3, 0, 1));
            world->addRigidBody(body.get(), btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
            shapes.push_back(std::move(shape));
            bodies.push_back(std::move(body));
        }
    }
    // Members die in reverse order, so bodies and tiles go before the world; they are taken out
    // first, or the world's destructor would reach freed objects.
    ~BareWorld() {
        for (auto& b : bodies) world->removeRigidBody(b.get());
        for (auto& s : statics) world->removeCollisionObject(s.get());
    }
    void step() {
        const int n = eng::PhysicsWorld::substepsFor(kStep);
        const float h = kStep / static_cast<float>(n);
        // Zero as the maximum of substeps makes Bullet advance by exactly h once, without its own
        // accumulator; with n = 2 that is two steps of 0.01 s.
        for (int k = 0; k < n; ++k) world->stepSimulation(h, 0, h);
    }
    // Declaration order matters: the world points to the dispatcher, broadphase, solver and
    // configuration, so these must outlive it.
    btDefaultCollisionConfiguration config;
    std::unique_ptr<btCollisionDispatcher> dispatcher;
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    std::unique_ptr<btDiscreteDynamicsWorld> world;
    std::unique_ptr<btBoxShape> tileShape;
    std::vector<std::unique_ptr<btCollisionObject>> statics;
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
};

constexpr int kWarmUp = 100; // the bodies land and settle on the floor

void BM_PhysicsEngineStep(benchmark::State& state) {
    EngineWorld w;
    for (int i = 0; i < kWarmUp; ++i) w.step();
    for (auto _ : state) w.step();
}
BENCHMARK(BM_PhysicsEngineStep);

void BM_PhysicsEngineFrame(benchmark::State& state) {
    EngineWorld w;
    for (int i = 0; i < kWarmUp; ++i) w.frame();
    for (auto _ : state) w.frame();
}
BENCHMARK(BM_PhysicsEngineFrame);

void BM_PhysicsBulletStep(benchmark::State& state) {
    // Never stepped, only kept alive during the loop: Bullet's contact callbacks are global, so
    // what the engine installs there applies to the bare world too.
    EngineWorld keepsBulletCallbacksAsInTheEngine;
    BareWorld w;
    for (int i = 0; i < kWarmUp; ++i) w.step();
    for (auto _ : state) w.step();
}
BENCHMARK(BM_PhysicsBulletStep);

// Both worlds stepped in turn, so the two figures share the same machine state. Arg 0: the
// engine's physics step (step + dispatch); arg 1: a whole engine frame holding one step.
// overhead = (engine - bullet) / bullet.
void BM_PhysicsOverhead(benchmark::State& state) {
    const bool wholeFrame = state.range(0) == 1;
    EngineWorld engine;
    BareWorld bare;
    for (int i = 0; i < kWarmUp; ++i) {
        wholeFrame ? engine.frame() : engine.step();
        bare.step();
    }
    using Clock = std::chrono::steady_clock;
    std::vector<double> engineTimes, bulletTimes;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        wholeFrame ? engine.frame() : engine.step();
        const auto t1 = Clock::now();
        bare.step();
        // The middle timestamp ends one measurement and starts the other; storing the results
        // comes after the last one and stays untimed.
        const auto t2 = Clock::now();
        engineTimes.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        bulletTimes.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
        // The reported iteration time is the sum of both worlds; the separate costs are in the
        // counters.
        state.SetIterationTime(std::chrono::duration<double>(t2 - t0).count());
    }
    // Medians: robust against the odd scheduler hiccup.
    auto median = [](std::vector<double> v) {
        if (v.empty()) return 0.0;
        std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    const double e = median(engineTimes), b = median(bulletTimes);
    state.counters["engine_us"] = e;
    state.counters["bullet_us"] = b;
    // For example, 120 us against 100 us gives 0.2, that is 20 % on top of Bullet; no samples give
    // 0 instead of a division by zero.
    state.counters["overhead"] = b > 0 ? (e - b) / b : 0.0;
}
BENCHMARK(BM_PhysicsOverhead)->Arg(0)->Arg(1)->UseManualTime();

} // namespace
