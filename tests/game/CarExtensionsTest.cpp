// The game's additions to the car's physics step, on cars from the shipped prefabs driven by real
// physics on a flat ground, with a race controller whose flags the steps read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "audio/SoundManager.h"
#include "camera/CameraShake.h"
#include "camera/RaceCamera.h"
#include "platform/anim/ParticleSystem.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Time.h"
#include "platform/core/Transform.h"
#include "platform/input/Input.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/ui/Image.h"
#include "platform/vehicle/VehicleButtonInput.h"
#include "platform/vehicle/VehicleController.h"
#include "platform/vehicle/VehicleInputOverride.h"
#include "platform/vehicle/VehicleMobileControls.h"
#include "platform/vehicle/VehicleRegistry.h"
#include "platform/vehicle/VehicleSettings.h"
#include "platform/vehicle/VehicleStepExtension.h"
#include "platform/vehicle/VehicleWheel.h"
#include "race/GameManager.h"
#include "state/Prefs.h"
#include "support/EngineFixture.h"
#include "vehicle/CarExtensions.h"

namespace {

using eng::Quat;
using eng::Rigidbody;
using eng::Vec3;
using eng::VehicleController;
using state::Prefs;
namespace keys = state::keys;

// One physics step per frame.
constexpr float kStep = 0.02f;

const char* const kAllCars[] = {"F0", "F1", "F2", "S0", "S1", "S2", "S3", "S4", "S5", "S6", "S7"};

// Returns the smallest turn between two rotations, in degrees. The absolute value is there because
// q and -q are the same rotation, and the clamp to 1 keeps rounding from handing acos a value
// outside its range. A quarter turn against the identity has a dot product of about 0.7071, whose
// acos is 45 degrees, doubled to 90.
float angleBetween(const Quat& a, const Quat& b) {
    const float d = std::min(1.0f, std::abs(glm::dot(glm::normalize(a), glm::normalize(b))));
    return glm::degrees(2.0f * std::acos(d));
}

// Sees the car after every extension registered before it has run.
struct StepProbe : eng::VehicleStepExtension {
    // May be left empty, in which case the step passes without a call. It often captures a test's
    // locals by reference, so it must not be called once the test body has ended.
    std::function<void(VehicleController&)> after;
    void afterStep(VehicleController& v) override {
        if (after) after(v);
    }
};

// Borrowed pointers to one spawned car's parts. The scene owns the objects, so a Car taken before
// fresh() or TearDown() dangles afterwards.
struct Car {
    VehicleController* v = nullptr;
    CarExtensions* x = nullptr;
    Rigidbody* rb() const { return v->rigid(); }
};

// Gives each test a new engine with flat ground and a race controller, plus helpers that spawn
// cars, advance whole steps and watch the state at the end of a step. The usual order is fresh()
// when looping over cases, then flags and settings, then spawn, probe and run.
class CarExtensionsTest : public enginetest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        resetStatics();
        eng::Time::setFixedDeltaTime(kStep);
        auto& ground = scene().createObject("Ground");
        ground.transform().setPosition(Vec3(0, -0.5f, 0));
        // The box is 1 thick and centred at -0.5, so its top lies at y = 0. The long side runs
        // along z, the way the cars drive.
        ground.addComponent<eng::BoxCollider>()->setSize(Vec3(400, 1, 3000));
        // The race controller stays on an inactive object: only its flags are wanted here.
        auto& gmObject = scene().createObject("GameManager");
        gmObject.setActive(false);
        gm = gmObject.addComponent<GameManager>();
        // Set by hand because the object is inactive. Cases that need a world without a race
        // controller reset this same pointer after SetUp.
        GameManager::instance = gm;
    }
    void TearDown() override {
        engine.reset(); // the cars let go of the probes first
        resetStatics();
        // The cars hold raw pointers to the probes, so the probes are freed here, once the engine
        // and its cars are gone.
        for (StepProbe* p : probes_) delete p;
        probes_.clear();
    }
    // Starts the next case of a loop in a new world. It replaces the engine, the scene and gm and
    // clears the statics, so flags, settings and callbacks for a case have to be set after this
    // call, and pointers from the previous case are invalid.
    void fresh() {
        TearDown();
        SetUp();
    }
    // Runs in both SetUp and TearDown, so process-wide state changed by one test or case does not
    // reach the next. The speed-line callback is cleared too because a test may give it a lambda
    // that refers to its own locals.
    static void resetStatics() {
        eng::VehicleSettings::reset();
        eng::VehicleInputOverride::clear();
        eng::VehicleRegistry::deregisterPlayerVehicle();
        eng::Input::releaseAll();
        eng::Time::setTimeScale(1.0f);
        GameManager::instance.reset();
        RaceCamera::instance.reset();
        CameraShake::instance.reset();
        CarExtensions::outOfEnvrmt = false;
        CarExtensions::highwayBoostLinesShown = nullptr;
    }

    // A car from its prefab at rest on the ground, heading +z; driven by the test unless `player`.
    Car spawn(const std::string& name = "S0", Vec3 position = Vec3(0.0f), bool player = false) {
        auto* prefab = engine->resources().load<eng::GameObject>("Cars/" + name);
        // Throws instead of using a fatal gtest assertion, since those return without a value and
        // cannot be used in a function that returns a Car.
        if (!prefab) throw std::runtime_error("no car prefab " + name);
        // The car starts 5 cm above the requested position and settles onto its wheels; many tests
        // run half a second first for that reason. The quaternion is the identity, with w first.
        eng::GameObject& g = scene().instantiate(*prefab, position + Vec3(0, 0.05f, 0), Quat(1, 0, 0, 0));
        Car c{g.getComponent<VehicleController>(), g.getComponent<CarExtensions>()};
        if (!c.v || !c.x) throw std::runtime_error(name + " lacks its controller or extensions");
        // With external control on, the inputs written by the test drive the car. The player
        // setting leaves them to the controller, which the on-screen control test depends on.
        c.v->externalController = !player;
        return c;
    }
    // Calls `fn` at the end of each physics step of `car`, after the extensions.
    void probe(const Car& car, std::function<void(VehicleController&)> fn) {
        // The fixture keeps ownership through probes_, and the car only receives the raw pointer.
        // Because the probe is added after spawning, it comes behind the extensions that are
        // already registered.
        auto* p = new StepProbe;
        p->after = std::move(fn);
        probes_.push_back(p);
        car.v->addStepExtension(p);
    }
    // Calls `each` before every frame, so inputs set there are in place when that frame's physics
    // step reads them.
    void steps(int n, const std::function<void()>& each = {}) {
        for (int i = 0; i < n; ++i) {
            if (each) each();
            engine->frame(kStep);
        }
    }
    void run(double seconds, const std::function<void()>& each = {}) {
        // Rounds to the nearest whole step, so a quotient that falls just under an integer does
        // not lose a step. For example, run(0.9) makes 45 steps of 0.02 s.
        steps(static_cast<int>(std::lround(seconds / kStep)), each);
    }
    // The race camera as the steps see it: present, its automatic nitro off.
    RaceCamera& raceCamera() {
        auto& g = scene().createObject("RaceCamera");
        g.setActive(false);
        auto* cam = g.addComponent<RaceCamera>();
        RaceCamera::instance = cam;
        return *cam;
    }
    // Accelerates `car` with full throttle under `cap` km/h until it goes faster than `atLeast`.
    void reachSpeed(const Car& car, float cap, float atLeast) {
        // The cap stays on the car after the helper returns, so a caller that keeps the throttle
        // down continues near this speed. The loop gives up after 1000 steps, which is 20 seconds.
        car.v->maxSpeed = cap;
        int guard = 0;
        while (car.v->speed < atLeast && guard++ < 1000) steps(1, [&] { car.v->throttleInput = 1.0f; });
        if (car.v->speed < atLeast) throw std::runtime_error("the car never reached its speed");
    }

    GameManager* gm = nullptr;

