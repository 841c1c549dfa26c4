/*
 * Puts a car and a camera rig into a simulated scene, steps the engine, and reads the rig's public
 * fields and transform to check how the view reacts. The tests share one fixture that spawns the
 * car, builds the rig and sets the car as target; the parameterised suites add a case table on top
 * of it. Simulated time matters throughout: the chase view snaps during the first second of the
 * clock and is damped later, so several tests check the clock before they act. Mode changes are
 * requested by a call but move the rig only on the next frame.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "camera/Torvan_Camera_my.h"
#include "platform/core/Time.h"
#include "platform/core/Transform.h"
#include "platform/input/Input.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Physics.h"
#include "platform/vehicle/VehicleCameraConfig.h"
#include "platform/vehicle/VehicleRegistry.h"
#include "platform/vehicle/VehicleSettings.h"
#include "platform/vehicle/camera/VehicleCinematicCamera.h"
#include "platform/vehicle/camera/VehicleFixedCamera.h"
#include "game/support/CarSceneFixture.h"

using eng::Quat;
using eng::Vec3;

namespace {

using cartest::angleBetween;

// A car prefab standing on a ground box, followed by a camera rig built the way scenes build it:
// rig (the follow camera) -> pivot -> camera.
class FollowCameraTest : public cartest::CarSceneFixture {
protected:
    FollowCameraTest() : CarSceneFixture(800.0f) {}

    // The box is centred on the given position, so a box 3 high placed at y 1.5 stands on the
    // ground at y 0. As a trigger it still exists for queries but is not a solid obstacle.
    eng::GameObject& box(const std::string& name, const Vec3& at, const Vec3& size, bool trigger = false) {
        auto& g = scene().createObject(name);
        g.transform().setPosition(at);
        auto* b = g.addComponent<eng::BoxCollider>();
        b->setSize(size);
        b->setIsTrigger(trigger);
        return g;
    }
    // The camera component is added last, when the pivot and the Camera object already hang below
    // the rig, so that anything it looks up while being added is there to find.
    Torvan_Camera_my& makeRig(const Vec3& at = Vec3(0, 3, -10)) {
        auto& rig = scene().createObject("FollowRig");
        rig.transform().setPosition(at);
        auto& pivot = scene().createObject("pivot", &rig.transform());
        auto& cam = scene().createObject("Camera", &pivot.transform());
        cam.addComponent<eng::Camera>();
        return *rig.addComponent<Torvan_Camera_my>();
    }
    // A car at rest with the rig following it, both settled.
    Torvan_Camera_my& followedCar() {
        // The car goes into the fixture's own member, which lets the tests drive it after this
        // helper returns. The half second of settling is kept short on purpose: it leaves the
        // clock inside the first second, which some tests rely on.
        car = &spawnCar();
        Torvan_Camera_my& cam = makeRig();
        cam.SetTarget(car->gameObject());
        run(0.5);
        return cam;
    }
};

// ---- Chase view -----------------------------------------------------------------------------------

TEST_F(FollowCameraTest, ChaseRotationSnapsDuringTheFirstSecondAndDampsAfterwards) {
    Torvan_Camera_my& cam = followedCar();
    // A precondition on the clock: the next frame must still fall within the first second, or the
    // turn below would be damped and the check would fail for the wrong reason.
    ASSERT_LT(eng::Time::time(), 0.9);
    auto* body = car->rigid();

    // Within the first second a sudden turn of the car is followed at once.
    body->setRotation(eng::quatFromEuler(Vec3(0, 90, 0)));
    engine->frame(1.0 / 60.0);
    ASSERT_LT(eng::Time::time(), 1.0);
    EXPECT_LT(angleBetween(cam.currentRotation, cam.wantedRotation), 0.01f);

    // Takes the clock from about 0.5 to about 1.5 seconds, past the end of the snapping period.
    run(1.0);
    ASSERT_GT(eng::Time::time(), 1.0);
    // Later the same turn is damped: after one frame the view has moved only part of the way.
    body->setRotation(eng::quatFromEuler(Vec3(0, 180, 0)));
    engine->frame(1.0 / 60.0);
    const float behind = angleBetween(cam.currentRotation, cam.wantedRotation);
    // The car turned from 90 to 180 degrees, so the view starts 90 degrees behind. Staying above
    // 60 shows it did not snap, and falling below 89 shows it did move within that one frame.
    EXPECT_GT(behind, 60.0f);
    EXPECT_LT(behind, 89.0f);
    run(3.0);
    EXPECT_LT(angleBetween(cam.currentRotation, cam.wantedRotation), 1.0f);
    // Settled behind the car: the rig sits on the side opposite the car's nose.
    const Vec3 toRig = cam.transform().position() - carPos();
    // A negative dot product with the car's forward axis means behind the car; the bound asks for
    // more than 4 units along that axis.
    EXPECT_LT(glm::dot(toRig, car->transform().forward()), -4.0f);
    EXPECT_GT(toRig.y, 1.0f);
}

TEST_F(FollowCameraTest, ReversingTurnsTheViewRoundAndClearsTheOrbit) {
    Torvan_Camera_my& cam = followedCar();
    cam.useOrbitInTPSCameraMode = true;
    run(1.0);
    cam.OnDrag(eng::Vec2(40, 20));
    // Both offsets must be non-zero before the reversal, otherwise the zero checks after it would
    // pass without anything having been cleared.
    ASSERT_NE(cam.orbitX, 0.0f);
    ASSERT_NE(cam.orbitY, 0.0f);

    // The driving direction is set by hand, so the test need not wait for the car to change it by
    // itself.
    car->direction = -1;
    car->brakeInput = 1.0f; // the reverse pedal while reversing
    engine->frame(1.0 / 60.0);
    EXPECT_EQ(cam.direction, -1);
    EXPECT_EQ(cam.orbitX, 0.0f);
    EXPECT_EQ(cam.orbitY, 0.0f);

    run(3.0);
    EXPECT_LT(car->forwardSpeed(), -5.0f) << "the car should be reversing";
    // A half turn about the up axis, applied after the car's own rotation, gives the view that
    // looks out over the tail.
    const Quat turned = car->transform().rotation() * glm::angleAxis(glm::pi<float>(), eng::kUp);
    EXPECT_LT(angleBetween(cam.currentRotation, turned), 3.0f);
    // The view now looks along the way the car travels: the rig is on the nose side.
    const Vec3 toRig = cam.transform().position() - carPos();
    EXPECT_GT(glm::dot(toRig, car->transform().forward()), 3.0f);
}

TEST_F(FollowCameraTest, LookBackKeyTurnsTheChaseView) {
    Torvan_Camera_my& cam = followedCar();
    // Only while the view snaps is a single frame enough to reach the turned view and another to
    // come back; with damping both checks would catch it part of the way.
    ASSERT_LT(eng::Time::time(), 0.9); // still in the snapping second
    eng::Input::setKey("B", true);
    engine->frame(1.0 / 60.0);
    const Quat back = car->transform().rotation() * glm::angleAxis(glm::pi<float>(), eng::kUp);
    EXPECT_LT(angleBetween(cam.currentRotation, back), 1.0f);
    // Key state is static and outlasts the frame, so the key has to be released explicitly before
    // the view can return.
    eng::Input::setKey("B", false);
    engine->frame(1.0 / 60.0);
    EXPECT_LT(angleBetween(cam.currentRotation, car->transform().rotation()), 1.0f);
}

TEST_F(FollowCameraTest, FieldOfViewAtRestSettlesAtMinimumPlusFive) {
    Torvan_Camera_my& cam = followedCar();
    cam.TPSMinimumFOV = 44.0f;
    run(3.0);
    EXPECT_NEAR(cam.thisCam->fieldOfView, 44.0f + 5.0f, 0.1f);

    // Driving widens it with speed towards the maximum.
    car->throttleInput = 1.0f;
    run(4.0);
    // Makes sure the car has really picked up speed, since near standstill the formula below gives
    // almost the resting value and would prove little.
    ASSERT_GT(cam.playerSpeed, 40.0f);
    // The target rises linearly from the minimum with speed over 150, plus the constant 5. With a
    // maximum of 60, a speed of 75 would give 44 + 16 * 0.5 + 5 = 57.
    const float expected = 44.0f + (cam.TPSMaximumFOV - 44.0f) * (cam.playerSpeed / 150.0f) + 5.0f;
    EXPECT_NEAR(cam.targetFieldOfView, expected, 0.5f);
    // The lens itself is held only to a loose bound, above 51, because it eases towards the target
    // instead of matching it at once.
    EXPECT_GT(cam.thisCam->fieldOfView, 44.0f + 5.0f + 2.0f);
}

TEST_F(FollowCameraTest, TiltLeansIntoSidewaysVelocity) {
    Torvan_Camera_my& cam = followedCar();
    run(1.0);
    // Slide the car to its right at 20 m/s: the tilt follows -x with the multiplier.
    car->rigid()->setVelocity(car->transform().right() * 20.0f);
    engine->frame(1.0 / 60.0);
    // The sideways speed is read back from the camera instead of being taken as 20, as the tyres
    // may have slowed the slide during the frame.
    const float vx = cam.playerVelocity.x;
    ASSERT_GT(vx, 10.0f);
    // At vx = 20 this is -0.4 times the maximum tilt times the multiplier, so a slide to the right
    // gives a negative angle.
    const float expected = cam.TPSTiltMaximum * -1.0f * (vx / 50.0f) * cam.TPSTiltMultiplier;
    EXPECT_NEAR(cam.TPSTiltAngle, expected, 0.05f);
    EXPECT_LT(cam.TPSTiltAngle, 0.0f);
}

// ---- Collision kick ---------------------------------------------------------------------------------

struct KickCase {
    // Becomes the suffix of the generated test name, so it must be unique in the table and hold
    // only characters that GoogleTest accepts in names.
    const char* name;
    CameraMode mode;
    bool rendering;
    // The expected outcome: whether the impact starts the wobble.
    bool kicks;
};

// GoogleTest finds this overload through the namespace of the type and prints the case name in
// place of the raw bytes of the struct.
void PrintTo(const KickCase& k, std::ostream* os) { *os << k.name; }

class FollowCameraKickTest : public FollowCameraTest, public ::testing::WithParamInterface<KickCase> {};

TEST_P(FollowCameraKickTest, HardHitKicksOnlyTheVisibleChaseView) {
    const KickCase& k = GetParam();
    Torvan_Camera_my& cam = followedCar();
    // Occlusion is off so that the wall can influence the view only through the impact, not by
    // pulling the rig in.
    cam.useOcclusion = false;
    box("Wall", Vec3(0, 1.5f, 14), Vec3(20, 3, 1));
    run(1.5);
    // The resting field of view is taken in the chase view, after settling and before the mode and
    // visibility of the case are applied.
    const float restFov = cam.thisCam->fieldOfView;
    cam.ChangeCamera(k.mode);
    cam.ToggleCamera(k.rendering);
    // One frame lets the new mode and visibility take effect before the car gets moving.
    engine->frame(1.0 / 60.0);

    // Drive into the wall at about 50 km/h.
    car->rigid()->setVelocity(car->transform().forward() * 14.0f);
    car->throttleInput = 1.0f;
    // Stops at the first frame with a non-zero wobble phase, or gives up after 2 seconds. The
    // wall's near face is at z 13.5, which 14 m/s covers in about a second, so a case that expects
    // no kick still gets its impact.
    const bool hit = runUntil([&] { return cam.index > 0.0f; }, 2.0);
    EXPECT_EQ(hit, k.kicks);
    if (!k.kicks) {
        EXPECT_EQ(cam.index, 0.0f);
        EXPECT_EQ(cam.collisionVector, Vec3(0.0f));
        return;
    }
    // The wobble phase decays at 5 per second from where the hit put it.
    const float first = cam.index;
    EXPECT_GT(first, 1.0f);
    EXPECT_LE(first, 10.0f);
    EXPECT_NE(cam.collisionVector, Vec3(0.0f));
    const double t0 = eng::Time::time();
    car->throttleInput = 0.0f;
    run(0.1);
    const float elapsed = static_cast<float>(eng::Time::time() - t0);
    // The elapsed time comes from the clock instead of assuming exactly 0.1 seconds. A phase of 8
    // should be about 7.5 after 0.1 seconds, and the maximum keeps the expectation from going
    // below zero.
    EXPECT_NEAR(cam.index, std::max(0.0f, first - elapsed * 5.0f), 0.3f);
    // The wobble swings the field of view well below where it rests.
    float lowest = cam.thisCam->fieldOfView;
    // The phase starts at 10 at most and loses 5 per second, so it runs out within 2 seconds; the
    // 3 second limit only keeps a phase that never ends from hanging the test.
    while (cam.index > 0.0f && eng::Time::time() < t0 + 3.0) {
        engine->frame(1.0 / 60.0);
        lowest = std::min(lowest, cam.thisCam->fieldOfView);
    }
    EXPECT_EQ(cam.index, 0.0f);
    EXPECT_LT(lowest, restFov - 3.0f) << "the field of view dips after the hit";
}

// Only the visible chase view kicks. The hood and top cases vary the mode, the last one keeps the
// chase mode but hides the camera, so each condition is tested by itself.
INSTANTIATE_TEST_SUITE_P(Modes, FollowCameraKickTest,
                         ::testing::Values(KickCase{"Chase", CameraMode::TPS, true, true},
                                           KickCase{"Hood", CameraMode::FPS, true, false},
                                           KickCase{"Top", CameraMode::TOP, true, false},
                                           KickCase{"Hidden", CameraMode::TPS, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FollowCameraTest, GlancingOrSlowHitsLeaveTheViewAlone) {
    Torvan_Camera_my& cam = followedCar();
    run(1.0);
    // The collision is built by hand and passed straight to the handler, without physics. The same
    // object is altered between calls, and since the phase must stay at zero, each call starts
    // from an unkicked view.
    eng::Collision c;
    eng::ContactPoint p;
    // The normal faces back along -z, against a velocity along +z, as for a car that meets a wall
    // head on.
    p.normal = Vec3(0, 0, -1);
    c.contacts.push_back(p);
    // Slow: 3 m/s into the wall.
    c.relativeVelocity = Vec3(0, 0, 3);
    cam.Collision(c);
    EXPECT_EQ(cam.index, 0.0f);
    // Fast but along the wall: no component along the normal.
    c.relativeVelocity = Vec3(20, 0, 0);
    cam.Collision(c);
    EXPECT_EQ(cam.index, 0.0f);
    // A landing: the velocity along the rig's up axis is removed first.
    c.contacts[0].normal = Vec3(0, 1, 0);
    c.relativeVelocity = Vec3(0, 20, 0);
    cam.Collision(c);
    EXPECT_EQ(cam.index, 0.0f);
    // No contact points: nothing to read.
    c.contacts.clear();
    c.relativeVelocity = Vec3(0, 0, 30);
    cam.Collision(c);
    EXPECT_EQ(cam.index, 0.0f);
}

// ---- Mode cycle -------------------------------------------------------------------------------------

struct CycleCase {
    const char* name;
    // Permissions, copied to the camera's mode flags before the target is set.
    bool hood, wheel, fixed, cinematic, top;
    // What the scene offers: a roadside camera, a cinematic camera, and whether the car keeps its
    // hood and wheel mounts. A mode needs both its permission and its camera to be visited.
    bool addFixed, addCinematic, keepMounts;
    // The mode expected after each change request, in order. The starting chase mode is not
    // listed, and the length sets how many requests are made.
    std::vector<CameraMode> expected;
};

void PrintTo(const CycleCase& k, std::ostream* os) { *os << k.name; }

class FollowCameraCycleTest : public FollowCameraTest, public ::testing::WithParamInterface<CycleCase> {};

TEST_P(FollowCameraCycleTest, CycleVisitsOnlyPermittedModes) {
    const CycleCase& k = GetParam();
    // The scene cameras must exist before the target is set, because that is when the follow
    // camera picks them up.
    if (k.addFixed) scene().createObject("RoadsidePost").addComponent<eng::VehicleFixedCamera>();
    if (k.addCinematic) scene().createObject("Cinematic").addComponent<eng::VehicleCinematicCamera>();
    car = &spawnCar();
    if (!k.keepMounts) {
        for (auto* m : car->gameObject().getComponentsInChildren<eng::VehicleCameraMount>(true))
            scene().destroy(m->gameObject());
        // A frame passes between destroying the mounts and setting the target, so that the removed
        // mounts are gone when the camera looks for them.
        engine->frame(1.0 / 60.0);
    }
    Torvan_Camera_my& cam = makeRig();
    cam.useHoodCameraMode = k.hood;
    cam.useWheelCameraMode = k.wheel;
    cam.useFixedCameraMode = k.fixed;
    cam.useCinematicCameraMode = k.cinematic;
    cam.useTopCameraMode = k.top;
    cam.SetTarget(car->gameObject());
    EXPECT_EQ(static_cast<bool>(cam.hoodCam), k.keepMounts);
    std::vector<CameraMode> seen;
    for (std::size_t i = 0; i < k.expected.size(); ++i) {
        // No frame is needed here, as the request changes the mode field at once; modes that are
        // not available are skipped within the same call.
        cam.ChangeCamera();
        seen.push_back(cam.cameraMode);
        EXPECT_GE(cam.cameraSwitchCount, 0);
        // There are six modes, so the counter has to wrap and stay within 0 to 5.
        EXPECT_LT(cam.cameraSwitchCount, 6);
    }
    EXPECT_EQ(seen, k.expected);
}

using M = CameraMode;
// With the default permissions the third request passes over the fixed, cinematic and top modes
// and lands on the chase view again. A fixed mode that is permitted but has no post in the scene
// behaves as if it were switched off. Eight requests with no optional mode go past a full round of
// six, so the counter's wrap is covered too.
INSTANTIATE_TEST_SUITE_P(
    Permissions, FollowCameraCycleTest,
    ::testing::Values(
        CycleCase{"NoOptionalMode", false, false, false, false, false, false, false, true,
                  {M::TPS, M::TPS, M::TPS, M::TPS, M::TPS, M::TPS, M::TPS, M::TPS}},
        CycleCase{"Defaults", true, true, false, false, false, false, false, true,
                  {M::FPS, M::WHEEL, M::TPS, M::FPS, M::WHEEL, M::TPS}},
        CycleCase{"MountsMissing", true, true, false, false, false, false, false, false, {M::TPS, M::TPS, M::TPS}},
        CycleCase{"FixedWithoutPost", false, false, true, false, false, false, false, true, {M::TPS, M::TPS}},
        CycleCase{"EverythingAvailable", true, true, true, true, true, true, true, true,
                  {M::FPS, M::WHEEL, M::FIXED, M::CINEMATIC, M::TOP, M::TPS, M::FPS}},
        CycleCase{"TopOnly", false, false, false, false, true, false, false, true, {M::TOP, M::TPS, M::TOP}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FollowCameraTest, ModeChangeResetsTheRigOnTheNextLatePass) {
    Torvan_Camera_my& cam = followedCar();
    ASSERT_TRUE(cam.hoodCam);
    // Changes the mode field immediately but leaves the rig unparented; the frame that follows
    // attaches it to the hood mount and sets the field of view.
    cam.ChangeCamera();
    ASSERT_EQ(cam.cameraMode, CameraMode::FPS);
    EXPECT_EQ(cam.transform().parent(), nullptr) << "nothing moves before the late pass";
    engine->frame(1.0 / 60.0);
    EXPECT_EQ(cam.transform().parent(), &cam.hoodCam->transform());
    EXPECT_EQ(cam.targetFieldOfView, cam.hoodCameraFOV);
    EXPECT_TRUE(cam.hoodCam->steady());
    EXPECT_NEAR(glm::distance(cam.transform().position(), cam.hoodCam->transform().position()), 0.0f, 1e-4f);

    cam.ChangeCamera();
    engine->frame(1.0 / 60.0);
    EXPECT_EQ(cam.cameraMode, CameraMode::WHEEL);
    EXPECT_EQ(cam.transform().parent(), &cam.wheelCam->transform());

    cam.ChangeCamera();
    engine->frame(1.0 / 60.0);
    EXPECT_EQ(cam.cameraMode, CameraMode::TPS);
    // Going back to the chase view must detach the rig from the wheel mount, otherwise it would
    // keep moving with the car's body.
    EXPECT_EQ(cam.transform().parent(), nullptr);
    EXPECT_EQ(cam.orbitX, 0.0f);
}

TEST_F(FollowCameraTest, CameraChangeKeyAndAutoChangeAdvanceTheCycle) {
    Torvan_Camera_my& cam = followedCar();
    // The key is chosen in the shared settings before it is pressed, so the camera must read the
    // binding while running.
    eng::VehicleSettings::instance().changeCameraKey = "V";
    eng::Input::setKey("V", true);
    engine->frame(1.0 / 60.0);
    EXPECT_EQ(cam.cameraMode, CameraMode::FPS);
    engine->frame(1.0 / 60.0); // held, not pressed again
    EXPECT_EQ(cam.cameraMode, CameraMode::FPS);
    eng::Input::setKey("V", false);

    cam.useAutoChangeCamera = true;
    // Starts the automatic interval from a known point. No change after 9.5 seconds and one after
    // 10.5 puts the interval between the two.
    cam.autoChangeCameraTimer = 0.0f;
    run(9.5);
    EXPECT_EQ(cam.cameraMode, CameraMode::FPS);
    run(1.0);
    EXPECT_EQ(cam.cameraMode, CameraMode::WHEEL);
}

TEST_F(FollowCameraTest, FixedAndCinematicModesUseTheSceneCameras) {
    // Both scene cameras are created before the helper sets the target, which is when their
    // references are taken.
    auto& post = *scene().createObject("RoadsidePost").addComponent<eng::VehicleFixedCamera>();
    post.transform().setPosition(Vec3(15, 3, 20));
    auto& cine = *scene().createObject("Cinematic").addComponent<eng::VehicleCinematicCamera>();
    Torvan_Camera_my& cam = followedCar();
    ASSERT_EQ(cam.fixedCam.get(), &post);
    ASSERT_EQ(cam.cinematicCam.get(), &cine);

    cam.ChangeCamera(CameraMode::FIXED);
    engine->frame(1.0 / 60.0);
    EXPECT_TRUE(post.canTrackNow);
    EXPECT_EQ(cam.transform().parent(), &post.transform());
    // The first frame attached the rig to the post; this one gives the post time to aim with the
    // rig already on it.
    engine->frame(1.0 / 60.0);
    // The post turns to watch the car, so the rig looks at it.
    const Vec3 toCar = glm::normalize(carPos() - cam.transform().position());
    EXPECT_GT(glm::dot(cam.transform().forward(), toCar), 0.99f);
    // Left far behind, the post jumps ahead of the car, and the rig with it.
    car->rigid()->setPosition(carPos() + Vec3(0, 0, 120));
    engine->frame(1.0 / 60.0);
    EXPECT_LT(glm::distance(post.transform().position(), carPos()), post.maxDistance);
    EXPECT_GT(glm::dot(post.transform().position() - carPos(), car->transform().forward()), 0.0f);
    // Exact equality holds because the rig sits on the post as its child without an offset of its
    // own.
    EXPECT_EQ(cam.transform().position(), post.transform().position());

    cam.ChangeCamera(CameraMode::CINEMATIC);
    engine->frame(1.0 / 60.0);
    // Leaving the fixed mode must also switch off the post's tracking.
    EXPECT_FALSE(post.canTrackNow);
    EXPECT_EQ(cam.transform().parent(), &cine.pivot->transform());
    run(0.5);
    EXPECT_EQ(cam.targetFieldOfView, cine.targetFOV);
    // The rig sits back by the distance and up by the height, so its range is the hypotenuse: 6
    // back and 2 up would give about 6.32.
    EXPECT_NEAR(glm::distance(cam.transform().position(), carPos()),
                std::sqrt(cine.distance * cine.distance + cine.height * cine.height), 0.5f);
}

// ---- Orbit ------------------------------------------------------------------------------------------

TEST_F(FollowCameraTest, OrbitRecentresTwoSecondsAfterADragOnlyWhileMoving) {
    Torvan_Camera_my& cam = followedCar();
    cam.useOrbitInTPSCameraMode = true;
    run(1.0);
    cam.OnDrag(40.0f, 10.0f);
    // The drag is scaled by 7.5 and 0.02, so 40 becomes a yaw of 6; the pitch uses 5 and a
    // negative sign, so 10 becomes -1.
    EXPECT_FLOAT_EQ(cam.orbitX, 40.0f * 7.5f * 0.02f);
    EXPECT_FLOAT_EQ(cam.orbitY, 10.0f * 5.0f * -0.02f);
    // At rest the offset stays however long one waits.
    run(3.0);
    EXPECT_FLOAT_EQ(cam.orbitX, 6.0f);
    // The orbit swings the chase view round.
    const Quat unorbited = car->transform().rotation();
    EXPECT_GT(angleBetween(cam.currentRotation, unorbited), 4.0f);

    car->throttleInput = 0.6f;
    // Recentring needs a moving car, so the waiting time is not measured until the speed is above
    // 10.
    ASSERT_TRUE(runUntil([&] { return cam.playerSpeed > 10.0f; }, 5.0));
    // A drag of zero leaves the offsets as they are but restarts the wait. The check after 1.7
    // seconds is still inside it, the one after 2.2 is past it.
    cam.OnDrag(0.0f, 0.0f); // the last drag: the two seconds count from here
    run(1.7);
    EXPECT_FLOAT_EQ(cam.orbitX, 6.0f);
    run(0.5);
    EXPECT_EQ(cam.orbitX, 0.0f);
    EXPECT_EQ(cam.orbitY, 0.0f);

    // A drag that leaves the yaw within 1 degree is never recentred.
    cam.OnDrag(5.0f, 10.0f);
    // A drag of 5 gives 5 * 7.5 * 0.02 = 0.75, inside the 1 degree band, so the pitch of -1 has to
    // survive the 3 seconds of driving that follow.
    ASSERT_LE(std::abs(cam.orbitX), 1.0f);
    run(3.0);
    EXPECT_EQ(cam.orbitY, -1.0f);
}

// ---- Top view ---------------------------------------------------------------------------------------

TEST_F(FollowCameraTest, TopViewFollowsFromHighAboveAndHoldsStillWhilePaused) {
    Torvan_Camera_my& cam = followedCar();
    cam.useTopCameraMode = true;
    cam.ChangeCamera(CameraMode::TOP);
    engine->frame(1.0 / 60.0);
    car->throttleInput = 1.0f;
    run(3.0);
    // The height of the view comes from the pivot, pushed back along its own axis, while the rig
    // itself stays near the car.
    EXPECT_EQ(cam.pivot->transform().localPosition(), Vec3(0, 0, -cam.topCameraDistance));
    EXPECT_GT(cam.distanceOffset, 0.0f);
    // The rig rides near the car, pitched 45 degrees down over it.
    const Vec3 d = cam.transform().position() - carPos();
    EXPECT_LT(std::hypot(d.x, d.z), cam.maximumZDistanceOffset + 5.0f);
    // The remainder keeps the expected pitch in the 0 to 360 range of Euler angles: a car pitched
    // at 359 gives 404, which becomes 44.
    EXPECT_NEAR(cam.transform().eulerAngles().x, std::fmod(car->transform().eulerAngles().x + 45.0f, 360.0f), 2.0f);

    eng::Time::setTimeScale(0.0f);
    // The position is read once time has stopped, then the car is moved about 42 units away; any
    // following during the pause would show up as a difference.
    const Vec3 held = cam.transform().position();
    car->rigid()->setPosition(carPos() + Vec3(30, 0, 30));
    run(0.5);
    EXPECT_EQ(cam.transform().position(), held);
    // The time scale is global, so it is put back to let the clock run again.
    eng::Time::setTimeScale(1.0f);
}

TEST_F(FollowCameraTest, SmoothApproachKeepsTheRigOnDegenerateInput) {
    Torvan_Camera_my& cam = followedCar();
    const Vec3 here = cam.transform().position();
    const Vec3 a(1, 2, 3), b(2, 2, 3), c(4, 2, 3);
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        Vec3 past, pastTarget, target;
        float delta;
    };
    // Each row spoils one input: a step that is not a number, infinite or zero, then a zero vector
    // in each position in turn, then an infinite start. Instead of passing such a value on to the
    // transform, the method returns the rig's present position.
    const Case cases[] = {
        {a, b, c, std::nanf("")}, {a, b, c, inf}, {a, b, c, -inf}, {a, b, c, 0.0f},
        {Vec3(0), b, c, 1.0f},    {a, Vec3(0), c, 1.0f}, {a, b, Vec3(0), 1.0f},
        {Vec3(inf), b, c, 1.0f},  // a result that is not finite
    };
    for (const Case& k : cases) EXPECT_EQ(cam.SmoothApproach(k.past, k.pastTarget, k.target, k.delta), here);

    // With a target at rest a sound step lands on the way from where the rig was to the target.
    const Vec3 step = cam.SmoothApproach(a, c, c, 5.0f);
    EXPECT_NE(step, here);
    EXPECT_GT(step.x, a.x);
    EXPECT_LT(step.x, c.x);
    EXPECT_FLOAT_EQ(step.y, 2.0f);
    EXPECT_FLOAT_EQ(step.z, 3.0f);

    eng::Time::setTimeScale(0.0f);
    // Even with a valid step of 5 passed in, the method keeps the rig in place while time is
    // stopped.
    EXPECT_EQ(cam.SmoothApproach(a, b, c, 5.0f), here);
    eng::Time::setTimeScale(1.0f);
}

// ---- Occlusion ------------------------------------------------------------------------------------

struct WallCase {
    const char* name;
    // The layer the wall is put on, to be compared with the bits of the mask below.
    int layer;
    // One bit per layer: ~0 includes every layer, while ~(1 << 5) leaves out layer 5 alone.
    int mask;
    bool trigger;
    bool occludes;
};

void PrintTo(const WallCase& k, std::ostream* os) { *os << k.name; }

class FollowCameraOcclusionTest : public FollowCameraTest, public ::testing::WithParamInterface<WallCase> {};

TEST_P(FollowCameraOcclusionTest, WallBehindTheCarPullsTheChaseViewInFrontOfIt) {
    const WallCase& k = GetParam();
    Torvan_Camera_my& cam = followedCar();
    cam.occlusionLayerMask = k.mask;
    run(1.0);
    // The unobstructed distance, measured before the wall exists, serves as the reference for both
    // outcomes.
    const float free = glm::distance(cam.transform().position(), carPos());
    auto& wall = scene().createObject("Wall");
    wall.setLayer(k.layer);
    // With a depth of 0.4 the wall reaches from z -3.7 to -3.3, and the latter is the face towards
    // the car.
    wall.transform().setPosition(Vec3(0, 2, -3.5f));
    auto* b = wall.addComponent<eng::BoxCollider>();
    b->setSize(Vec3(10, 4, 0.4f));
    b->setIsTrigger(k.trigger);
    run(0.2);
    const Vec3 rig = cam.transform().position();
    if (k.occludes) {
        // Brought in on the car's side of the wall, the arm's sphere clear of its face.
        EXPECT_GT(rig.z, -3.3f + Torvan_Camera_my::kArmRadius * 0.9f);
        EXPECT_LT(rig.z, -3.3f + Torvan_Camera_my::kArmRadius * 2.0f);
        EXPECT_LT(glm::distance(rig, carPos()), free - 1.0f);
    } else {
        EXPECT_NEAR(glm::distance(rig, carPos()), free, 0.05f);
    }
}

INSTANTIATE_TEST_SUITE_P(Walls, FollowCameraOcclusionTest,
                         ::testing::Values(WallCase{"Solid", 0, ~0, false, true},
                                           WallCase{"Trigger", 0, ~0, true, false},
                                           WallCase{"LayerLeftOut", 5, ~(1 << 5), false, false},
                                           WallCase{"VehicleLayerInMask", 8, ~0, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FollowCameraTest, HiddenCarDropsTheWheelViewBackToTheChase) {
    Torvan_Camera_my& cam = followedCar();
    cam.ChangeCamera(CameraMode::WHEEL);
    engine->frame(1.0 / 60.0);
    ASSERT_EQ(cam.transform().parent(), &cam.wheelCam->transform());
    // A thin post on the line from the car's origin to the mount, just outside the body; as a
    // trigger it changes nothing.
    const Vec3 mount = cam.transform().position();
    // Sits 93 percent of the way from the car's origin to the mount, so it blocks that line just
    // short of the camera.
    const Vec3 spot = carPos() + (mount - carPos()) * 0.93f;
    box("Mist", spot, Vec3(0.06f, 0.25f, 0.25f), true);
    run(0.2);
    EXPECT_EQ(cam.cameraMode, CameraMode::WHEEL);
    // Same place and size as the trigger before it, so only being solid can account for the drop
    // to the chase view.
    box("Post", spot, Vec3(0.06f, 0.25f, 0.25f));
    run(0.2);
    EXPECT_EQ(cam.cameraMode, CameraMode::TPS);
    EXPECT_EQ(cam.transform().parent(), nullptr);
}

// ---- Target and events ------------------------------------------------------------------------------

TEST_F(FollowCameraTest, TargetTakesTheCarsFramingMountsAndSceneCameras) {
    car = &spawnCar();
    auto* config = car->gameObject().getComponent<eng::VehicleCameraConfig>();
    ASSERT_NE(config, nullptr);
    // The framing is changed before the target is set, because the camera takes these values over
    // in that call.
    config->distance = 8.5f;
    config->height = 3.25f;
    Torvan_Camera_my& cam = makeRig();
    run(0.2);
    EXPECT_FALSE(cam.playerCar) << "without a target the camera waits";
    EXPECT_EQ(cam.transform().position(), Vec3(0, 3, -10)) << "and stays where it was put";

    cam.SetTarget(car->gameObject());
    // No frame runs between setting the target and these checks, so the references, framing and
    // field of view must all be in place when the call returns.
    EXPECT_EQ(cam.playerCar.get(), car);
    EXPECT_EQ(cam.playerRigid.get(), car->rigid());
    EXPECT_EQ(cam.TPSDistance, 8.5f);
    EXPECT_EQ(cam.TPSHeight, 3.25f);
    ASSERT_TRUE(cam.hoodCam);
    ASSERT_TRUE(cam.wheelCam);
    EXPECT_EQ(cam.hoodCam->kind, eng::VehicleCameraMount::Kind::Hood);
    EXPECT_EQ(cam.wheelCam->kind, eng::VehicleCameraMount::Kind::Wheel);
    EXPECT_EQ(cam.targetFieldOfView, cam.TPSMaximumFOV);
    run(1.0);
    // The expected range is the length of height and distance together: the root of 3.25² + 8.5²
    // is about 9.1.
    EXPECT_NEAR(glm::distance(cam.transform().position(), carPos()), glm::length(Vec3(0, 3.25f, 8.5f)), 0.6f);

    cam.ChangeCamera(CameraMode::FPS);
    engine->frame(1.0 / 60.0);
    ASSERT_NE(cam.transform().parent(), nullptr);
    // Unlike a mode change, this detaches the rig within the call itself, so the car can drive off
    // without taking the camera along.
    cam.RemoveTarget();
    EXPECT_EQ(cam.transform().parent(), nullptr);
    EXPECT_FALSE(cam.playerCar);
    EXPECT_FALSE(cam.playerRigid);
    const Vec3 left = cam.transform().position();
    car->rigid()->setPosition(carPos() + Vec3(0, 0, 20));
    run(0.5);
    EXPECT_EQ(cam.transform().position(), left);
}

TEST_F(FollowCameraTest, SpawnEventAndCameraToggle) {
    std::vector<eng::GameObject*> spawned;
    // The subscription comes before the rig is built, so the event raised on its creation is
    // caught.
    const int id = Torvan_Camera_my::OnKestroCameraSpawned.subscribe([&](eng::GameObject& g) { spawned.push_back(&g); });
    Torvan_Camera_my& cam = followedCar();
    ASSERT_EQ(spawned.size(), 1u);
    EXPECT_EQ(spawned[0], &cam.gameObject());
    cam.gameObject().setActive(false);
    // Reactivating the whole object raises the event a second time.
    cam.gameObject().setActive(true);
    EXPECT_EQ(spawned.size(), 2u);
    // The handler holds a reference to a local list, so it must not outlive the test; once it is
    // gone, switching the component off and on leaves the count at 2.
    Torvan_Camera_my::OnKestroCameraSpawned.unsubscribe(id);
    cam.setEnabled(false);
    cam.setEnabled(true);
    EXPECT_EQ(spawned.size(), 2u);

    cam.ToggleCamera(false);
    engine->frame(1.0 / 60.0);
    EXPECT_FALSE(cam.thisCam->gameObject().activeSelf());
    // Hiding the view switches off only the Camera object. The rig stays active, so its component
    // keeps running and can switch the view on again.
    EXPECT_TRUE(cam.gameObject().activeSelf());
    cam.ToggleCamera(true);
    engine->frame(1.0 / 60.0);
    EXPECT_TRUE(cam.thisCam->gameObject().activeSelf());
}

TEST_F(FollowCameraTest, FirstCameraCreatedStaysTheInstance) {
    // The handle is static and may still refer to a rig from before, so it is emptied to let the
    // first rig built here claim it; the second must leave it alone.
    Torvan_Camera_my::instanc.reset();
    Torvan_Camera_my& first = makeRig();
    Torvan_Camera_my& second = makeRig();
    EXPECT_EQ(Torvan_Camera_my::instanc.get(), &first);
    EXPECT_NE(&first, &second);
}

} // namespace
