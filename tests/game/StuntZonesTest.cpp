// The track's stunt and boost zones in the real race scene: each zone is a trigger laid round the
// player's car on the start straight, so the physics reports the entry (and, when the zone is
// moved away, the exit) as it does on a track.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "camera/RaceCamera.h"
#include "platform/anim/Animation.h"
#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/core/Time.h"
#include "platform/core/Transform.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/vehicle/VehicleController.h"
#include "race/BuildLevel.h"
#include "camera/SmoothFollow.h"
#include "platform/anim/Animator.h"
#include "vehicle/AutoNitroSpeed.h"
#include "vehicle/LandPlayer.h"
#include "vehicle/CarExtensions.h"
#include "vehicle/CinematicStunt.h"
#include "vehicle/NitroCheck.h"
#include "vehicle/TorvanLoopStunt.h"
#include "vehicle/autoStunts.h"
#include "vehicle/carStunts.h"
#include "vehicle/performStunt.h"
#include "vehicle/setInAirDrag.h"
#include "game/support/RaceSceneFixture.h"

namespace {

using eng::Vec3;
// An exact binary fraction, so adding up frame times brings no rounding drift. Two frames last
// 0.031 s, longer than the usual 0.02 s physics step, so frames(2) is enough for an entry or exit
// to be reported.
constexpr double kFrame = 1.0 / 64.0;

// Each test starts with a loaded race and the player's car held still. A test lays zones round the
// car, steps a few frames and reads what changed on the car, the race controller and the race
// camera. Tests in which the car is driven release the body first.
class StuntZonesTest : public racetest::RaceSceneFixture {
protected:
    StuntZonesTest() : RaceSceneFixture(kFrame) {}

    void SetUp() override {
        RaceSceneFixture::SetUp();
        gm = &race(1, 0, 0);
        frames(2); // the race controller takes the registry's car
        // A fatal failure in SetUp keeps the test body from running, so the tests use gm, car and
        // body without checking them again.
        ASSERT_NE(gm->activeCar.get(), nullptr);
        car = gm->activeCar.get();
        body = car->rigid();
        ASSERT_NE(body, nullptr);
        body->setIsKinematic(true); // held on the start line: only the zones move it
    }
    void TearDown() override {
        // The flag is static and outlives the scene, so a test that ends in the middle of an
        // automatic section would pass it on to the next one.
        AutoNitroSpeed::isAutoNitro = false;
        RaceSceneFixture::TearDown();
    }

    // A trigger zone with component Z round the car (entered on the next physics step).
    template <class Z>
    Z& zone(const std::function<void(Z&)>& setUp = {}) {
        // The scene owns the zone; callers only hold a reference to its component. The box is
        // centred on the car and reaches 8 units to each side and 4 up and down, so the car is
        // well inside from the start.
        eng::GameObject& g = engine->scene().createObject(std::string("Zone_") + Z::staticType().name);
        g.transform().setPosition(car->transform().position());
        auto* box = g.addComponent<eng::BoxCollider>();
        box->setSize(Vec3(16.0f, 8.0f, 16.0f));
        box->setIsTrigger(true);
        Z& z = *g.addComponent<Z>();
        // Runs before the next frame, so the zone's fields are in place when the physics reports
        // the entry.
        if (setUp) setUp(z);
        return z;
    }
    // Moves a zone away from the car: the car leaves it on the next physics step.
    static void leave(eng::Component& z) { z.transform().setPosition(z.transform().position() + Vec3(0, 500, 0)); }