private:
    std::vector<StepProbe*> probes_;
};

TEST_F(CarExtensionsTest, EveryCarPrefabCarriesTheExtensionsWithTheirDefaults) {
    for (const char* name : kAllCars) {
        SCOPED_TRACE(name);
        auto* prefab = engine->resources().load<eng::GameObject>(std::string("Cars/") + name);
        ASSERT_NE(prefab, nullptr);
        // Reads the prefab itself, not a spawned car, because stepping changes these values:
        // canSideWheelie, for one, is already false after the first step.
        const auto* x = prefab->getComponent<CarExtensions>();
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(x->SteerSpeed, 7);
        EXPECT_TRUE(x->backShifting);
        EXPECT_TRUE(x->canSideWheelie);
        EXPECT_FALSE(x->setCarOrientation);
    }
}

// ---- airborne damping -------------------------------------------------------------------------

TEST_F(CarExtensionsTest, AngularDragIsHeavyInTheAirAndLightOnceAllFourWheelsTouch) {
    // `damped` tells whether the extension is expected to manage the drag at all. Where it is
    // false, the value from the prefab must survive the whole run.
    struct Case {
        const char* name;
        bool highway, raceController;
        bool damped;
    };
    const Case cases[] = {
        {"race car", false, true, true},
        {"highway car", true, true, false},
        {"outside the race scene", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        if (!c.raceController) GameManager::instance.reset();
        // Dropped from 2.5 m, so one run covers both steps in the air and steps on the ground.
        Car car = spawn("S2", Vec3(0, 2.5f, 0));
        car.v->highway = c.highway;
        const float prefabDrag = car.rb()->angularDrag();
        int airSteps = 0, groundSteps = 0, wrong = 0;
        probe(car, [&](VehicleController& v) {
            const bool all = v.allWheelsGrounded();
            (all ? groundSteps : airSteps)++;
            // Compared exactly, since the drag is assigned from constants and not calculated. The
            // probe sees it after the extension has run, so it must already match the wheel
            // contact of the same step.
            const float want = !c.damped ? prefabDrag : (all ? 0.01f : 10.0f);
            if (v.rigid()->angularDrag() != want) ++wrong;
        });
        run(2.5);
        // These two minimums keep the test from passing without having seen both states.
        EXPECT_GT(airSteps, 5);
        EXPECT_GT(groundSteps, 20);
        EXPECT_EQ(wrong, 0);
        EXPECT_TRUE(car.v->allWheelsGrounded());
    }
}

// ---- sound switch -----------------------------------------------------------------------------

TEST_F(CarExtensionsTest, StoredSoundSwitchStopsTheEngineLoopsOnceAndOnResumes) {
    Car car = spawn("S7");
    const auto loops = car.v->engineSources();
    // Counts the loops that are playing and skips null entries, since a car need not fill every
    // engine source.
    auto playing = [&] {
        int n = 0;
        for (eng::AudioSource* s : loops) n += s && s->isPlaying();
        return n;
    };
    run(1.0, [&] { car.v->throttleInput = 1.0f; });
    ASSERT_EQ(playing(), 7);
    EXPECT_FALSE(car.v->autoEngineSounds) << "the player's engine sounds run behind the switch";

    Prefs::set(keys::soundOnOff, 0);
    steps(1);
    EXPECT_EQ(playing(), 0);
    EXPECT_TRUE(car.x->checkEngSound);
    run(1.0, [&] { car.v->throttleInput = 1.0f; });
    EXPECT_EQ(playing(), 0) << "nothing starts them again while the switch is off";
    // The stop happens once: a loop started by anyone else afterwards is left alone.
    loops[0]->play();
    // 25 further steps with the switch still off. A stop repeated on each step would silence the
    // loop that was just started by hand.
    run(0.5);
    EXPECT_TRUE(loops[0]->isPlaying());
    loops[0]->stop();

    Prefs::set(keys::soundOnOff, 1);
    steps(1, [&] { car.v->throttleInput = 1.0f; });
    EXPECT_EQ(playing(), 7);
    EXPECT_FALSE(car.x->checkEngSound);

    // A frozen body is silenced once too, whatever the switch says.
    car.rb()->setIsKinematic(true);
    // The switch is on again at this point, so the silence can only come from the kinematic body.
    steps(1);
    EXPECT_EQ(playing(), 0);
    EXPECT_TRUE(car.x->checkEngSound);

    // Without the extensions the package runs its own engine sounds again.
    car.x->setEnabled(false);
    EXPECT_TRUE(car.v->autoEngineSounds);
}

// ---- nitro ------------------------------------------------------------------------------------

TEST_F(CarExtensionsTest, NitroRaisesTheCapWhileBoostingAndRefillsOneASecondAfter) {
    // `permitted` says whether boosting has its effects: the sound, the gauge and the later
    // refill. `capped` says whether it also changes the top speed. A stored mode of 0 separates
    // the two, because the boost works there but maxSpeed stays as it was.
    struct Case {
        const char* name;
        bool raceCamera, autoNitro, highway;
        int mode;
        bool permitted, capped;
    };
    const Case cases[] = {
        {"race, mode 1", true, false, false, 1, true, true},
        {"highway, no race camera", false, false, true, 5, true, true},
        {"race, stored mode outside 1 to 5", true, false, false, 0, true, false},
        {"automatic nitro zone", true, true, false, 1, false, false},
        {"no race camera", false, false, false, 1, false, false},
    };
    constexpr float kPreset = 200.0f; // a cap the steps never set
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        Prefs::set(keys::ModeIs, c.mode);
        if (c.raceCamera) raceCamera().isAutoNitro = c.autoNitro;
        auto& gaugeObject = scene().createObject("NitroGauge");
        eng::Image* gauge = gaugeObject.addComponent<eng::Image>();
        gauge->setFillAmount(1.0f);
        gm->nitroFiller = gauge;
        Car car = spawn("S0");
        car.v->highway = c.highway;
        car.v->maxSpeed = kPreset;
        // 60 of 100 leaves enough to boost for a second and enough room to refill afterwards
        // without reaching full.
        car.v->nitro = 60.0f;
        auto drive = [&] { car.v->throttleInput = 1.0f; };

        run(0.5, drive);
        EXPECT_EQ(car.v->maxSpeed, kPreset) << "no refill before the first second";
        car.v->setNitroEngaged(true);
        run(1.0, drive);
        ASSERT_TRUE(car.v->isBoosting());
        EXPECT_EQ(car.v->maxSpeed, c.capped ? 145.0f : kPreset);
        EXPECT_EQ(car.v->nitroSoundSource()->isPlaying(), c.permitted);
        // The gauge shows the store as a fraction, so 50 units give 0.5. Where nitro is not
        // permitted, it keeps the 1.0 set at the start even though the store is not full.
        EXPECT_FLOAT_EQ(gauge->fillAmount(), c.permitted ? car.v->nitro / 100.0f : 1.0f);

        car.v->setNitroEngaged(false);
        const float released = car.v->nitro;
        // 45 steps, just short of the one-second delay, so neither the store nor the cap may have
        // moved yet.
        run(0.9, drive);
        EXPECT_EQ(car.v->maxSpeed, c.capped ? 145.0f : kPreset) << "the cap waits for the refill";
        EXPECT_FLOAT_EQ(car.v->nitro, released);
        EXPECT_FALSE(car.v->nitroSoundSource()->isPlaying());
        // This brings the time since release to 1.4 s. The refill has then been active for 0.4 s,
        // or 20 steps, so about 20 units are expected, and the tolerance of 1.5 absorbs a step's
        // difference in when the delay ends.
        run(0.5, drive);
        EXPECT_EQ(car.v->maxSpeed, c.capped ? 140.0f : kPreset);
        if (c.permitted) {
            EXPECT_NEAR(car.v->nitro, released + 0.4f / kStep, 1.5f); // one unit per step after 1 s
            EXPECT_FLOAT_EQ(gauge->fillAmount(), car.v->nitro / 100.0f);
        } else {
            EXPECT_FLOAT_EQ(car.v->nitro, released);
            EXPECT_FLOAT_EQ(gauge->fillAmount(), 1.0f);
        }

        // Compares the pointers, which is enough here because both come from the same table. The
        // extra check runs for the first case only.
        if (c.name == cases[0].name) {
            // A full store does not refill, so the cap stays where the boost left it.
            car.v->setNitroEngaged(true);
            run(0.1, drive);
            car.v->setNitroEngaged(false);
            car.v->nitro = 100.0f;
            // Longer than the one-second delay, so the cap would have dropped to 140 if elapsed
            // time alone lowered it. The drop comes together with the refill, and a full store has
            // none.
            run(1.5, drive);
            EXPECT_EQ(car.v->maxSpeed, 145.0f);
            EXPECT_FLOAT_EQ(car.v->nitro, 100.0f);
            EXPECT_FLOAT_EQ(gauge->fillAmount(), 1.0f);
        }
    }
}

