// Cars from the shipped prefabs driven on a flat static ground through whole engine frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "platform/audio/AudioSource.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "platform/input/Input.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/MeshRenderer.h"
#include "platform/ui/Text.h"
#include "platform/vehicle/VehicleButtonInput.h"
#include "platform/vehicle/VehicleDashboard.h"
#include "platform/vehicle/VehicleSteeringWheel.h"
#include "platform/vehicle/VehicleChassis.h"
#include "platform/vehicle/VehicleController.h"
#include "platform/vehicle/VehicleInputOverride.h"
#include "platform/vehicle/VehicleMobileControls.h"
#include "platform/vehicle/VehicleRegistry.h"
#include "platform/vehicle/VehicleSettings.h"
#include "platform/vehicle/VehicleStepExtension.h"
#include "platform/vehicle/VehicleWheel.h"
#include "support/EngineFixture.h"

namespace {

using eng::Vec3;
using eng::VehicleController;

// Shorter than the 0.02 s physics step that SetUp chooses, so frames and physics steps do not pair
// up one to one. A test that needs exactly one step per frame has to change the fixed step, as
// StepExtensionsRunInOrderAroundTheStep does.
constexpr double kFrame = 1.0 / 60.0;

// Resource names, to which spawn() adds the "Cars/" folder. The position in the list also picks
// the lane in the test that puts every car into one scene.
const std::vector<std::string> kAllCars = {"F0", "F1", "F2", "S0", "S1", "S2", "S3", "S4", "S5", "S6", "S7"};

// Fixture for driving real car prefabs. The tests write a car's input fields, or the player's held
// inputs and keys, then step the engine through run() and read the car's state back. Inputs
// persist between frames, so a throttle left at 1 keeps acting until a test changes it.
class VehicleTest : public enginetest::EngineTest {
protected:
    // Settings, held inputs, the registry, keys and the fixed step are reached through static
    // calls, so they are put back to a known state here instead of relying on the previous test to
    // tidy up.
    void SetUp() override {
        EngineTest::SetUp();
        eng::VehicleSettings::reset();
        eng::VehicleInputOverride::clear();
        eng::VehicleRegistry::deregisterPlayerVehicle();
        eng::Input::releaseAll();
        eng::Time::setFixedDeltaTime(0.02f);
        // Centred half a metre below zero and 1 m thick, so the driving surface is at y = 0. It
        // reaches 200 m to either side and 1500 m ahead; 20 s at 120 km/h uses about 670 m of
        // that.
        box("Ground", {0, -0.5f, 0}, {400, 1, 3000});
    }
    // A new engine and world, for tables of cases that each need a clean start.
    void fresh() {
        // The old engine goes before SetUp builds the next one. References obtained from spawn()
        // or box() earlier must not be used afterwards, and settings changed earlier are reset, so
        // a case has to configure itself after this call.
        engine.reset();
        SetUp();
    }
    void TearDown() override {
        eng::VehicleInputOverride::clear();
        eng::Input::releaseAll();
        EngineTest::TearDown();
    }

    // Position is the centre of the box, size its full extent along each axis, and euler is in
    // degrees.
    eng::GameObject& box(const std::string& name, Vec3 position, Vec3 size, Vec3 euler = Vec3(0.0f)) {
        eng::GameObject& g = scene().createObject(name);
        g.transform().setPosition(position);
        g.transform().setEulerAngles(euler);
        g.addComponent<eng::BoxCollider>()->setSize(size);
        return g;
    }

    // A car from its prefab, at rest on the ground at `position`, heading +z. Driven by the test
    // (external control) unless `player`.
    VehicleController& spawn(const std::string& car, Vec3 position = Vec3(0.0f), bool player = false) {
        auto* prefab = engine->resources().load<eng::GameObject>("Cars/" + car);
        EXPECT_NE(prefab, nullptr) << car;
        // Dropped from 5 cm up so that the wheels do not start inside the ground; callers run some
        // frames to let the suspension settle. The quaternion is given w first, so this is no
        // rotation and the car faces +z.
        eng::GameObject& g = scene().instantiate(*prefab, position + Vec3(0, 0.05f, 0), eng::Quat(1, 0, 0, 0));
        auto* vc = g.getComponent<VehicleController>();
        EXPECT_NE(vc, nullptr) << car;
        // Under external control the car ignores held inputs and keys, and the test writes
        // throttleInput and its siblings directly. With `player` set, those fields are filled from
        // the player's inputs instead.
        vc->externalController = !player;
        return *vc;
    }

    // Runs frames for `seconds`, calling `each` before every frame.
    void run(double seconds, const std::function<void()>& each = {}) {
        // Rounded, not truncated, so that a quotient a hair under a whole number does not lose a
        // frame: 1.5 s gives 90 frames and 0.05 s gives 3.
        const int n = static_cast<int>(std::lround(seconds / kFrame));
        for (int i = 0; i < n; ++i) {
            // Running before the frame lets inputs written here take effect in that frame.
            // Anything read here is the state left by the frame before, so the result of the last
            // frame is seen only by code after run().
            if (each) each();
            engine->frame(kFrame);
        }
    }