    // Borrowed from the running scene and set anew in SetUp; nothing here deletes them.
    GameManager* gm = nullptr;
    eng::VehicleController* car = nullptr;
    eng::Rigidbody* body = nullptr;
};

// ---- Stunt animation, orientation and camera zones ---------------------------------------------

TEST_F(StuntZonesTest, AStuntZonePlaysAClipFromItsListFreezesRotationAndFreesItHalfASecondLater) {
    ASSERT_NE(carStunts::instance.get(), nullptr) << "the player's car has no stunt player";
    eng::Animation* anim = carStunts::instance->carAnim.get();
    ASSERT_NE(anim, nullptr);
    const std::vector<std::string> clips{"FrontFlip", "BarrelRollLeft", "FlatSpin"};
    // The zone picks at random, so every clip has to exist, or the test would fail only on some
    // runs.
    for (const std::string& c : clips) ASSERT_NE(anim->state(c), nullptr) << c;

    auto& z = zone<performStunt>([&](performStunt& s) {
        s.purpose = performStunt::kStuntAnim;
        s.stuntAnim = clips;
        s.stuntAnimSpeed = 1.5f;
        s.selfDestroy = true;
    });
    // Cleared after the zone is laid but before any frame runs, so the entry itself must set it
    // again.
    gm->allowLandingJerk = false;
    frames(2);
    EXPECT_TRUE(body->freezeRotation());
    EXPECT_TRUE(gm->allowLandingJerk);
    // Gathers the names of all clips playing now, which lets the test check both that exactly one
    // plays and which one it is.
    const auto playing = [&] {
        std::set<std::string> on;
        for (const auto& s : anim->states())
            if (anim->isPlaying(s->name())) on.insert(s->name());
        return on;
    };
    ASSERT_EQ(playing().size(), 1u);
    const std::string first = *playing().begin();
    EXPECT_TRUE(std::find(clips.begin(), clips.end(), first) != clips.end()) << first;
    EXPECT_FLOAT_EQ(anim->state(first)->speed, 1.5f);
    ASSERT_NE(RaceCamera::instance.get(), nullptr);
    EXPECT_TRUE(RaceCamera::instance->canChangeAngle) << "a stunt reframes with the side angle by default";

    // The freeze lasts half a second from the entry. The two frames above plus 0.4 s come to about
    // 0.43 s, still inside it; the next 0.2 s lead to about 0.63 s, past its end.
    runFor(0.4);
    EXPECT_TRUE(body->freezeRotation()) << "released early";
    runFor(0.2);
    EXPECT_FALSE(body->freezeRotation());
    // Looks at the whole constraint set, so a position lock left behind would fail too.
    EXPECT_EQ(body->constraints(), eng::Rigidbody::None);
    EXPECT_FALSE(z.gameObject().activeSelf()) << "a self-destroying zone goes after its stunt";

    // The random pick covers the whole list and nothing outside it.
    std::set<std::string> seen;
    // The zone has only been switched off and its component still exists, so its handler can be
    // called directly from here on, without the physics.
    eng::Collider* carCollider = car->gameObject().getComponent<eng::BoxCollider>();
    ASSERT_NE(carCollider, nullptr);
    // With even, independent picks from three clips, the chance that 40 entries miss a given one
    // is (2/3)^40, about one in eleven million.
    for (int i = 0; i < 40; ++i) {
        z.onTriggerEnter(*carCollider);
        frames(1); // one entry per car and step
        for (const std::string& p : playing()) seen.insert(p);
    }
    EXPECT_EQ(seen, std::set<std::string>(clips.begin(), clips.end()));
}

TEST_F(StuntZonesTest, CameraAndOrientationZonesDoWhatTheirPurposeSays) {
    RaceCamera& cam = *RaceCamera::instance;
    // Distance and side angle both asked for: the distance wins.
    zone<performStunt>([](performStunt& s) {
        // The purpose is left at its default, which is the one that plays a stunt clip.
        s.stuntAnim = {"FrontFlip"};
        s.isStuntAnimWithDistance = true;
        s.isStuntAnimWithSideAngle = true;
    });
    frames(2);
    EXPECT_TRUE(cam.canChangeDistance);
    EXPECT_FALSE(cam.canChangeAngle);

    // A distance-only zone does not arm the landing shake; a side-angle zone does.
    runFor(1.5);
    // The first zone plays a stunt, which arms the landing shake, so the flag is cleared again
    // before the distance zone is entered. The first zone still surrounds the car, but its entry
    // has already been reported.
    gm->allowLandingJerk = false;
    zone<performStunt>([](performStunt& s) { s.purpose = performStunt::kCamDistance; });
    frames(2);
    EXPECT_TRUE(cam.canChangeDistance);
    EXPECT_FALSE(gm->allowLandingJerk);
    zone<performStunt>([](performStunt& s) {
        s.purpose = performStunt::kCamSideAngle;
        s.camSideAngle = -25.0f;
    });
    frames(2);
    EXPECT_TRUE(cam.canChangeAngle);
    EXPECT_FLOAT_EQ(cam.camRotation, -25.0f);
    // The flag was still false after the distance zone, so only the side-angle zone can have armed
    // it.
    EXPECT_TRUE(gm->allowLandingJerk);

    zone<performStunt>([](performStunt& s) {
        s.purpose = performStunt::kOrientation;
        s.setPlayerRotation = Vec3(-10.0f, 35.0f, 0.0f);
    });
    frames(2);
    auto* ext = car->gameObject().getComponent<CarExtensions>();
    ASSERT_NE(ext, nullptr);
    // After two frames the turn may still be under way or already be finished, so either flag will
    // do; the target is checked on its own below.
    EXPECT_TRUE(ext->setCarOrientation || ext->isRotationSetteled);
    EXPECT_EQ(ext->targetedRotation, Vec3(-10.0f, 35.0f, 0.0f));
}

// ---- Cinematic tour -------------------------------------------------------------------------------

TEST_F(StuntZonesTest, TheCinematicTourSlowsTimeVisitsItsStationsAndRestoresEverything) {
    eng::GameObject& camObj = engine->scene().createObject("TourCam");
    // Starts switched off, as the race camera and the controls start switched on, so each check
    // below sees a change made by the tour.
    camObj.setActive(false);
    std::vector<eng::Ref<eng::GameObject>> stations;
    for (int i = 0; i < 3; ++i) {
        eng::GameObject& s = engine->scene().createObject("Station" + std::to_string(i));
        // The stations stand at x 0, 10 and 20, so the camera's position alone tells which one it
        // is at.
        s.transform().setPosition(Vec3(10.0f * static_cast<float>(i), 40.0f, 5.0f));
        stations.emplace_back(&s);
    }
    eng::GameObject* raceCam = gm->torvan_Camera.get();
    ASSERT_NE(raceCam, nullptr);
    raceCam->setActive(true);
    gm->controlsPanel->setActive(true);
    auto& tour = zone<CinematicStunt>([&](CinematicStunt& c) {
        c.cinematicCam = &camObj;
        c.camPos = stations;
        // Stays count in game time, one for each station. At a scale of 0.02 the first two take
        // 2.5 real seconds each and the last one 5.
        c.camStay = {0.05f, 0.05f, 0.1f};
    });
    const double realStart = eng::Time::realtimeSinceStartup();
    frames(3);
    EXPECT_FLOAT_EQ(eng::Time::timeScale(), 0.02f);
    // The physics step shrinks along with the time scale: 0.004 s of game time at 0.02 is one step
    // every 0.2 real seconds, where the usual 0.02 s would give one a second.
    EXPECT_FLOAT_EQ(eng::Time::fixedDeltaTime(), 0.004f);
    EXPECT_FALSE(gm->controlsPanel->activeSelf());
    EXPECT_FALSE(raceCam->activeSelf());
    EXPECT_TRUE(camObj.activeSelf());
    EXPECT_TRUE(body->freezeRotation());
    EXPECT_EQ(camObj.transform().position(), stations[0]->transform().position());

    // The limit of 64 * 30 frames is 30 real seconds, three times the expected length, so a tour
    // that never restores the time scale fails the checks below instead of hanging the test.
    int frame = 0;
    while (eng::Time::timeScale() != 1.0f && frame++ < 64 * 30) engine->frame(kFrame);
    const double realSeconds = eng::Time::realtimeSinceStartup() - realStart;
    EXPECT_NEAR(realSeconds, 10.0, 0.3) << "0.2 s of game time at a scale of 0.02";
    // The counter ends one past the last index while the camera stays at the last station, index
    // 2.
    EXPECT_EQ(tour.posCounter, 3);
    EXPECT_EQ(camObj.transform().position(), stations[2]->transform().position());
    EXPECT_FLOAT_EQ(eng::Time::timeScale(), 1.0f);
    EXPECT_FLOAT_EQ(eng::Time::fixedDeltaTime(), 0.02f);
    EXPECT_TRUE(gm->controlsPanel->activeSelf());
    EXPECT_TRUE(raceCam->activeSelf());
    EXPECT_FALSE(camObj.activeSelf());
    EXPECT_FALSE(body->freezeRotation());
}

// ---- Automatic driving ------------------------------------------------------------------------------

TEST_F(StuntZonesTest, AnAutomaticNitroSectionDrivesTheCarUntilItsEndZoneOrAFall) {
    // SetUp holds the car kinematic; here it has to be free to be driven.
    body->setIsKinematic(false);
    gm->controlsPanel->setActive(true);
    auto& start = zone<AutoNitroSpeed>();
    frames(3);
    ASSERT_EQ(AutoNitroSpeed::instance.get(), &start);
    EXPECT_TRUE(AutoNitroSpeed::isAutoNitro);
    EXPECT_FLOAT_EQ(car->throttleInput, 1.0f);
    EXPECT_TRUE(car->nitroEngaged());
    EXPECT_EQ(car->currentGear, 4);
    EXPECT_FALSE(car->canControl);
    EXPECT_TRUE(car->externalController);
    EXPECT_FALSE(gm->controlsPanel->activeSelf());
    EXPECT_TRUE(RaceCamera::instance->isAutoNitro);

    // The end zone hands the car back.
    auto& end = zone<AutoNitroSpeed>([](AutoNitroSpeed& a) { a.purpose = AutoNitroSpeed::kEndZone; });
    // The start zone still surrounds the car at this point, so the checks also show that staying
    // inside it does not begin the section again.
    frames(2);
    EXPECT_FALSE(AutoNitroSpeed::isAutoNitro);
    EXPECT_TRUE(car->canControl);
    EXPECT_FALSE(car->externalController);
    EXPECT_TRUE(gm->controlsPanel->activeSelf());
    EXPECT_FALSE(RaceCamera::instance->isAutoNitro);
    // Both zones are moved off so that the next section is begun by the new zone alone.
    leave(start);
    leave(end);
    frames(2);

    // A section without its end: the fall off the track ends it.
    auto& again = zone<AutoNitroSpeed>();
    frames(2);
    ASSERT_TRUE(AutoNitroSpeed::isAutoNitro);
    leave(again);
    eng::GameObject* fail = nullptr;
    // The pool may hold empty references, so each one is tested before its name is read.
    for (const auto& g : BuildLevel::instance->pooledObjects)
        if (g && g->name() == "FailVolume") fail = g.get();
    ASSERT_NE(fail, nullptr);
    // No frame runs between these three calls, so the car is already at the centre of the volume
    // and free again when the next physics step comes.
    body->setIsKinematic(true);
    body->setPosition(fail->getComponent<eng::BoxCollider>()->bounds().center);
    body->setIsKinematic(false);
    // Stops as soon as the fall ends the section and gives up after 20 frames, about 0.3 s.
    for (int i = 0; i < 20 && AutoNitroSpeed::isAutoNitro; ++i) frames(1);
    EXPECT_FALSE(AutoNitroSpeed::isAutoNitro);
    EXPECT_FALSE(car->nitroEngaged());
    EXPECT_TRUE(car->canControl);
    EXPECT_FALSE(car->externalController);
    EXPECT_FALSE(RaceCamera::instance->isAutoNitro);
}

TEST_F(StuntZonesTest, AnAutoStuntZoneDrivesWhileInsideAndHandsBackOnLeaving) {
    body->setIsKinematic(false);
    gm->controlsPanel->setActive(true);
    auto& z = zone<autoStunts>();
    frames(3);
    EXPECT_FLOAT_EQ(car->throttleInput, 1.0f);
    EXPECT_EQ(car->currentGear, 4);
    EXPECT_FALSE(car->canControl);
    EXPECT_FALSE(gm->controlsPanel->activeSelf());
    // Only three frames in, the car is already being driven but the camera has not changed its
    // framing yet.
    EXPECT_FALSE(RaceCamera::instance->isAutoNitro);
    // With the three frames above this comes to about 1.05 s after the zone was laid, just past
    // the one-second delay.
    runFor(1.0);
    EXPECT_TRUE(RaceCamera::instance->isAutoNitro) << "the nitro framing comes a second in";
    // Leaving the zone is what ends this drive; no end zone is laid, unlike in the nitro section.
    leave(z);
    frames(2);
    EXPECT_FLOAT_EQ(car->throttleInput, 0.0f);
    EXPECT_TRUE(car->canControl);
    EXPECT_FALSE(car->externalController);
    EXPECT_TRUE(gm->controlsPanel->activeSelf());
    EXPECT_FALSE(RaceCamera::instance->isAutoNitro);
}

// ---- Refill, drag, loop ------------------------------------------------------------------------------

TEST_F(StuntZonesTest, ARefillPointFillsTheTankOnceAndGoes) {
    car->nitro = 12.0f;
    auto& point = zone<NitroCheck>();
    frames(2);
    EXPECT_FLOAT_EQ(car->nitro, 100.0f);
    EXPECT_FALSE(point.gameObject().activeSelf());
    // Below full again, so a second refill would show.
    car->nitro = 30.0f;
    point.onTriggerEnter(*car->gameObject().getComponent<eng::BoxCollider>()); // a later pass finds it spent
    frames(2);
    EXPECT_FLOAT_EQ(car->nitro, 30.0f);
}

TEST_F(StuntZonesTest, TheAirDragZoneSetsTheDragInsideAndAlwaysLeavesTheUsualDrag) {
    body->setDrag(0.7f); // whatever the drag on entry
    auto& z = zone<setInAirDrag>([](setInAirDrag& d) { d.airDrag = 0.3f; });
    frames(2);
    EXPECT_FLOAT_EQ(body->drag(), 0.3f);
    leave(z);
    frames(2);
    // The exit sets a fixed drag and does not bring back the one found on entry: 0.7 becomes 0.3
    // inside and 0.05 afterwards.
    EXPECT_FLOAT_EQ(body->drag(), 0.05f);
}

TEST_F(StuntZonesTest, ALoopSwitchesTheSteeringAssistanceOffInsideIt) {
    // The assistance has to be on beforehand, or finding it off inside the loop would prove
    // nothing.
    ASSERT_TRUE(car->steeringHelper);
    auto& z = zone<TorvanLoopStunt>();
    frames(2);
    EXPECT_FALSE(car->steeringHelper);
    leave(z);
    frames(2);
    EXPECT_TRUE(car->steeringHelper);
}

// ---- Other colliders ---------------------------------------------------------------------------------

TEST_F(StuntZonesTest, EveryZoneIgnoresCollidersThatAreNotThePlayersCar) {
    // The crate carries a collider but a tag other than the player's, and no vehicle controller.
    eng::GameObject& crate = engine->scene().createObject("Crate");
    crate.setTag("opponent");
    auto* other = crate.addComponent<eng::BoxCollider>();
    // A part-filled tank, so a refill set off by the crate would show; the value is kept for the
    // comparison at the end.
    const float nitro = car->nitro = 20.0f;
    gm->allowLandingJerk = false;
    gm->controlsPanel->setActive(true);
    std::vector<eng::Component*> zones{
        &zone<performStunt>([](performStunt& s) { s.stuntAnim = {"FrontFlip"}; }),
        &zone<performStunt>([](performStunt& s) { s.purpose = performStunt::kCamSideAngle; }),
        &zone<CinematicStunt>(), &zone<AutoNitroSpeed>(), &zone<autoStunts>(), &zone<NitroCheck>(),
        &zone<setInAirDrag>([](setInAirDrag& d) { d.airDrag = 0.9f; }), &zone<TorvanLoopStunt>()};
    // The zones are laid round the car, so they are moved away before any frame runs. Otherwise
    // the car itself would enter them and change the very values checked below.
    for (eng::Component* z : zones) {
        leave(*z);
    }
    frames(2);
    // Read once the zones are out of reach, so the comparison holds whatever drag the car has at
    // this point.
    const float drag = body->drag();
    // Stay and exit are called as well as enter, because some zones also act on the way out, such
    // as the drag and loop zones.
    for (eng::Component* z : zones) {
        z->onTriggerEnter(*other);
        z->onTriggerStay(*other);
        z->onTriggerExit(*other);
    }
    EXPECT_EQ(body->constraints(), eng::Rigidbody::None);
    EXPECT_FALSE(gm->allowLandingJerk);
    EXPECT_FLOAT_EQ(eng::Time::timeScale(), 1.0f);
    EXPECT_FALSE(AutoNitroSpeed::isAutoNitro);
    EXPECT_TRUE(car->canControl);
    EXPECT_FLOAT_EQ(car->nitro, nitro);
    EXPECT_FLOAT_EQ(body->drag(), drag);
    EXPECT_TRUE(car->steeringHelper);
    EXPECT_TRUE(gm->controlsPanel->activeSelf());
}

} // namespace

