/*
 * Steps a simulated scene holding a car and a camera rig, and checks how the rig's distance,
 * height, angles and field of view answer to driving, boosts, drags and hits. The fixture supplies
 * a race controller, and its helpers bring in the car and rig and let them settle; the tests then
 * write car inputs or camera fields, advance time and read the camera's public state. A single
 * engine frame shows immediate effects, while longer runs let time-based easing play out. The
 * controller is reached through a static instance, so it is set before a boost starts and cleared
 * at teardown. The last test replaces it with the one from the loaded race scene.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <stdexcept>
#include <string>

#include "camera/CameraHandler.h"
#include "camera/RaceCamera.h"
#include "platform/core/Time.h"
#include "platform/core/Transform.h"
#include "platform/input/Input.h"
#include "platform/physics/BoxCollider.h"
#include "platform/render/Camera.h"
#include "platform/vehicle/VehicleSettings.h"
#include "race/GameManager.h"
#include "game/support/CarSceneFixture.h"

using eng::Quat;
using eng::Vec3;

namespace {

using cartest::angleBetween;

// Heading of a horizontal direction, degrees about up (0 along +z).
float heading(const Vec3& v) { return glm::degrees(std::atan2(v.x, v.z)); }

// The race camera rig prefab following a car prefab on a ground box, with a race controller
// whose boost effects leave a trace: boostEffects(state) shows or hides `tempNitroEffect` and
// sets `disableSkidParticles` to !state.
class RaceCameraTest : public cartest::CarSceneFixture {
protected:
    RaceCameraTest() : CarSceneFixture(2000.0f) {}
    void SetUp() override {
        CarSceneFixture::SetUp();
        // The controller stays on an inactive object: only its boost effects are wanted here.
        auto& gmObject = scene().createObject("GameManager");
        // Switched off before the component is added, so the controller is not attached to an
        // active object even for a moment.
        gmObject.setActive(false);
        gm = gmObject.addComponent<GameManager>();
        nitroEffect = &scene().createObject("NitroEffect");
        // Starts hidden, so that finding it active later shows that boostEffects(true) ran.
        nitroEffect->setActive(false);
        gm->tempNitroEffect = nitroEffect;
        // Assigned by hand so that the camera's boost calls land on this controller, whose fields
        // the tests read.
        GameManager::instance = gm;
    }
    void TearDown() override {
        // The instance is static and would otherwise carry over into the next test, so it is
        // dropped before the scene is torn down.
        GameManager::instance.reset();
        CarSceneFixture::TearDown();
    }

    // The rig as the race scene includes it, after its first frame, switched on as the intro does.
    RaceCamera& spawnRig() {
        auto* tmpl = engine->resources().load<eng::GameObject>("Cameras/RaceCameraRig");
        // Throws because GoogleTest's ASSERT macros return from the function without a value and
        // so need a void one. The exception still fails the test.
        if (!tmpl) throw std::runtime_error("the prefab Cameras/RaceCameraRig did not load");
        eng::GameObject& rig = scene().instantiate(*tmpl);
        auto* cam = rig.getComponent<RaceCamera>();
        if (!cam) throw std::runtime_error("the rig prefab has no RaceCamera");
        // The rig switches itself off during this frame, so a caller that wants a working camera
        // has to activate it afterwards.
        engine->frame(1.0 / 60.0);
        return *cam;
    }
    // Car and rig, switched on and settled at rest.
    RaceCamera& raceReady() {
        // The car comes first so that there is a player car for the rig to pick up once it is
        // switched on.
        car = &spawnCar();
        RaceCamera& cam = spawnRig();
        cam.gameObject().setActive(true);
        // Half a second settles the car yet keeps the clock below one second, which the snapping
        // test relies on. Tests that need a fully settled view run on for longer.
        run(0.5);
        return cam;
    }
    // World-space vector from the car to the rig. Its dot product with the car's forward direction
    // is negative when the rig is behind the car.
    Vec3 toRig(const RaceCamera& cam) const { return cam.transform().position() - carPos(); }

    // Both pointers refer to things living in the scene and do not own them.
    GameManager* gm = nullptr;
    eng::GameObject* nitroEffect = nullptr;
};

// ---- Rig and first frame ----------------------------------------------------------------------------

TEST_F(RaceCameraTest, PrefabHidesItselfOnItsFirstFrameAndFollowsThePlayersCar) {
    car = &spawnCar();
    // Cleared first, so that the check below shows the rig registering itself and not a leftover
    // from earlier.
    RaceCamera::instance.reset();
    RaceCamera& cam = spawnRig();
    EXPECT_EQ(RaceCamera::instance.get(), &cam);
    EXPECT_FALSE(cam.gameObject().activeSelf()) << "hidden until the intro hands over";
    EXPECT_EQ(cam.originalDis, 6.0f);
    EXPECT_EQ(cam.originalHeight, 2.0f);
    EXPECT_EQ(cam.originalAngle, 7.0f);
    EXPECT_EQ(cam.TPSOffsetY, 0.5f);
    ASSERT_TRUE(cam.thisCam);
    ASSERT_TRUE(cam.pivot);
    EXPECT_EQ(cam.thisCam->transform().parent(), &cam.pivot->transform());

    // Turned on, it takes the registry's player car by itself and renders as the main camera.
    cam.gameObject().setActive(true);
    run(0.5);
    EXPECT_EQ(cam.playerCar.get(), car);
    EXPECT_EQ(eng::Camera::main(), cam.thisCam.get());
    // More than 4 units behind the car, which leaves slack against the resting distance of 6.
    EXPECT_LT(glm::dot(toRig(cam), car->transform().forward()), -4.0f);
    // A second rig neither takes the instance nor disturbs the first.
    RaceCamera& second = spawnRig();
    EXPECT_EQ(RaceCamera::instance.get(), &cam);
    EXPECT_NE(&second, &cam);
}

TEST_F(RaceCameraTest, ChaseRotationSnapsDuringTheFirstSecondAndDampsAfterwards) {
    RaceCamera& cam = raceReady();
    // Setup takes a little over half a second. If it grew past one second, the snapping phase
    // would be over before the car is turned.
    ASSERT_LT(eng::Time::time(), 0.9);
    // The body is turned on the spot, so the whole 90 degrees appear between two frames and any
    // lag of the camera shows at once.
    car->rigid()->setRotation(eng::quatFromEuler(Vec3(0, 90, 0)));
    engine->frame(1.0 / 60.0);
    EXPECT_LT(angleBetween(cam.currentRotation, cam.wantedRotation), 0.01f);

    // Takes the clock to about 1.5 seconds, past the snapping phase.
    run(1.0);
    car->rigid()->setRotation(eng::quatFromEuler(Vec3(0, 180, 0)));
    engine->frame(1.0 / 60.0);
    const float behind = angleBetween(cam.currentRotation, cam.wantedRotation);
    // After one frame of damping most of the 90-degree turn must remain, yet at least one degree
    // must be gone, which rules out both a snap and a camera that stands still.
    EXPECT_GT(behind, 60.0f);
    EXPECT_LT(behind, 89.0f);
    run(3.0);
    EXPECT_LT(angleBetween(cam.currentRotation, cam.wantedRotation), 1.0f);
}

TEST_F(RaceCameraTest, OffsetsShiftTheChaseViewAlongTheRigsOwnAxes) {
    RaceCamera& cam = raceReady();
    // The prefab starts with a vertical offset of 0.5, so both offsets are zeroed to get a clean
    // baseline.
    cam.TPSOffsetX = 0.0f;
    cam.TPSOffsetY = 0.0f;
    run(1.0);
    const Vec3 plain = toRig(cam);
    cam.TPSOffsetX = 2.0f;
    cam.TPSOffsetY = 1.0f;
    run(0.2);
    const Vec3 shifted = toRig(cam);
    // Subtracting the baseline cancels the chase position and leaves just the effect of the
    // offsets.
    EXPECT_NEAR(glm::dot(shifted - plain, car->transform().right()), 2.0f, 0.05f);
    // Up along the rig's own up axis, which leans forward as the rig looks down at the car.
    EXPECT_GT(shifted.y - plain.y, 0.85f);
    // One unit along an axis tilted by an angle a lifts the rig by cos a and carries it forward by
    // sin a. The limits 0.85, 1.0 and 0.1 therefore accept tilts from about 6 to 32 degrees.
    EXPECT_LT(shifted.y - plain.y, 1.0f);
    EXPECT_GT(glm::dot(shifted - plain, car->transform().forward()), 0.1f);
}

struct ReverseCase {
    const char* name;
    // Zero leaves the view free to turn round when reversing; the 30-degree case expects the side
    // view to stay instead.
    float sideAngle;
    float expectedYaw; // of the view relative to the car
};

// GoogleTest finds this overload through the parameter's namespace and prints the case name in
// failures instead of the raw bytes of the struct.
void PrintTo(const ReverseCase& k, std::ostream* os) { *os << k.name; }

class RaceCameraReverseTest : public RaceCameraTest, public ::testing::WithParamInterface<ReverseCase> {};

TEST_P(RaceCameraReverseTest, ReversingTurnsTheViewUnlessASideAngleHoldsIt) {
    const ReverseCase& k = GetParam();
    RaceCamera& cam = raceReady();
    cam.SideAngle = k.sideAngle;
    // Starts away from zero, so that the zero read after the frame shows reversing dropping the
    // player's orbit.
    cam.orbitX = 30.0f;
    // Reversing is set up directly through the car's direction and brake input, with no need to
    // drive it backwards first.
    car->direction = -1;
    car->brakeInput = 1.0f;
    engine->frame(1.0 / 60.0);
    EXPECT_EQ(cam.orbitX, 0.0f);
    // The yaw is multiplied on the right, so it turns about the car's own up axis and is measured
    // from the car's heading.
    const Quat expected = car->transform().rotation() * glm::angleAxis(glm::radians(k.expectedYaw), eng::kUp);
    EXPECT_LT(angleBetween(cam.wantedRotation, expected), 0.5f);
}

// The last argument turns each case name into a test name suffix. GoogleTest takes letters, digits
// and underscores there, so the names hold no spaces.
INSTANTIATE_TEST_SUITE_P(SideAngles, RaceCameraReverseTest,
                         ::testing::Values(ReverseCase{"Straight", 0.0f, 180.0f},
                                           ReverseCase{"SideAngle", 30.0f, 30.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

struct LookBackCase {
    const char* name;
    eng::VehicleSettings::ControllerType type;
    const char* key;  // the settings' look-back key
    const char* held; // the key the player holds
    // Whether the view should end up half a turn from the car's heading.
    bool turned;
};

void PrintTo(const LookBackCase& k, std::ostream* os) { *os << k.name; }

class RaceCameraLookBackTest : public RaceCameraTest, public ::testing::WithParamInterface<LookBackCase> {};

TEST_P(RaceCameraLookBackTest, LookBackFollowsTheSettingsKeyWhateverTheControllerType) {
    const LookBackCase& k = GetParam();
    RaceCamera& cam = raceReady();
    // The settings are shared, so each case writes both the controller type and the key and does
    // not depend on what an earlier case left.
    auto& settings = eng::VehicleSettings::instance();
    settings.controllerType = k.type;
    settings.lookBackKey = k.key;
    eng::Input::setKey(k.held, true);
    engine->frame(1.0 / 60.0);
    // Read after the frame, so that the expected rotations use the pose the car has now.
    const Quat ahead = car->transform().rotation();
    const Quat back = ahead * glm::angleAxis(glm::pi<float>(), eng::kUp);
    EXPECT_LT(angleBetween(cam.wantedRotation, k.turned ? back : ahead), 0.5f);
}

using CT = eng::VehicleSettings::ControllerType;
// KeyboardOtherKey and KeyboardWrongKey together show that the key comes from the settings: with N
// configured, N turns the view and B does not.
INSTANTIATE_TEST_SUITE_P(Controls, RaceCameraLookBackTest,
                         ::testing::Values(LookBackCase{"Keyboard", CT::Keyboard, "B", "B", true},
                                           LookBackCase{"KeyboardOtherKey", CT::Keyboard, "N", "N", true},
                                           LookBackCase{"KeyboardWrongKey", CT::Keyboard, "N", "B", false},
                                           // The race always runs the mobile type; the keyboard still looks back.
                                           LookBackCase{"Mobile", CT::Mobile, "B", "B", true},
                                           LookBackCase{"MobileNoKey", CT::Mobile, "B", "N", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Field of view and nitro ------------------------------------------------------------------------

TEST_F(RaceCameraTest, FieldOfViewLimitsAreWritableFromOutside) {
    RaceCamera& cam = raceReady();
    // Gives the field of view time to settle; at rest it comes to 5 degrees above the minimum.
    run(2.5);
    EXPECT_NEAR(cam.thisCam->fieldOfView, cam.TPSMinimumFOV + 5.0f, 0.1f);
    // What the challenge world's nitro writes.
    cam.TPSMinimumFOV = 45.0f;
    cam.TPSMaximumFOV = 45.0f;
    car->throttleInput = 1.0f;
    run(3.0);
    // Speed has to be high here, or a widening with speed would go unseen. With both limits at 45
    // the result is 45 + 5 = 50 even when driving fast.
    ASSERT_GT(cam.playerSpeed, 30.0f);
    EXPECT_NEAR(cam.thisCam->fieldOfView, 50.0f, 0.2f);
    EXPECT_EQ(cam.TPSMaximumFOV, 45.0f) << "no boost, no nitro framing";
}

TEST_F(RaceCameraTest, NitroBoostWidensOnceAndSwitchesTheEffectsOnAndOffOnce) {
    RaceCamera& cam = raceReady();
    run(1.0);
    ASSERT_FALSE(nitroEffect->activeSelf());
    car->nitro = 100.0f;
    car->throttleInput = 1.0f;
    // The store is filled and the throttle opened before nitro is engaged, so the next frame
    // already sees a running boost.
    car->setNitroEngaged(true);
    engine->frame(1.0 / 60.0);
    EXPECT_EQ(cam.TPSMaximumFOV, cam.FixedTPSMaximumFOV + 20.0f);
    EXPECT_TRUE(cam.isChangeDistance);
    EXPECT_TRUE(nitroEffect->activeSelf()) << "boostEffects(true)";
    EXPECT_FALSE(gm->disableSkidParticles);
    // Marks that any further call would overwrite.
    nitroEffect->setActive(false);

    // Taken after the first boosted frame, which may already have moved the distance a little.
    const float d0 = cam.TPSDistance;
    run(1.0);
    EXPECT_NEAR(cam.TPSDistance, d0 + 2.0f, 0.05f) << "2 units per second";
    // Three seconds at 2 units each would add 6, so stopping at exactly 4 above the fixed distance
    // shows the cap.
    run(2.0);
    EXPECT_EQ(cam.TPSDistance, cam.FixedTPSDistance + 4.0f) << "and no further";
    EXPECT_EQ(cam.TPSMaximumFOV, cam.FixedTPSMaximumFOV + 20.0f) << "raised once however long it lasts";
    EXPECT_FALSE(nitroEffect->activeSelf()) << "boostEffects(true) ran again";
    EXPECT_FALSE(gm->disableSkidParticles) << "boostEffects(false) ran during the boost";

    car->setNitroEngaged(false);
    engine->frame(1.0 / 60.0);
    EXPECT_EQ(cam.TPSMaximumFOV, cam.FixedTPSMaximumFOV);
    EXPECT_FALSE(cam.isChangeDistance);
    EXPECT_TRUE(gm->disableSkidParticles) << "boostEffects(false)";
    // Put back by hand so that a second boostEffects(false) would set it again and be caught
    // below.
    gm->disableSkidParticles = false;
    run(1.0);
    // The distance returns at the same 2 units per second: from 4 above the fixed value it is 2
    // above after one second.
    EXPECT_NEAR(cam.TPSDistance, cam.FixedTPSDistance + 4.0f - 2.0f, 0.05f);
    run(2.0);
    EXPECT_EQ(cam.TPSDistance, cam.FixedTPSDistance);
    EXPECT_EQ(cam.TPSMaximumFOV, cam.FixedTPSMaximumFOV);
    EXPECT_FALSE(gm->disableSkidParticles) << "boostEffects(false) ran again";
    EXPECT_FALSE(nitroEffect->activeSelf());
}

TEST_F(RaceCameraTest, NitroFramingEndsWhenTheStoreRunsLow) {
    RaceCamera& cam = raceReady();
    car->nitro = 30.0f;
    car->throttleInput = 1.0f;
    car->setNitroEngaged(true);
    engine->frame(1.0 / 60.0);
    ASSERT_EQ(cam.TPSMaximumFOV, cam.FixedTPSMaximumFOV + 20.0f);
    // 20 units of store at 20 per second.
    ASSERT_TRUE(runUntil([&] { return cam.TPSMaximumFOV == cam.FixedTPSMaximumFOV; }, 2.0));
    // The framing ends with some store left, up to 10 units, although nitro has not been
    // disengaged here.
    EXPECT_LE(car->nitro, 10.0f);
    EXPECT_TRUE(gm->disableSkidParticles);
}

TEST_F(RaceCameraTest, AutomaticNitroZoneFramesLikeABoost) {
    RaceCamera& cam = raceReady();
    // With an empty store, the zone flag is the one thing left that can start the framing.
    car->nitro = 0.0f;
    cam.isAutoNitro = true;
    engine->frame(1.0 / 60.0);
    EXPECT_EQ(cam.TPSMaximumFOV, cam.FixedTPSMaximumFOV + 20.0f);
    EXPECT_TRUE(nitroEffect->activeSelf());
    // A stunt framing asked for meanwhile waits.
    cam.changeDistance(12.0f, 4.0f);
    run(0.5);
    // Height 4 was asked for, but the resting height of 2 stays while the zone lasts.
    EXPECT_EQ(cam.TPSHeight, 2.0f);
    cam.isAutoNitro = false;
    engine->frame(1.0 / 60.0);
    EXPECT_EQ(cam.TPSMaximumFOV, cam.FixedTPSMaximumFOV);
    EXPECT_FALSE(nitroEffect->activeSelf());
    // About 0.7 of the request's one second has passed by now, so the delayed framing still has
    // time to show before it expires.
    run(0.2);
    EXPECT_GT(cam.TPSHeight, 3.5f);
}

// ---- Stunt framings ---------------------------------------------------------------------------------

TEST_F(RaceCameraTest, ChangeDistanceHoldsForASecondAndReturnsAtTenUnitsPerSecond) {
    RaceCamera& cam = raceReady();
    run(1.0);
    // The figures below assume a start from the resting distance of 6.
    ASSERT_EQ(cam.TPSDistance, 6.0f);
    cam.changeDistance(12.0f, 4.0f);
    EXPECT_TRUE(cam.canChangeDistance);
    EXPECT_FALSE(cam.canNormalDistance);
    run(0.3);
    // 0.3 seconds at 10 units per second adds 3 to the resting 6. The height takes its new value
    // without such a ramp.
    EXPECT_NEAR(cam.TPSDistance, 9.0f, 0.2f) << "10 units per second";
    EXPECT_EQ(cam.TPSHeight, 4.0f);
    // At 0.9 seconds the distance has long arrived, since 6 units take 0.6 seconds, but the
    // one-second hold is still running.
    run(0.6);
    EXPECT_EQ(cam.TPSDistance, 12.0f);
    EXPECT_TRUE(cam.canChangeDistance);
    // The framing shows: the rig sits farther back and higher.
    EXPECT_LT(glm::dot(toRig(cam), car->transform().forward()), -9.0f);

    ASSERT_TRUE(runUntil([&] { return !cam.canChangeDistance; }, 0.3));
    EXPECT_TRUE(cam.canNormalDistance);
    // The tolerance covers one frame of the way back, which is 10 / 60 or about 0.17 units.
    EXPECT_NEAR(cam.TPSDistance, 12.0f, 0.2f) << "held until the second is over";
    run(0.3);
    EXPECT_NEAR(cam.TPSDistance, 9.0f, 0.2f) << "back at 10 units per second";
    EXPECT_EQ(cam.TPSHeight, 2.0f);
    run(0.5);
    EXPECT_EQ(cam.TPSDistance, 6.0f);
    EXPECT_TRUE(cam.canNormalDistance) << "stays set until the next change";
}

TEST_F(RaceCameraTest, ChangeAngleHoldsTheSideAngleThenEasesItBack) {
    RaceCamera& cam = raceReady();
    run(1.0);
    // Distance 8, height 3 and side angle 30, held for 2 seconds.
    cam.changeAngle(8.0f, 3.0f, 30.0f, 2.0f);
    EXPECT_TRUE(cam.canChangeAngle);
    run(0.5);
    EXPECT_NEAR(cam.SideAngle, 30.0f, 0.5f);
    EXPECT_EQ(cam.TPSDistance, 8.0f);
    EXPECT_EQ(cam.TPSHeight, 3.0f);
    run(1.0);
    // The view comes from 30 degrees off the car's back.
    const Vec3 d = toRig(cam);
    // The vertical part is dropped because heading compares horizontal directions.
    const float off = std::abs(heading(-car->transform().forward()) - heading(Vec3(d.x, 0, d.z)));
    // Headings run from -180 to 180, so their difference can be the long way round: -170 and 160
    // differ by 330, which folds to the true 30.
    EXPECT_NEAR(std::min(off, 360.0f - off), 30.0f, 3.0f);
    EXPECT_TRUE(cam.canChangeAngle);

    // 1.5 of the 2 seconds have gone by, so one more second is enough to see the hold end.
    ASSERT_TRUE(runUntil([&] { return cam.canNormalAngle; }, 1.0));
    EXPECT_FALSE(cam.canChangeAngle);
    // The request came at about 1.5 seconds, 0.5 from setup and 1.0 from the run, and holds for 2.
    // The 0.05 allows for a few frames of rounding.
    EXPECT_GT(eng::Time::time(), 1.5 + 2.0 - 0.05);
    run(0.5);
    EXPECT_NEAR(cam.SideAngle, 0.0f, 0.5f);
    EXPECT_EQ(cam.TPSDistance, 6.0f);
    EXPECT_EQ(cam.TPSHeight, 2.0f);
}

TEST_F(RaceCameraTest, StuntFramingAskedDuringABoostWaitsForTheBoostToEnd) {
    RaceCamera& cam = raceReady();
    run(1.0);
    car->nitro = 100.0f;
    car->throttleInput = 1.0f;
    car->setNitroEngaged(true);
    run(0.5);
    // The boost is partway through its own widening here, so an unchanged distance later shows
    // that the waiting request halts that as well.
    const float frozen = cam.TPSDistance;
    cam.changeAngle(14.0f, 4.0f, 30.0f, 5.0f);
    cam.changeDistance(14.0f, 4.0f);
    EXPECT_TRUE(cam.canChangeAngle);
    // The requested distance is stored at once, even though it is not applied yet.
    EXPECT_EQ(cam.tempDis, 14.0f);
    // Long enough to outlast the one-second distance request but not the five-second angle
    // request, which is why their flags differ below.
    run(1.2);
    // Flags and timers ran, the framing did not move.
    EXPECT_FALSE(cam.canChangeDistance);
    EXPECT_TRUE(cam.canNormalDistance);
    EXPECT_TRUE(cam.canChangeAngle);
    EXPECT_EQ(cam.TPSDistance, frozen);
    EXPECT_EQ(cam.TPSHeight, 2.0f);
    EXPECT_EQ(cam.SideAngle, 0.0f);

    // More than three seconds of the angle request remain, so it takes over the framing as soon as
    // the boost ends.
    car->setNitroEngaged(false);
    run(0.5);
    EXPECT_NEAR(cam.SideAngle, 30.0f, 0.5f);
    EXPECT_EQ(cam.TPSHeight, 4.0f);
    EXPECT_GT(cam.TPSDistance, frozen + 1.0f);
}

// ---- Orbit ------------------------------------------------------------------------------------------

struct OrbitCase {
    const char* name;
    float throttle;
    // Whether the orbit returns to zero by itself once the delay after a drag has passed.
    bool recentres;
};

void PrintTo(const OrbitCase& k, std::ostream* os) { *os << k.name; }

class RaceCameraOrbitTest : public RaceCameraTest, public ::testing::WithParamInterface<OrbitCase> {};

TEST_P(RaceCameraOrbitTest, DragOrbitsAndRecentresTwoSecondsLaterOnlyAtSpeed) {
    const OrbitCase& k = GetParam();
    RaceCamera& cam = raceReady();
    ASSERT_TRUE(cam.useOrbitInTPSCameraMode);
    car->throttleInput = k.throttle;
    // The case at rest would not reach this speed, so it skips the wait.
    if (k.throttle > 0.0f) {
        ASSERT_TRUE(runUntil([&] { return cam.playerSpeed > 30.0f; }, 5.0));
    }
    cam.OnDrag(100.0f, 0.0f);
    // A drag of 100 turns the orbit by 15 degrees, that is 0.15 per unit.
    ASSERT_FLOAT_EQ(cam.orbitX, 15.0f);
    // The driving case eases to 0.4 and keeps rolling; the case at rest stays at 0.
    car->throttleInput = std::min(k.throttle, 0.4f);
    run(1.5);
    EXPECT_FLOAT_EQ(cam.orbitX, 15.0f);
    // The smoothed rotation has followed most of the 15 degrees. Quat takes w first, so (1, 0, 0,
    // 0) means no rotation.
    EXPECT_GT(angleBetween(cam.orbitRotation, Quat(1, 0, 0, 0)), 10.0f);
    // Brings the time since the drag to 2.2 seconds, just past the two-second delay.
    run(0.7);
    // One comparison serves both cases: the orbit must be zero exactly when the case expects
    // recentring.
    EXPECT_EQ(cam.orbitX == 0.0f, k.recentres);
    if (k.recentres) {
        // The yaw value drops to zero in one step, but the smoothed rotation needs more time to
        // follow.
        run(2.0);
        EXPECT_LT(angleBetween(cam.orbitRotation, Quat(1, 0, 0, 0)), 1.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(Speeds, RaceCameraOrbitTest,
                         ::testing::Values(OrbitCase{"Driving", 1.0f, true}, OrbitCase{"AtRest", 0.0f, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RaceCameraTest, OrbitYawComesBackIntoOneTurnAndPitchIsClamped) {
    RaceCamera& cam = raceReady();
    cam.orbitX = 400.0f;
    cam.orbitY = 200.0f;
    engine->frame(1.0 / 60.0);
    // A full turn is taken off, 400 - 360 = 40, and further down one is added, -370 + 360 = -10.
    // Pitch does not wrap but stops at its limits.
    EXPECT_FLOAT_EQ(cam.orbitX, 40.0f);
    EXPECT_EQ(cam.orbitY, cam.maxOrbitY);
    cam.orbitX = -370.0f;
    cam.orbitY = -90.0f;
    engine->frame(1.0 / 60.0);
    EXPECT_FLOAT_EQ(cam.orbitX, -10.0f);
    EXPECT_EQ(cam.orbitY, cam.minOrbitY);
}

// ---- Collision kick ---------------------------------------------------------------------------------

TEST_F(RaceCameraTest, HardHitWobblesTheFieldOfViewButLeavesThePivotAlone) {
    RaceCamera& cam = raceReady();
    run(2.0);
    // Measured after two seconds of settling, so that a later dip comes from the hit and not from
    // the initial easing.
    const float rest = cam.thisCam->fieldOfView;
    eng::Collision hit;
    eng::ContactPoint p;
    p.normal = Vec3(0, 0, -1);
    hit.contacts.push_back(p);
    hit.relativeVelocity = Vec3(0, 0, 20);
    // The hit is handed to the camera directly, so its strength and direction do not depend on a
    // simulated crash.
    cam.Collision(hit);
    EXPECT_GT(cam.index, 0.0f);
    EXPECT_NE(cam.collisionPos, Vec3(0.0f));
    float lowest = rest;
    // 130 frames are about 2.2 seconds, enough for the wobble to play out. The lowest value is
    // kept because the dip is brief and its frame is not fixed.
    for (int i = 0; i < 130; ++i) {
        engine->frame(1.0 / 60.0);
        lowest = std::min(lowest, cam.thisCam->fieldOfView);
        EXPECT_EQ(cam.pivot->transform().localPosition(), Vec3(0.0f));
    }
    EXPECT_LT(lowest, rest - 3.0f);
    EXPECT_EQ(cam.index, 0.0f);
    // The kick fades towards zero and need not reach it, hence a tolerance here, while the index
    // must be exactly zero.
    EXPECT_LT(glm::length(cam.collisionPos), 0.01f);
}

// ---- The race scene --------------------------------------------------------------------------------

// "Levels" as the game loads it. Until the scene file carries the rig prefab itself, the rig takes
// the place of the scene's placeholder camera object and is wired into the race controller's
// torvan_Camera, as the scene will do.
TEST_F(RaceCameraTest, InTheRaceSceneTheRigFollowsTheChosenCarAndDrivesTheBoostEffects) {
    // The fixture's controller is let go first, so the instance found after loading has to be the
    // scene's own.
    GameManager::instance.reset();
    ASSERT_TRUE(engine->loadSceneNow("Levels")) << engine->lastLoadError();
    // No intro: the test brings the car out and switches the rig on itself.
    if (eng::Component* director = scene().findComponent(CameraHandler::staticType())) director->setEnabled(false);
    ASSERT_TRUE(GameManager::instance) << "the race scene has its controller";
    GameManager& race = *GameManager::instance;
    RaceCamera* cam = scene().findObjectOfType<RaceCamera>(true);
    if (!cam) {
        eng::GameObject* placeholder = scene().findIncludingInactive("Torvan_Camera");
        ASSERT_NE(placeholder, nullptr);
        auto* tmpl = engine->resources().load<eng::GameObject>("Cameras/RaceCameraRig");
        ASSERT_NE(tmpl, nullptr);
        // The placeholder's position is read here, so it may be destroyed only afterwards.
        eng::GameObject& rig = scene().instantiate(*tmpl, placeholder->transform().position(), Quat(1, 0, 0, 0));
        scene().destroy(*placeholder);
        race.torvan_Camera = &rig;
        cam = rig.getComponent<RaceCamera>();
    }
    // Lets the rig go through its first frame, in which it hides itself.
    run(0.1);
    ASSERT_EQ(race.torvan_Camera.get(), &cam->gameObject());
    EXPECT_FALSE(cam->gameObject().activeSelf()) << "hidden until the intro hands over";

    // What the intro does: the chosen car comes out, the race camera goes on.
    race.ActivePlayerCar();
    race.torvan_Camera->setActive(true);
    // The car registers as the player car some time after it is brought out, so the test waits for
    // it and fails after two seconds.
    ASSERT_TRUE(runUntil([] { return eng::VehicleController::playerCar() != nullptr; }, 2.0));
    car = eng::VehicleController::playerCar();
    car->externalController = true;
    car->throttleInput = 1.0f;
    run(2.0);
    EXPECT_EQ(cam->playerCar.get(), car);
    EXPECT_EQ(eng::Camera::main(), cam->thisCam.get());
    EXPECT_LT(glm::dot(toRig(*cam), car->transform().forward()), -3.0f);

    car->nitro = 100.0f;
    car->setNitroEngaged(true);
    engine->frame(1.0 / 60.0);
    EXPECT_EQ(cam->TPSMaximumFOV, cam->FixedTPSMaximumFOV + 20.0f);
    EXPECT_FALSE(race.disableSkidParticles) << "the race controller's boostEffects(true)";
    // The rig's camera shake bumps the view while the boost lasts.
    float bump = 0.0f;
    for (int i = 0; i < 60; ++i) {
        engine->frame(1.0 / 60.0);
        // The shake swings about the rest pose and a single frame could catch it near zero, so the
        // largest angle over one second is kept.
        bump = std::max(bump, angleBetween(cam->thisCam->transform().localRotation(), Quat(1, 0, 0, 0)));
    }
    EXPECT_GT(bump, 0.3f);
    car->setNitroEngaged(false);
    engine->frame(1.0 / 60.0);
    EXPECT_EQ(cam->TPSMaximumFOV, cam->FixedTPSMaximumFOV);
    EXPECT_TRUE(race.disableSkidParticles) << "the race controller's boostEffects(false)";
}

} // namespace