    // The cosine of the tilt from vertical: 1 is level, 0 is on its side and -1 is on its roof. A
    // bound of 0.95 allows about 18 degrees and 0.999 about 2.6.
    static float upness(const VehicleController& v) { return v.transform().up().y; }
    static Vec3 velocity(const VehicleController& v) { return v.rigid()->velocity(); }
};

// Depth-first search that tests the root itself before its children and returns the first match,
// or null when no object has the name. Switched-off objects are found too, which the checks on the
// effects depend on.
eng::GameObject* findNamed(eng::GameObject& root, const std::string& name) {
    if (root.name() == name) return &root;
    for (eng::Transform* c : root.transform().children())
        if (eng::GameObject* g = findNamed(c->gameObject(), name)) return g;
    return nullptr;
}

// Every prefab: it loads cleanly with the parts the game dresses, settles level on its four
// wheels, and full throttle drives it forwards with the km/h reading matching the body's velocity.
TEST_F(VehicleTest, EveryCarSettlesOnItsWheelsAndAcceleratesForwards) {
    // Collects log lines for the whole test; each one still held at the end is turned into a
    // failure, so a prefab that loads with a complaint fails even if it drives well.
    eng::LogCapture logged;
    for (std::size_t i = 0; i < kAllCars.size(); ++i) {
        SCOPED_TRACE(kAllCars[i]);
        // All the cars share one scene, 28 m apart: the first is at x = -150 and the eleventh at x
        // = 130, within the ground's 200 m half-width. Driving straight along +z, they stay clear
        // of each other.
        VehicleController& v = spawn(kAllCars[i], Vec3(-150.0f + 28.0f * static_cast<float>(i), 0, 0));
        eng::GameObject& car = v.gameObject();
        EXPECT_EQ(car.tag(), "Player");
        const float mass = v.rigid()->mass();
        EXPECT_GE(mass, 800.0f);
        EXPECT_LE(mass, 1300.0f);
        EXPECT_LT(v.rigid()->centerOfMass().y, 0.5f);
        for (const char* part : {"BodyRenderer", "HoodMount", "WheelMount"}) {
            eng::GameObject* g = findNamed(car, part);
            ASSERT_NE(g, nullptr) << part;
            EXPECT_TRUE(g->activeInHierarchy()) << part;
        }
        EXPECT_NE(findNamed(car, "BodyRenderer")->getComponent<eng::MeshRenderer>(), nullptr);
        for (const char* effect : {"NitroFlame", "AirLines", "TyreDisk_L", "TyreDisk_R"}) {
            eng::GameObject* g = findNamed(car, effect);
            ASSERT_NE(g, nullptr) << effect;
            // Looks at the object's own flag, so an effect left on under a switched-off parent
            // would still be caught.
            EXPECT_FALSE(g->activeSelf()) << effect;
        }
        for (eng::AudioSource* s : v.engineSources()) {
            ASSERT_NE(s, nullptr);
            EXPECT_NE(s->clip.get(), nullptr);
        }
        ASSERT_NE(v.nitroSound.get(), nullptr);
        EXPECT_NE(v.nitroSound->clip.get(), nullptr);
        run(1.5);
        EXPECT_EQ(v.groundedWheelCount(), 4);
        EXPECT_GT(upness(v), 0.999f);
        for (eng::VehicleWheel* w : v.allWheels()) {
            ASSERT_NE(w, nullptr);
            EXPECT_GT(w->compression(), 0.2f);
            EXPECT_LT(w->compression(), 0.7f);
        }
        EXPECT_LT(v.speed, 1.0f);
        v.throttleInput = 1.0f;
        run(4.0);
        const Vec3 vel = velocity(v);
        EXPECT_GT(v.speed, 60.0f);
        // The factor 3.6 turns metres per second into km/h. The tolerance is one percent of the
        // reading, or 1 km/h at 100.
        EXPECT_NEAR(v.speed, glm::length(vel) * 3.6f, 0.01f * v.speed);
        EXPECT_GT(vel.z, 0.98f * glm::length(vel)); // straight ahead
        EXPECT_GT(v.forwardSpeed(), 0.0f);
        EXPECT_EQ(v.direction, 1);
        EXPECT_GE(v.currentGear, 1);
        // The car stays in the scene while the later ones are tested, so its throttle is released
        // to let it coast instead of accelerating on.
        v.throttleInput = 0.0f;
    }
    for (const auto& line : logged.lines()) ADD_FAILURE() << line.text;
}

TEST_F(VehicleTest, TopSpeedIsCappedAtMaxSpeed) {
    VehicleController& v = spawn("S1");
    v.maxSpeed = 120.0f;
    float highest = 0.0f;
    // Tracks the peak over the whole run, because a brief overshoot that settles back under the
    // cap would not show in the final speed. Half a km/h of overshoot is accepted.
    run(20.0, [&] {
        v.throttleInput = 1.0f;
        highest = std::max(highest, v.speed);
    });
    EXPECT_LE(highest, 120.5f);
    EXPECT_GT(v.speed, 110.0f); // and it does get there
}

TEST_F(VehicleTest, BoostRaisesSpeedAndDrainsNitroAtItsRateUntilEmpty) {
    VehicleController& plain = spawn("S0", {-10, 0, 0});
    VehicleController& boosted = spawn("S0", {10, 0, 0});
    // The cap is lifted well out of reach on both cars, so the difference in speed comes from
    // acceleration and not from one of them hitting its limit.
    for (VehicleController* v : {&plain, &boosted}) v->maxSpeed = 300.0f;
    boosted.nitroConsumption = 25.0f;
    run(0.5);
    boosted.setNitroEngaged(true);
    const double t0 = eng::Time::time();
    const float n0 = boosted.nitro;
    run(2.0, [&] {
        plain.throttleInput = boosted.throttleInput = 1.0f;
    });
    const double boostedSeconds = eng::Time::time() - t0;
    EXPECT_TRUE(boosted.isBoosting());
    // Two seconds at 25 per second use about 50 units. Drain advances in steps, so the result may
    // be off by 25 × 0.04 = 1 unit, which is two physics steps of 0.02 s.
    EXPECT_NEAR(boosted.nitro, n0 - 25.0f * static_cast<float>(boostedSeconds), 25.0f * 0.04f);
    EXPECT_GT(boosted.speed, plain.speed * 1.25f);
    EXPECT_FLOAT_EQ(plain.nitro, 100.0f);

    // From a store of 100, about 50 units are left, which last 2 s at this rate; 3 s therefore
    // runs the store dry with time to spare.
    run(3.0, [&] { plain.throttleInput = boosted.throttleInput = 1.0f; });
    EXPECT_FLOAT_EQ(boosted.nitro, 0.0f);
    EXPECT_FALSE(boosted.nitroEngaged()); // the empty store ends the boost
    EXPECT_FALSE(boosted.isBoosting());
    boosted.setNitroEngaged(true); // asking again with an empty store does nothing
    run(0.1);
    EXPECT_FLOAT_EQ(boosted.nitro, 0.0f);
    EXPECT_FALSE(boosted.nitroEngaged());
}

TEST_F(VehicleTest, BrakeStopsTheCar) {
    VehicleController& v = spawn("S2");
    // Full throttle below 100 km/h and none above, which holds the car close to that speed for the
    // braking test.
    run(8.0, [&] { v.throttleInput = v.speed < 100.0f ? 1.0f : 0.0f; });
    ASSERT_GT(v.speed, 90.0f);
    const float z0 = v.transform().position().z;
    // The last call of the lambda may have left the throttle at 1, and it would then work against
    // the brake.
    v.throttleInput = 0.0f;
    v.brakeInput = 1.0f;
    run(4.0);
    EXPECT_LT(v.speed, 0.5f);
    // From ~100 km/h on grippy tyres: well under the ~60 m a road car needs.
    EXPECT_LT(v.transform().position().z - z0, 60.0f);
    EXPECT_GT(upness(v), 0.99f);
}

TEST_F(VehicleTest, SteeringTurnsTheCarTheWayItIsSteered) {
    struct Case {
        float steer;
        float sign;
    };
    for (Case c : {Case{1.0f, 1.0f}, Case{-1.0f, -1.0f}, Case{0.0f, 0.0f}}) {
        SCOPED_TRACE(c.steer);
        VehicleController& v = spawn("F0", {c.steer * 60.0f, 0, 0});
        run(3.0, [&] { v.throttleInput = v.speed < 60.0f ? 1.0f : 0.0f; });
        // Both start at the opposite extreme so that the first sample replaces them. The second
        // initialiser relies on the first variable, declared just before it, already having its
        // value.
        float minYawRate = std::numeric_limits<float>::max(), maxYawRate = -minYawRate;
        run(1.5, [&] {
            v.throttleInput = v.speed < 60.0f ? 1.0f : 0.0f;
            v.steerInput = c.steer;
            const float yaw = v.rigid()->angularVelocity().y;
            minYawRate = std::min(minYawRate, yaw);
            maxYawRate = std::max(maxYawRate, yaw);
        });
        // For a level car, x is the sine of the heading angle, so the 0.3 below asks for a turn of
        // more than about 17 degrees.
        const Vec3 heading = v.transform().forward();
        if (c.sign == 0.0f) {
            EXPECT_NEAR(heading.x, 0.0f, 0.01f);
        } else {
            // Steering right (+1) turns the heading towards +x: positive yaw rate about +y.
            EXPECT_GT(heading.x * c.sign, 0.3f);
            // A left turn has a negative yaw rate, so its strongest value is the minimum, negated
            // to compare with the same bound.
            EXPECT_GT(c.sign > 0 ? maxYawRate : -minYawRate, 0.3f);
        }
        EXPECT_GT(upness(v), 0.95f);
        scene().destroy(v.gameObject());
        // A few frames for the destruction to take effect before the next car is spawned.
        run(0.05);
    }
}

// The stunt case: off a 15° ramp at about 120 km/h, through the air, back on four wheels and
// driving on.
TEST_F(VehicleTest, JumpsARampAtSpeedLandsAndDrivesOnUpright) {
    for (const std::string car : {"F0", "S2", "S5"}) {
        SCOPED_TRACE(car);
        fresh(); // ground plus the ramp, per car
        const float len = 14.0f, angle = 15.0f;
        // 14 m of slope at 15 degrees rises about 3.6 m and covers about 13.5 m of ground, so the
        // lip is near z = 413.5.
        const float rise = len * std::sin(glm::radians(angle));
        // A thick slab tilted up towards +z whose top face starts at ground level at z = 400.
        const float thick = 2.0f;
        // The middle of the sloping top face, about (0, 1.8, 406.8): half the rise up and half the
        // ground length past the foot at z = 400.
        const Vec3 topMid(0, rise / 2, 400.0f + len * std::cos(glm::radians(angle)) / 2);
        // From the top face to the slab's centre, half the thickness along the face's inward
        // normal. Moving straight down instead would shift the foot of the slope away from z =
        // 400.
        const Vec3 down(0, -std::cos(glm::radians(angle)) * thick / 2, std::sin(glm::radians(angle)) * thick / 2);
        // A negative angle about x lifts the +z end, so a car heading +z drives up the slope.
        box("Ramp", topMid + down, {12, thick, len}, {-angle, 0, 0});

        VehicleController& v = spawn(car);
        auto cruise = [&] { v.throttleInput = v.speed < 122.0f ? 1.0f : 0.0f; };
        // Bounds the approach at 3000 frames, or 50 s, so a car that never arrives fails the
        // assertion below instead of looping forever.
        int guard = 0;
        while (v.transform().position().z < 400.0f && guard++ < 3000) {
            cruise();
            engine->frame(kFrame);
        }
        ASSERT_LT(guard, 3000) << "never reached the ramp";
        EXPECT_GT(v.speed, 105.0f);
        EXPECT_LT(v.speed, 135.0f);

        // Up the ramp and into the air.
        double airborneSince = -1, landedAt = -1;
        float lowestUp = 1.0f;
        double settledAt = -1;
        // The three times start at -1, meaning not yet, and are filled in order, each once: a
        // landing needs a take-off first, and settling needs a landing. Landing and settling may
        // fall in the same frame.
        run(8.0, [&] {
            cruise();
            const double t = eng::Time::time();
            lowestUp = std::min(lowestUp, upness(v));
            // Counted only beyond the foot of the ramp, so a hop on the flat approach is not taken
            // for the jump.
            if (v.groundedWheelCount() == 0 && airborneSince < 0 && v.transform().position().z > 400.0f) airborneSince = t;
            // Contact within half a second of take-off is ignored, so a wheel brushing the ramp on
            // the way off does not count as the landing.
            if (airborneSince >= 0 && landedAt < 0 && v.groundedWheelCount() > 0 && t - airborneSince > 0.5) landedAt = t;
            if (landedAt >= 0 && settledAt < 0 && v.allWheelsGrounded() && upness(v) > 0.95f) settledAt = t;
        });
        ASSERT_GE(airborneSince, 0.0) << "never left the ground";
        ASSERT_GE(landedAt, 0.0) << "never landed";
        EXPECT_GT(landedAt - airborneSince, 1.0); // a real jump
        ASSERT_GE(settledAt, 0.0) << "never settled on four wheels";
        EXPECT_LT(settledAt - landedAt, 1.5);
        // 0.6 corresponds to a tilt of about 53 degrees. The ramp's own 15 degrees bring the value
        // down only to about 0.97.
        EXPECT_GT(lowestUp, 0.6f); // never close to flipping
        // And it keeps driving.
        EXPECT_EQ(v.groundedWheelCount(), 4);
        EXPECT_GT(upness(v), 0.98f);
        EXPECT_GT(v.speed, 80.0f);
        EXPECT_GT(v.transform().position().z, 500.0f);
        EXPECT_LT(std::fabs(v.transform().forward().x), 0.15f);
    }
}

TEST_F(VehicleTest, SmallStepsAtSpeedDoNotUpsetTheCar) {
    // A 0.1 m step up, 30 m of plateau, and a 0.1 m step down.
    box("Step", {0, 0.05f, 330.0f}, {12, 0.1f, 60});
    for (const std::string car : {"F1", "S4"}) {
        SCOPED_TRACE(car);
        // The cars get lanes at x = -3 and x = 3 because the first one is still in the scene when
        // the second drives. Both lanes lie on the step, which reaches 6 m to either side.
        VehicleController& v = spawn(car, {car == "F1" ? -3.0f : 3.0f, 0, 0});
        float lowestUp = 1.0f;
        int grounded = 0;
        run(15.0, [&] {
            v.throttleInput = v.speed < 120.0f ? 1.0f : 0.0f;
            // Sampling starts 10 m before the step's front edge at z = 300, which keeps the
            // pitching of the launch out of the measurement.
            if (v.transform().position().z > 290.0f) lowestUp = std::min(lowestUp, upness(v));
        });
        ASSERT_GT(v.transform().position().z, 380.0f) << "never crossed the steps";
        grounded = v.groundedWheelCount();
        EXPECT_GT(lowestUp, 0.97f);
        EXPECT_EQ(grounded, 4);
        EXPECT_GT(v.speed, 100.0f);
        // A drift of under 2 m keeps the car within 5 m of the centre line, so it cannot have slid
        // off the side of the step.
        EXPECT_LT(std::fabs(v.transform().position().x - (car == "F1" ? -3.0f : 3.0f)), 2.0f);
    }
}

// A car left on its roof is put back on its wheels after a while, unless the settings say not to.
TEST_F(VehicleTest, FlippedCarIsPutBackOnItsWheels) {
    for (bool autoReset : {true, false}) {
        SCOPED_TRACE(autoReset);
        fresh();
        // Must come after fresh(), whose SetUp resets the settings.
        eng::VehicleSettings::instance().autoReset = autoReset;
        VehicleController& v = spawn("S0");
        v.rigid()->setPosition({0, 2.0f, 0});
        // Rolled half a turn about its length and yawed 30 degrees, so that the recovery can be
        // checked for keeping a heading other than straight ahead.
        v.rigid()->setRotation(eng::quatFromEuler({0, 30, 180}));
        // Short enough that the automatic reset has not yet acted; the 3 s that follow must cover
        // both the rest of the wait and the settling.
        run(2.0);
        ASSERT_LT(upness(v), -0.9f); // lying on its roof
        run(3.0);
        if (autoReset) {
            EXPECT_GT(upness(v), 0.99f);
            EXPECT_EQ(v.groundedWheelCount(), 4);
            EXPECT_NEAR(v.transform().forward().x, std::sin(glm::radians(30.0f)), 0.05f); // heading kept
        } else {
            EXPECT_LT(upness(v), -0.9f);
        }
    }
}

TEST_F(VehicleTest, ReversingFlipsDirectionAndGear) {
    VehicleController& v = spawn("S3", {}, true);
    eng::GameObject& dash = scene().createObject("Dashboard");
    auto* dashboard = dash.addComponent<eng::VehicleDashboard>();
    dashboard->speedText = scene().createObject("Speed", &dash.transform()).addComponent<eng::Text>();
    dashboard->gearText = scene().createObject("Gear", &dash.transform()).addComponent<eng::Text>();
    eng::VehicleInputOverride::set(1.0f, 0.0f);
    run(4.0);
    EXPECT_EQ(v.direction, 1);
    EXPECT_GE(v.currentGear, 1);
    // The gear is an index from zero and is shown one higher. Reversing also leaves the index at
    // 0, which would read as "1", so the "R" expected below cannot come from the index alone.
    EXPECT_EQ(dashboard->gearText->text, std::to_string(v.currentGear + 1));
    EXPECT_EQ(dashboard->speedText->text, std::to_string(static_cast<int>(std::lround(v.speed))));
    // Brake to a stop; held on, the brake becomes reverse.
    eng::VehicleInputOverride::set(0.0f, 1.0f);
    // Long enough for both phases, stopping from forward speed and then backing up.
    run(6.0);
    EXPECT_EQ(v.direction, -1);
    EXPECT_EQ(v.currentGear, 0);
    // forwardSpeed() is signed along the car's heading, while speed is a magnitude, which is why
    // the next check compares it with a positive limit.
    EXPECT_LT(v.forwardSpeed(), -10.0f);
    EXPECT_LE(v.speed, v.maxReverseSpeed + 1.0f);
    EXPECT_EQ(dashboard->gearText->text, "R");
    // Throttle brakes the reversing car, then drives it forwards again.
    eng::VehicleInputOverride::set(1.0f, 0.0f);
    run(3.0);
    EXPECT_EQ(v.direction, 1);
    EXPECT_GT(v.forwardSpeed(), 5.0f);
}

TEST_F(VehicleTest, RegistryKnowsThePlayerVehicle) {
    VehicleController& a = spawn("S0", {-5, 0, 0});
    // Tagged "Player", the car that was enabled last has registered itself.
    EXPECT_EQ(eng::VehicleRegistry::activePlayerVehicle(), &a);
    VehicleController& b = spawn("S1", {5, 0, 0});
    EXPECT_EQ(eng::VehicleRegistry::activePlayerVehicle(), &b);
    // Makes the earlier car active again. Both flags are passed as false, and the car ends up
    // without control and with its engine off.
    eng::VehicleRegistry::registerPlayerVehicle(&a, false, false);
    EXPECT_EQ(eng::VehicleRegistry::activePlayerVehicle(), &a);
    EXPECT_EQ(VehicleController::playerCar(), &a);
    EXPECT_FALSE(a.canControl);
    EXPECT_FALSE(a.engineRunning);
    const auto all = eng::VehicleRegistry::allVehicles();
    // The list keeps the order in which the cars were spawned: registering the first one again
    // neither moves nor repeats it.
    EXPECT_EQ(all, (std::vector<VehicleController*>{&a, &b}));

    scene().destroy(a.gameObject());
    run(0.05);
    // Losing the active car leaves none active; the remaining car is not promoted in its place.
    EXPECT_EQ(eng::VehicleRegistry::activePlayerVehicle(), nullptr);
    EXPECT_EQ(eng::VehicleRegistry::allVehicles(), std::vector<VehicleController*>{&b});
}

// The player's inputs: held inputs and the keyboard reach a player-controlled car, never one
// under external control or with touch input switched off.
TEST_F(VehicleTest, PlayerInputsReachOnlyAPlayerControlledCar) {
    struct Case {
        const char* name;
        bool external;
        bool heldInput;     // throttle through the held inputs
        const char* key;    // or a key
        bool touchOff;      // on-screen controls present with touch input off
        bool moves;
    };
    const Case cases[] = {
        {"held throttle", false, true, nullptr, false, true},
        {"up arrow", false, false, "UpArrow", false, true},
        {"W key", false, false, "W", false, true},
        {"held, external", true, true, nullptr, false, false},
        {"key, external", true, false, "UpArrow", false, false},
        {"held, touch off", false, true, nullptr, true, false},
        {"key, touch off", false, false, "UpArrow", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        VehicleController& v = spawn("S5", {}, true);
        v.externalController = c.external;
        // Switching touch off blocks only the held inputs. The last two cases show the difference:
        // held throttle leaves the car standing, while the arrow key still drives it.
        if (c.touchOff) scene().createObject("Controls").addComponent<eng::VehicleMobileControls>()->touchInput = false;
        // Lets the car settle before any input, so the drop from its spawn height cannot push the
        // speed above the limit for cases that must stand still.
        run(1.0);
        if (c.heldInput) eng::VehicleInputOverride::set(1.0f);
        if (c.key) eng::Input::setKey(c.key, true);
        run(2.0);
        if (c.moves) {
            EXPECT_GT(v.forwardSpeed(), 20.0f);
        } else {
            EXPECT_LT(v.speed, 1.0f);
            EXPECT_FLOAT_EQ(v.throttleInput, 0.0f);
        }
        eng::VehicleInputOverride::clear();
        eng::Input::releaseAll();
    }
}

// The on-screen controls by scheme: buttons steer with left/right, tilt with the tilt value, the
// wheel with its angle; gas and nitro buttons work in every scheme.
TEST_F(VehicleTest, OnScreenControlsDriveThePlayerCarByScheme) {
    using Scheme = eng::VehicleSettings::MobileController;
    struct Case {
        Scheme scheme;
        float expectedSteer;
    };
    // The inputs of all three schemes are applied together below, so a scheme that listened to
    // another's input would miss its value. Expected steering is 1 from the right button, -0.5 ×
    // 1.5 = -0.75 from tilt, and 0.5 from the wheel at half its maximum angle.
    for (Case c : {Case{Scheme::TouchScreen, 1.0f}, Case{Scheme::Gyro, -0.75f}, Case{Scheme::SteeringWheel, 0.5f}}) {
        SCOPED_TRACE(static_cast<int>(c.scheme));
        fresh();
        eng::VehicleSettings::instance().mobileController = c.scheme;
        eng::GameObject& panel = scene().createObject("Controls");
        auto* controls = panel.addComponent<eng::VehicleMobileControls>();
        auto button = [&](const char* name) {
            return scene().createObject(name, &panel.transform()).addComponent<eng::VehicleButtonInput>();
        };
        controls->gasButton = button("Gas");
        controls->brakeButton = button("Brake");
        controls->leftButton = button("Left");
        controls->rightButton = button("Right");
        controls->nitroButton = button("Nitro");
        controls->steeringWheel = scene().createObject("Wheel", &panel.transform()).addComponent<eng::VehicleSteeringWheel>();
        VehicleController& v = spawn("S0", {}, true);
        run(0.5);
        controls->gasButton->setPressing(true);
        controls->rightButton->setPressing(true); // steers only in the buttons scheme
        controls->nitroButton->setPressing(true);
        eng::VehicleMobileControls::setTilt(-0.5f); // steers only with tilt (× sensitivity 1.5)
        controls->steeringWheel->held = true;
        controls->steeringWheel->setAngle(controls->steeringWheel->maximumAngle * 0.5f);
        run(1.0);
        EXPECT_FLOAT_EQ(v.throttleInput, 1.0f);
        EXPECT_NEAR(v.steerInput, c.expectedSteer, 1e-4f);
        EXPECT_TRUE(v.nitroEngaged());
        EXPECT_GT(v.forwardSpeed(), 5.0f);
        // Released, the buttons fall back and the car coasts without throttle.
        controls->gasButton->setPressing(false);
        controls->nitroButton->setPressing(false);
        run(0.5);
        EXPECT_FLOAT_EQ(v.throttleInput, 0.0f);
        EXPECT_FALSE(v.nitroEngaged());
        // The tilt is set through a static call and SetUp does not restore it, so it is returned
        // to zero here to avoid steering a later case.
        eng::VehicleMobileControls::setTilt(0.0f);
    }
}

TEST_F(VehicleTest, HeldInputsMergeAndStayUntilChanged) {
    VehicleController& v = spawn("S6", {}, true);
    // The arguments are throttle, brake, steering and nitro. An empty one leaves the value already
    // held as it is, whereas 0 replaces it.
    eng::VehicleInputOverride::set(0.5f, std::nullopt, -0.25f);
    eng::VehicleInputOverride::set(std::nullopt, std::nullopt, std::nullopt, 1.0f); // adds nitro, keeps the rest
    run(0.5);
    EXPECT_FLOAT_EQ(v.throttleInput, 0.5f);
    EXPECT_FLOAT_EQ(v.steerInput, -0.25f);
    EXPECT_TRUE(v.nitroEngaged());
    // Out-of-range and non-numbers are held as the nearest sensible value.
    eng::VehicleInputOverride::set(7.0f, std::numeric_limits<float>::quiet_NaN(), -3.0f, 0.0f);
    run(0.5);
    // 7 is held as 1, the non-number brake as 0 and the steering of -3 as -1.
    EXPECT_FLOAT_EQ(v.throttleInput, 1.0f);
    EXPECT_FLOAT_EQ(v.brakeInput, 0.0f);
    EXPECT_FLOAT_EQ(v.steerInput, -1.0f);
    EXPECT_FALSE(v.nitroEngaged());
    // A non-number that slipped into the physics would spread to the body's velocity, so this
    // catches it even if the input fields look right.
    EXPECT_TRUE(std::isfinite(v.rigid()->velocity().x));
}

TEST_F(VehicleTest, ControlsOffHoldsTheCarWithItsBrakes) {
    VehicleController& v = spawn("S0", {}, true);
    v.canControl = false;
    eng::VehicleInputOverride::set(1.0f);
    eng::Input::setKey("UpArrow", true);
    run(2.0);
    EXPECT_LT(v.speed, 1.0f);
    EXPECT_FLOAT_EQ(v.throttleInput, 0.0f);
    // The held throttle and the key are still set, so handing control back is enough to make the
    // car drive off.
    v.canControl = true;
    run(2.0);
    EXPECT_GT(v.forwardSpeed(), 20.0f);

    // Space is the handbrake: it stops the car without ever reversing it.
    eng::VehicleInputOverride::clear();
    eng::Input::releaseAll();
    eng::Input::setKey("Space", true);
    run(3.0);
    EXPECT_LT(v.speed, 0.5f);
    // This sets the handbrake apart from the ordinary brake, which turns into reverse when held on
    // a stopped car.
    EXPECT_EQ(v.direction, 1);
    EXPECT_FLOAT_EQ(v.handbrakeInput, 1.0f);

    // An autopilot takes over, from the handbrake or from a held car: its own inputs alone
    // drive the car.
    for (bool heldFirst : {false, true}) {
        SCOPED_TRACE(heldFirst);
        v.externalController = false;
        v.canControl = !heldFirst;
        run(1.0);
        v.externalController = true;
        run(2.0, [&] {
            v.throttleInput = 1.0f;
            v.brakeInput = 0.0f;
        });
        EXPECT_GT(v.forwardSpeed(), 20.0f);
        v.throttleInput = 0.0f;
        v.brakeInput = 1.0f;
        // Brings the car to a stop so that the next round does not start with speed left over from
        // this one.
        run(3.0);
    }
}

TEST_F(VehicleTest, SoundSwitchSilencesTheEngineLoops) {
    VehicleController& v = spawn("S7");
    v.throttleInput = 1.0f;
    run(1.0);
    const auto sources = v.engineSources();
    for (eng::AudioSource* s : sources) {
        ASSERT_NE(s, nullptr);
        EXPECT_TRUE(s->isPlaying());
    }
    v.setNitroEngaged(true);
    run(0.2);
    ASSERT_NE(v.nitroSoundSource(), nullptr);
    EXPECT_TRUE(v.nitroSoundSource()->isPlaying());

    v.VehicleSoundsOnOff(false);
    // Nothing in the test disengages the nitro, and the throttle stays at full, so it is the
    // switch that has to silence both kinds of sound.
    run(1.0);
    EXPECT_FALSE(v.anyEngineSoundPlaying());
    EXPECT_FALSE(v.nitroSoundSource()->isPlaying());

    v.VehicleSoundsOnOff(true);
    run(0.1);
    EXPECT_TRUE(v.anyEngineSoundPlaying());
    // The check above passes with a single loop playing; this one requires every source that was
    // playing before to have resumed.
    for (eng::AudioSource* s : sources) EXPECT_TRUE(s->isPlaying());
}

// Game behaviour hooks into the physics step through extensions, called in registration order
// around the controller's own work.
TEST_F(VehicleTest, StepExtensionsRunInOrderAroundTheStep) {
    // Writes each callback into a shared log. The input entry also records the throttle, which
    // shows that the player's input has already been applied to the car when that callback runs.
    struct Recorder : eng::VehicleStepExtension {
        std::string name;
        std::vector<std::string>* log;
        void afterPlayerInput(VehicleController& v) override { log->push_back(name + ".input " + std::to_string(v.throttleInput)); }
        void beforeStep(VehicleController&) override { log->push_back(name + ".before"); }
        void wheelStep(VehicleController&, eng::VehicleWheel&) override { log->push_back(name + ".wheel"); }
        void afterStep(VehicleController&) override { log->push_back(name + ".after"); }
    };
    std::vector<std::string> log;
    Recorder a, b;
    a.name = "a";
    b.name = "b";
    a.log = b.log = &log;
    VehicleController& v = spawn("S0", {}, true);
    // Settles the car before the extensions are added, so the log holds nothing from these frames.
    run(0.1);
    v.addStepExtension(&a);
    v.addStepExtension(&b);
    v.addStepExtension(&a); // once only
    eng::VehicleInputOverride::set(0.75f);
    eng::Time::setFixedDeltaTime(1.0f / 60.0f);
    engine->frame(kFrame); // exactly one physics step
    // One step gives 14 entries: two for input, two before, eight for four wheels with two
    // extensions, and two after. Both extensions see a wheel before the next wheel is handled.
    const std::vector<std::string> expected = {
        "a.input 0.750000", "b.input 0.750000", "a.before", "b.before", "a.wheel", "b.wheel", "a.wheel", "b.wheel",
        "a.wheel", "b.wheel", "a.wheel", "b.wheel", "a.after", "b.after"};
    EXPECT_EQ(log, expected);

    // An extension's own step changes what the car does: it may hold the throttle down.
    struct FullThrottle : eng::VehicleStepExtension {
        // Runs after the player's input has been applied, so it overwrites the held throttle of 0
        // on each step and the car still pulls away.
        void beforeStep(VehicleController& v) override { v.throttleInput = 1.0f; }
    } hold;
    v.removeStepExtension(&a);
    v.removeStepExtension(&b);
    v.addStepExtension(&hold);
    eng::VehicleInputOverride::set(0.0f);
    run(2.0);
    EXPECT_GT(v.forwardSpeed(), 20.0f);
    // Extensions are registered by address and this one lives on the test's stack, so it is taken
    // off the car before it goes out of scope.
    v.removeStepExtension(&hold);
    log.clear();
    run(0.1);
    EXPECT_TRUE(log.empty());
}

TEST_F(VehicleTest, ChassisLeansWithinItsLimitAndTheLastCarOwnsTheInstance) {
    VehicleController& a = spawn("S0", {-8, 0, 0});
    VehicleController& b = spawn("F2", {8, 0, 0});
    auto* chassisB = b.gameObject().getComponentInChildren<eng::VehicleChassis>();
    ASSERT_NE(chassisB, nullptr);
    // Both cars have spawned by now, and the shared instance points at the chassis of the later
    // one.
    EXPECT_EQ(eng::VehicleChassis::instance.get(), chassisB);
    chassisB->setHorizontalLeanLimit(2.5f);
    float maxRoll = 0.0f;
    // Builds up speed in a straight line first, because steering a standing car would produce
    // hardly any sideways force to lean the body.
    run(3.0, [&] { b.throttleInput = 1.0f; });
    run(2.0, [&] {
        b.throttleInput = 1.0f;
        b.steerInput = 1.0f;
        maxRoll = std::max(maxRoll, std::fabs(chassisB->roll()));
    });
    // The lower bound proves that the body really leans; without it, a chassis that never moved
    // would pass the limit check below.
    EXPECT_GT(maxRoll, 1.0f);
    EXPECT_LE(maxRoll, 2.5f + 1e-4f);
    (void)a;
}

} // namespace