namespace {

// ---- Intro landing -------------------------------------------------------------------------------

TEST_F(StuntZonesTest, TheLandingTriggerHoldsTheCarAndHandsTheViewToAFollowingCamera) {
    eng::GameObject& animated = engine->scene().createObject("DropRig");
    auto* rig = animated.addComponent<eng::Animator>();
    eng::GameObject& cam2 = engine->scene().createObject("Cam2");
    eng::GameObject& cam3 = engine->scene().createObject("Cam3");
    auto* follow = cam3.addComponent<SmoothFollow>();
    // The starting state is the reverse of the expected one: cam3 off, cam2 and the decoy on, the
    // animator left as created and the body free. Each check below therefore needs the landing to
    // have acted.
    cam3.setActive(false);
    eng::GameObject& decoy = engine->scene().createObject("Decoy");
    body->setIsKinematic(false);
    auto& landing = zone<LandPlayer>([&](LandPlayer& l) {
        l.myStartAnim = rig;
        l.cam2 = &cam2;
        l.cam3 = &cam3;
        l.otherFallingCar = &decoy;
    });
    frames(2);
    EXPECT_EQ(landing.myCar.get(), car) << "the car is the controller above the collider";
    EXPECT_FALSE(rig->enabled());
    EXPECT_TRUE(body->isKinematic());
    EXPECT_FALSE(cam2.activeSelf());
    EXPECT_TRUE(cam3.activeSelf());
    // The follow component sits on a camera that was switched off and had no target set here, so
    // the landing has to supply the car as well as switch the camera on.
    EXPECT_EQ(follow->target.get(), &car->gameObject());
    EXPECT_FALSE(decoy.activeSelf());
}

} // namespace