// ---- overspeed guard --------------------------------------------------------------------------

TEST_F(CarExtensionsTest, OverspeedFreezesAPlayerCarOnlyWhileTheFlagIsClear) {
    // The speeds lie on either side of the limit: 77 m/s is 277.2 km/h and 76.1 m/s is just under
    // 274 km/h. The other rows change one condition each, the tag or the flag.
    struct Case {
        const char* name;
        float metresPerSecond;
        const char* tag;
        bool flagBefore;
        bool freezes;
    };
    const Case cases[] = {
        {"277 km/h, player", 77.0f, "Player", false, true},
        {"274 km/h, player", 76.1f, "Player", false, false},
        {"277 km/h, opponent", 77.0f, "opponent", false, false},
        {"277 km/h, flag already set", 77.0f, "Player", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        Car car = spawn("S1");
        car.v->gameObject().setTag(c.tag);
        run(0.5);
        // Set only after the car has settled, so the case's flag applies to the single step that
        // is checked.
        CarExtensions::outOfEnvrmt = c.flagBefore;
        car.rb()->setVelocity(Vec3(0, 0, c.metresPerSecond));
        steps(1);
        EXPECT_EQ(CarExtensions::outOfEnvrmt, c.flagBefore || c.freezes);
        EXPECT_EQ(car.rb()->isKinematic(), c.freezes);
        if (c.freezes) {
            // Freezing also clears the speed reading and the body's velocity within the same step,
            // so nothing sees a frozen car that still reports 277 km/h.
            EXPECT_EQ(car.v->speed, 0.0f);
            EXPECT_EQ(glm::length(car.rb()->velocity()), 0.0f);
        } else {
            EXPECT_GT(car.v->speed, 270.0f);
        }
    }
}

// The flag is static and therefore shared by all cars. While it is set by the first car, the guard
// ignores the second; once it is cleared, the next overspeeding step freezes that one too.
TEST_F(CarExtensionsTest, ASecondCarOverspeedingBeforeTheFlagIsClearedKeepsGoing) {
    // The cars start 12 m apart so that they do not touch, and each keeps its own speed.
    Car first = spawn("S1", Vec3(-6, 0, 0));
    Car second = spawn("S3", Vec3(6, 0, 0));
    run(0.5);
    first.rb()->setVelocity(Vec3(0, 0, 80.0f));
    steps(1);
    ASSERT_TRUE(CarExtensions::outOfEnvrmt);
    ASSERT_TRUE(first.rb()->isKinematic());
    second.rb()->setVelocity(Vec3(0, 0, 80.0f));
    steps(1);
    EXPECT_FALSE(second.rb()->isKinematic());
    EXPECT_GT(second.v->speed, 275.0f);
    // The fail volume clears the flag: the next crossing is caught again.
    CarExtensions::outOfEnvrmt = false;
    // 80 m/s is 288 km/h. The speed is set again so that whatever the car lost in the previous
    // step cannot bring it under the limit.
    second.rb()->setVelocity(Vec3(0, 0, 80.0f));
    steps(1);
    EXPECT_TRUE(CarExtensions::outOfEnvrmt);
    EXPECT_TRUE(second.rb()->isKinematic());
}

// ---- wheelies ---------------------------------------------------------------------------------

TEST_F(CarExtensionsTest, SideWheelieRollsBySpeedPerSecondUpToTheLimitAndReleases) {
    // The two ways a side wheelie ends: the race withdraws its permission, or the car drops to 50
    // km/h or less.
    enum class Release { Permission, Slowing };
    for (Release how : {Release::Permission, Release::Slowing}) {
        SCOPED_TRACE(how == Release::Permission ? "permission ends" : "speed drops");
        fresh();
        Car car = spawn("S0");
        steps(1);
        EXPECT_FALSE(car.x->canSideWheelie) << "cleared on the first step";
        // Holds the car near 60 km/h, clearly above the 50 km/h that the wheelie needs, so the
        // rise is not interrupted.
        reachSpeed(car, 61.0f, 58.0f);

        gm->maxSideWheelie = 30.0f;
        gm->allowSideWheelie = true;
        // One physics step of the wheelie. `before` is the angle left by the previous step and
        // `after` the angle following this one, so each sample can be checked by itself.
        struct Sample {
            float speed, before, after, roll;
            int constraints;
        };
        std::vector<Sample> samples;
        float before = car.x->sideWheelie;
        probe(car, [&](VehicleController& v) {
            samples.push_back({v.speed, before, car.x->sideWheelie, v.transform().localEulerAngles().z,
                               v.rigid()->constraints()});
            before = car.x->sideWheelie;
        });
        run(1.0, [&] { car.v->throttleInput = 1.0f; });
        ASSERT_GT(samples.size(), 40u);
        int rising = 0;
        for (const Sample& s : samples) {
            ASSERT_GT(s.speed, 50.0f);
            // While below the limit, a step adds its whole share even if that passes the limit: at
            // 60 km/h the share is 60 x 0.02 = 1.2 degrees, so 29.5 becomes 30.7 and stays there.
            // A negative start value counts as zero.
            if (s.before < 30.0f) {
                ++rising;
                EXPECT_NEAR(s.after - std::max(0.0f, s.before), s.speed * kStep, 1e-3f); // speed degrees per second
                // Uses the wrapped difference because Euler angles may come back as 359 where the
                // wheelie angle is -1.
                EXPECT_NEAR(eng::deltaAngle(s.roll, s.after), 0.0f, 0.01f);
                EXPECT_TRUE(s.constraints & Rigidbody::FreezeRotationZ);
            } else {
                EXPECT_EQ(s.after, s.before) << "held at the limit";
            }
        }
        // About 60 degrees per second at 60 km/h: the 30 degrees take about half a second.
        EXPECT_GE(rising, 24);
        // At 61 km/h the 30 degrees take 25 steps of 1.22, and at 58 km/h 26 steps of 1.16. The
        // bounds leave one step on either side.
        EXPECT_LE(rising, 27);
        EXPECT_TRUE(car.x->canSideWheelie);
        EXPECT_NEAR(eng::deltaAngle(car.v->transform().eulerAngles().z, car.x->sideWheelie), 0.0f, 1.5f)
            << "the car itself holds the roll";

        // Dropped so that the first and last samples describe the release alone.
        samples.clear();
        if (how == Release::Permission) {
            gm->allowSideWheelie = false;
            steps(1);
        } else {
            int guard = 0;
            // Brakes until the extension ends the wheelie by itself, for at most 500 steps or 10
            // seconds. The last sample is then the step of the release, which must be the one at
            // or below 50 km/h.
            while (car.x->canSideWheelie && guard++ < 500) steps(1, [&] {
                car.v->throttleInput = 0.0f;
                car.v->brakeInput = 1.0f;
            });
            EXPECT_LE(samples.back().speed, 50.0f);
            EXPECT_GT(samples.front().speed, 50.0f);
        }
        EXPECT_FALSE(car.x->canSideWheelie);
        EXPECT_EQ(car.x->sideWheelie, 0.0f);
        EXPECT_EQ(car.x->deltaRotation2, Quat(1, 0, 0, 0));
        // Masked to the rotation bits: the roll lock taken during the wheelie must be gone, or the
        // car could not tilt freely again.
        EXPECT_EQ(car.rb()->constraints() & Rigidbody::FreezeRotation, 0);
    }
}

TEST_F(CarExtensionsTest, SideWheelieNeedsMoreThanFiftyKmh) {
    Car car = spawn("S0");
    // The cap of 47 km/h keeps the car under the threshold even though the throttle stays fully
    // down afterwards.
    reachSpeed(car, 47.0f, 44.0f);
    gm->maxSideWheelie = 30.0f;
    gm->allowSideWheelie = true;
    run(1.0, [&] { car.v->throttleInput = 1.0f; });
    EXPECT_LE(car.v->speed, 50.0f);
    EXPECT_EQ(car.x->sideWheelie, 0.0f);
    EXPECT_FALSE(car.x->canSideWheelie);
}

TEST_F(CarExtensionsTest, BackWheelieRisesAtThirtyDegreesASecondOncePerCarLife) {
    Car car = spawn("S0");
    run(0.5);
    // 19 steps give 11.4 degrees and 20 give 12.0. A limit between the two avoids a limit of
    // exactly 12, where rounding in the sum could decide the step count.
    gm->maxBackWheelie = 11.9f; // reached on the 20th step of 0.6 degrees
    gm->allowBackWheelie = true;
    std::vector<float> pitch;
    std::vector<float> noseUp;
    probe(car, [&](VehicleController& v) {
        pitch.push_back(car.x->backWheelie);
        noseUp.push_back(v.transform().forward().y);
    });
    int guard = 0;
    while (gm->allowBackWheelie && guard++ < 200) steps(1, [&] { car.v->throttleInput = 0.5f; });
    ASSERT_FALSE(gm->allowBackWheelie) << "the wheelie clears its permission";
    // 0.6 degrees per step up to the limit, then one release step.
    ASSERT_EQ(pitch.size(), 21u);
    // Leaves out the last entry, which belongs to the release step and is checked separately
    // below.
    for (std::size_t i = 0; i + 1 < pitch.size(); ++i) {
        EXPECT_NEAR(pitch[i], 0.6f * static_cast<float>(i + 1), 1e-3f);
        // The height of the unit forward vector is the sine of the pitch, about 0.105 at 6
        // degrees. This shows that the body itself turns and not only the stored angle.
        EXPECT_NEAR(noseUp[i], std::sin(glm::radians(pitch[i])), 0.01f);
    }
    EXPECT_EQ(pitch.back(), 0.0f);
    EXPECT_FALSE(car.x->canBackWheelie);
    // True on the prefab and false from here on. This is the lasting trace of the wheelie, while
    // the angle and canBackWheelie return to their resting values.
    EXPECT_FALSE(car.x->backShifting);
    EXPECT_EQ(car.x->deltaRotation1, Quat(1, 0, 0, 0));
    EXPECT_EQ(car.rb()->constraints(), Rigidbody::None);

    // A later permission only runs the release: the nose never rises again.
    run(1.0);
    // Keeps only the second attempt, so the maximum below cannot pick up the first rise.
    pitch.clear();
    gm->allowBackWheelie = true;
    run(0.5, [&] { car.v->throttleInput = 0.5f; });
    EXPECT_FALSE(gm->allowBackWheelie);
    EXPECT_EQ(*std::max_element(pitch.begin(), pitch.end()), 0.0f);
}

TEST_F(CarExtensionsTest, BackWheelieStartsOnlyOnThrottleGoingForwards) {
    struct Case {
        float throttle;
        int direction;
        bool starts;
    };
    // The first row meets both conditions. Each of the others breaks one: a throttle of 0.2 is too
    // little, and direction -1 is reverse.
    for (Case c : {Case{0.5f, 1, true}, Case{0.2f, 1, false}, Case{0.5f, -1, false}}) {
        SCOPED_TRACE("throttle " + std::to_string(c.throttle) + " direction " + std::to_string(c.direction));
        fresh();
        Car car = spawn("S0");
        run(0.5);
        gm->maxBackWheelie = 12.0f;
        gm->allowBackWheelie = true;
        // Three steps reach only 1.8 of the 12 degrees, so a wheelie that has begun is still
        // rising and has not yet cleared its permission.
        steps(3, [&] {
            car.v->throttleInput = c.throttle;
            car.v->direction = c.direction;
        });
        EXPECT_EQ(car.x->canBackWheelie, c.starts);
        EXPECT_EQ(car.x->backWheelie > 0.0f, c.starts);
        EXPECT_TRUE(gm->allowBackWheelie);
    }
}

// ---- orientation assist -----------------------------------------------------------------------

TEST_F(CarExtensionsTest, OrientationAssistEasesToTheTargetAndReleasesHalfAGameSecondLater) {
    eng::Time::setTimeScale(0.5f); // the release waits in game time
    Car car = spawn("S0");
    run(0.5);
    const Quat target = eng::quatFromEuler(Vec3(0, 90, 0));
    std::vector<float> gap;
    std::vector<int> frozen;
    probe(car, [&](VehicleController& v) {
        gap.push_back(angleBetween(v.transform().rotation(), target));
        frozen.push_back(v.rigid()->constraints());
    });
    car.x->targetedRotation = Vec3(0, 90, 0);
    car.x->setCarOrientation = true;
    const double requested = eng::Time::time();
    int guard = 0;
    while (car.x->setCarOrientation && guard++ < 500) steps(1);
    const double released = eng::Time::time();
    // The wait is measured on the game clock, which runs at half speed here, so about one second
    // of frames passes. The tolerance is one and a half physics steps.
    EXPECT_NEAR(released - requested, 0.5, 0.03);
    EXPECT_TRUE(car.x->isRotationSetteled);
    EXPECT_EQ(car.rb()->constraints(), Rigidbody::None);

    ASSERT_GE(gap.size(), 20u);
    // The first step covers 3 x 0.02 = 6 percent of the way, leaving 84.6 of the 90 degrees.
    EXPECT_NEAR(gap[0], 90.0f * (1.0f - 3.0f * kStep), 1.0f);
    for (std::size_t i = 1; i < gap.size(); ++i) {
        EXPECT_LT(gap[i], gap[i - 1]);
        // The ratio stays at 0.94, so the turn slows as it nears the target. After 25 steps about
        // 19 degrees remain, which shows that the release follows the clock and not the arrival.
        EXPECT_NEAR(gap[i] / gap[i - 1], 1.0f - 3.0f * kStep, 0.01f); // 3 x the step of what is left
        // Compared with the whole mask, because a plain non-zero test would also accept a lock on
        // a single axis.
        EXPECT_EQ(frozen[i] & Rigidbody::FreezeRotation, Rigidbody::FreezeRotation);
    }

    // The step after the release clears the finished state.
    steps(2);
    // At half time scale two frames add up to 0.02 s of game time, which is one physics step.
    EXPECT_FALSE(car.x->isRotationSetteled);
    EXPECT_FALSE(car.x->onceRotationSet);
}

TEST_F(CarExtensionsTest, OrientationAssistWaitsWhileFrozenOrWithoutAutomaticReset) {
    for (bool kinematic : {true, false}) {
        SCOPED_TRACE(kinematic ? "kinematic body" : "automatic reset off");
        fresh();
        Car car = spawn("S0");
        run(0.5);
        if (kinematic) car.rb()->setIsKinematic(true);
        else eng::VehicleSettings::instance().autoReset = false;
        const Quat start = car.v->transform().rotation();
        car.x->targetedRotation = Vec3(0, 90, 0);
        car.x->setCarOrientation = true;
        run(1.0);
        // The request is kept, not dropped: setCarOrientation stays set while onceRotationSet
        // shows that the turn has not begun. The small angle allowed below covers ordinary
        // settling of the car.
        EXPECT_TRUE(car.x->setCarOrientation);
        EXPECT_FALSE(car.x->onceRotationSet);
        EXPECT_LT(angleBetween(car.v->transform().rotation(), start), 0.5f);
    }
}

// ---- landing shake ----------------------------------------------------------------------------

TEST_F(CarExtensionsTest, LandingWhileAllowedShakesTheCameraOnceAndPlaysTheHitGroundSound) {
    for (bool allowed : {true, false}) {
        SCOPED_TRACE(allowed ? "allowed" : "not allowed");
        fresh();
        auto* tmpl = engine->resources().load<eng::GameObject>("Services/SoundManager");
        ASSERT_NE(tmpl, nullptr);
        scene().instantiate(*tmpl);
        auto& rig = scene().createObject("Rig");
        auto* shake = rig.addComponent<CameraShake>();
        shake->shakeDuration = 0.35f;
        // One frame lets the new objects start up before their static instances are checked.
        steps(1);
        audio::SoundManager* sound = audio::SoundManager::instance.get();
        ASSERT_NE(sound, nullptr);
        ASSERT_EQ(CameraShake::instance.get(), shake);

        gm->allowLandingJerk = allowed;
        Car car = spawn("S0", Vec3(0, 2.5f, 0));
        int shakes = 0;
        bool was = false;
        probe(car, [&](VehicleController&) {
            // Counts only the change from false to true, so a shake lasting many steps is one
            // shake and a second one after a bounce would be noticed.
            shakes += shake->shaketrue && !was;
            was = shake->shaketrue;
        });
        bool heard = false;
        run(2.0, [&] {
            // The source is shared by several sounds, so the clip has to match as well. The result
            // is latched because the sound may be over before the run ends.
            heard = heard || (sound->other_sounds->isPlaying() && sound->other_sounds->clip == sound->playerHitGround);
        });
        EXPECT_EQ(shakes, allowed ? 1 : 0);
        EXPECT_EQ(heard, allowed);
        // The finished shake ends the permission (the car bounced meanwhile: no second shake).
        EXPECT_FALSE(gm->allowLandingJerk);
        EXPECT_FALSE(shake->shaketrue);
        EXPECT_FALSE(car.x->shakeOnLanding);
    }
}

// A take-off whose permission was withdrawn before the landing leaves nothing behind: a later
// permission granted while the car stands on the ground does not shake at once.
TEST_F(CarExtensionsTest, AWithdrawnLandingShakeDoesNotFireOnTheNextPermission) {
    auto& rig = scene().createObject("Rig");
    auto* shake = rig.addComponent<CameraShake>();
    shake->shakeDuration = 0.35f;
    gm->allowLandingJerk = true;
    Car car = spawn("S0", Vec3(0, 2.5f, 0));
    // Three steps keep the car in the air, which is enough to arm the landing shake while it is
    // permitted.
    steps(3);
    ASSERT_TRUE(car.x->shakeOnLanding);
    gm->allowLandingJerk = false;
    run(3.0);
    ASSERT_TRUE(car.v->allWheelsGrounded());
    EXPECT_FALSE(shake->shaketrue);
    gm->allowLandingJerk = true;
    run(0.5);
    EXPECT_FALSE(shake->shaketrue);
    // The permission is used up by a finished shake. None took place, so it is still standing for
    // the next real landing.
    EXPECT_TRUE(gm->allowLandingJerk);
}

// ---- skids ------------------------------------------------------------------------------------

TEST_F(CarExtensionsTest, SkidMarksAreLaidOnlyWhileTheRaceAllowsThem) {
    struct Case {
        const char* tag;
        bool disabled;
    };
    // The opponent row shows that switching the marks off applies to any tag, unlike the particle
    // flag, which concerns the player's car.
    for (Case c : {Case{"Player", false}, Case{"Player", true}, Case{"opponent", true}}) {
        SCOPED_TRACE(std::string(c.tag) + (c.disabled ? ", marks off" : ", marks on"));
        fresh();
        gm->disableSkidMarks = c.disabled;
        Car car = spawn("S0");
        car.v->gameObject().setTag(c.tag);
        reachSpeed(car, 120.0f, 90.0f);
        int sliding = 0, marks = 0;
        // Both sums count wheels per step, so equality means that a sliding wheel lays its mark in
        // the same step, and a wheel that does not slide lays none.
        probe(car, [&](VehicleController& v) {
            for (eng::VehicleWheel* w : v.allWheels()) {
                sliding += w->isSliding();
                marks += w->isLayingSkidMark();
            }
        });
        run(1.5, [&] {
            car.v->throttleInput = 0.0f;
            car.v->handbrakeInput = 1.0f;
            car.v->steerInput = 1.0f;
        });
        ASSERT_GT(sliding, 10) << "the car must slide for the case to mean anything";
        if (c.disabled) EXPECT_EQ(marks, 0);
        else EXPECT_EQ(marks, sliding);
    }
}

TEST_F(CarExtensionsTest, SkidParticlesOfThePlayersCarFollowTheRaceFlagAndTheSpeed) {
    // `emitting` is the expectation for a wheel that is not sliding. Only the player's car emits
    // then, and either the race flag or the general setting can stop it.
    struct Case {
        const char* name;
        const char* tag;
        bool disabled, noEffects;
        bool emitting; // while driving straight without sliding
    };
    const Case cases[] = {
        {"player, particles on", "Player", false, false, true},
        {"player, particles off", "Player", true, false, false},
        {"player, every effect off in the settings", "Player", false, true, false},
        {"opponent: the package's slide rule", "opponent", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        gm->disableSkidParticles = c.disabled;
        eng::VehicleSettings::instance().dontUseAnyParticleEffects = c.noEffects;
        Car car = spawn("S0");
        car.v->gameObject().setTag(c.tag);
        reachSpeed(car, 80.0f, 60.0f);
        int wrong = 0, checked = 0;
        probe(car, [&](VehicleController& v) {
            for (eng::VehicleWheel* w : v.allWheels()) {
                eng::ParticleSystem* p = w->skidParticles.get();
                // A sliding wheel may emit under the package's own rule, which would hide the
                // difference between the cases.
                if (!p || w->isSliding()) continue;
                ++checked;
                if (p->emissionEnabled != c.emitting) ++wrong;
                // The rate follows the speed at a tenth of its value, so 60 km/h gives 6. It is
                // read in the same step as the speed.
                if (c.emitting && std::abs(p->emissionRate - v.speed / 10.0f) > 1e-4f) ++wrong;
            }
        });
        run(0.5, [&] { car.v->throttleInput = 1.0f; });
        // 25 steps with four wheels give up to 100 readings, so this fails if most were skipped.
        EXPECT_GT(checked, 40);
        EXPECT_EQ(wrong, 0);
    }
}

// ---- on-screen controls ------------------------------------------------------------------------

TEST_F(CarExtensionsTest, OnScreenNitroHoldsFullThrottle) {
    // `throttle` is the expected result with no gas button pressed, so a value of 1 can only come
    // from the nitro button or the highway speed lines.
    struct Case {
        const char* name;
        bool controls, nitro, highway, speedLines;
        float throttle;
    };
    const Case cases[] = {
        {"nitro button", true, true, false, false, 1.0f},
        {"no button", true, false, false, false, 0.0f},
        {"held nitro without on-screen controls", false, true, false, false, 0.0f},
        {"highway speed lines", true, false, true, true, 1.0f},
        {"speed lines on a race car", true, false, false, true, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        eng::VehicleButtonInput* nitro = nullptr;
        if (c.controls) {
            auto& panel = scene().createObject("Controls");
            auto* controls = panel.addComponent<eng::VehicleMobileControls>();
            auto button = [&](const char* name) {
                return scene().createObject(name, &panel.transform()).addComponent<eng::VehicleButtonInput>();
            };
            controls->gasButton = button("Gas");
            controls->brakeButton = button("Brake");
            controls->nitroButton = nitro = button("Nitro");
        }
        // Set after fresh(), which clears it. The lambda refers to the case table, so it is usable
        // only while this test body runs.
        CarExtensions::highwayBoostLinesShown = [&] { return c.speedLines; };
        // Spawned as the player's car so that the controller reads the buttons and the override
        // itself. With external control the test would own throttleInput.
        Car car = spawn("S0", Vec3(0.0f), true);
        car.v->highway = c.highway;
        run(0.3);
        if (c.nitro) {
            if (nitro) nitro->setPressing(true);
            else eng::VehicleInputOverride::set(std::nullopt, std::nullopt, std::nullopt, 1.0f);
        }
        run(0.5);
        // In the row without on-screen controls the nitro is engaged and yet the throttle stays at
        // 0, so engaging nitro is not by itself what holds the throttle down.
        EXPECT_EQ(car.v->nitroEngaged(), c.nitro);
        EXPECT_FLOAT_EQ(car.v->throttleInput, c.throttle);
    }
}

} // namespace
