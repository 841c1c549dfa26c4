// The start intros in the real race scene: the director's rotation, every intro reaching the
// countdown on its own, and a skip early and late in each, all ending with one countdown and the
// car on the start line, free and in the player's hands.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "camera/CameraHandler.h"
#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/core/Time.h"
#include "platform/core/Transform.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/MeshRenderer.h"
#include "platform/vehicle/VehicleController.h"
#include "platform/vehicle/VehicleMobileControls.h"
#include "race/RespawnNotice.h"
#include "race/carProperties.h"
#include "race/playCountDown.h"
#include "game/support/RaceSceneFixture.h"

namespace {

using eng::Vec3;
constexpr double kFrame = 1.0 / 64.0;
const Vec3 kStart(0.0f, 31.0f, 0.0f); // every track's start pose, heading +z

// When each intro starts the countdown by itself (seconds of game time after its first frame;
// intros 5 to 7 count from their animation's events).
constexpr double kCountdownAt[] = {11.5, 4.0, 9.5, 8.5, 20.2, 14.0, 19.2, 12.0, 17.0, 21.0};

class StartIntroTest : public racetest::RaceSceneFixture {
protected:
    StartIntroTest() : RaceSceneFixture(kFrame) { playIntro = true; }

    // Loads the race with intro n next in the rotation.
    GameManager& raceWithIntro(int n, int car = 3) {
        fresh();
        CameraHandler::tempAnimCam = (n - 2 + CameraHandler::kIntroCount) % CameraHandler::kIntroCount;
        choose(1, 0, car);
        GameManager& gm = load();
        EXPECT_EQ(playing(), "startAnimCam" + std::to_string(n));
        return gm;
    }
    static std::string playing() {
        CameraHandler* h = CameraHandler::instance.get();
        return h && h->tempAnimObj ? h->tempAnimObj->name() : "";
    }
    static bool counting() { return playCountDown::instance && playCountDown::instance->counter > 0; }
    // Runs until the countdown has started (at most `limit` seconds); the time it took.
    double runToCountdown(double limit) {
        const double from = eng::Time::time();
        while (!counting() && eng::Time::time() - from < limit) frames(1);
        countdownFrom = eng::Time::time();
        return countdownFrom - from;
    }
    double countdownFrom = 0.0; // when the countdown's first step showed

    // The countdown, once started, runs once: its four steps a second apart, then the race camera,
    // the car free on the start line and the controls the player's.
    void expectOneCountdownAndARace(const std::string& what) {
        SCOPED_TRACE(what);
        ASSERT_TRUE(counting()) << "no countdown";
        GameManager& gm = *GameManager::instance;
        const double first = countdownFrom;
        double last = eng::Time::time();
        while (playCountDown::instance->counter < playCountDown::kSteps && eng::Time::time() - first < 6.0) {
            frames(1);
            last = eng::Time::time();
        }
        // Two countdowns running side by side would reach the last step in under three seconds.
        EXPECT_NEAR(last - first, 3.0, 0.05) << "the countdown did not run exactly once";
        runFor(1.5); // past the hand-over at 4 s
        eng::VehicleController* car = eng::VehicleController::playerCar();
        ASSERT_NE(car, nullptr);
        EXPECT_EQ(car->gameObject().tag(), "Player");
        const Vec3 p = car->transform().position();
        EXPECT_LT(glm::distance(Vec3(p.x, 0.0f, p.z), Vec3(kStart.x, 0.0f, kStart.z)), 3.0f) << "x " << p.x << " z " << p.z;
        EXPECT_NEAR(p.y, kStart.y, 1.5f);
        const Vec3 fwd = car->transform().forward();
        EXPECT_GT(fwd.z, 0.95f) << "not heading down the track";
        ASSERT_NE(car->rigid(), nullptr);
        EXPECT_FALSE(car->rigid()->isKinematic()) << "the car is still frozen";
        EXPECT_TRUE(car->canControl);
        EXPECT_FALSE(car->externalController) << "the intro kept the car's inputs";
        if (eng::VehicleMobileControls* c = eng::VehicleMobileControls::find()) {
            EXPECT_TRUE(c->touchInput);
        }
        EXPECT_TRUE(gm.controlsPanel->activeInHierarchy());
        EXPECT_FALSE(gm.skipButton->activeSelf()) << "the skip button stays up";
        EXPECT_TRUE(gm.torvan_Camera->activeSelf()) << "the race camera is not on";
        EXPECT_GT(car->maxSpeed, 100.0f) << "the intro's held top speed stayed";
        EXPECT_FALSE(CameraHandler::instance->tempAnimObj->activeSelf()) << "the intro object is still up";
    }
};

TEST_F(StartIntroTest, TheFirstRaceOfARunPlaysTheSecondIntroAndTheTenthTheFirst) {
    CameraHandler::tempAnimCam = 0; // a new run of the game
    std::vector<std::string> played;
    for (int race = 0; race < 11; ++race) {
        fresh();
        load();
        played.push_back(playing());
    }
    EXPECT_EQ(played[0], "startAnimCam2");
    EXPECT_EQ(played[1], "startAnimCam3");
    EXPECT_EQ(played[8], "startAnimCam10");
    EXPECT_EQ(played[9], "startAnimCam1");
    EXPECT_EQ(played[10], "startAnimCam2");
}

TEST_F(StartIntroTest, EveryIntroReachesTheCountdownOnItsOwnWithinItsTimeline) {
    for (int n = 1; n <= CameraHandler::kIntroCount; ++n) {
        raceWithIntro(n);
        const double expected = kCountdownAt[n - 1];
        const double took = runToCountdown(expected + 2.0);
        EXPECT_NEAR(took, expected, 0.1) << "intro " << n;
        expectOneCountdownAndARace("intro " + std::to_string(n) + " run to its end");
    }
}

TEST_F(StartIntroTest, SkippingEarlyOrLateStartsOneCountdownAndLeavesTheCarReady) {
    for (int n = 1; n <= CameraHandler::kIntroCount; ++n) {
        for (const double at : {0.5, kCountdownAt[n - 1] - 0.4}) {
            GameManager& gm = raceWithIntro(n);
            runFor(at);
            ASSERT_FALSE(counting()) << "intro " << n << " counted down before " << at << " s";
            ASSERT_TRUE(gm.skipButton->activeSelf());
            gm.skipStartAnim();
            EXPECT_FALSE(gm.skipButton->activeSelf()) << "intro " << n;
            runToCountdown(1.0);
            expectOneCountdownAndARace("intro " + std::to_string(n) + " skipped at " + std::to_string(at) + " s");
        }
    }
}

TEST_F(StartIntroTest, ASkipWhileTheCountdownRunsDoesNotStartItAgain) {
    // The plane intro keeps its skip button up until the countdown ends.
    GameManager& gm = raceWithIntro(5);
    runToCountdown(kCountdownAt[4] + 1.0);
    ASSERT_TRUE(counting());
    ASSERT_TRUE(gm.skipButton->activeSelf());
    frames(10);
    gm.skipStartAnim();
    expectOneCountdownAndARace("intro 5 skipped during its countdown");
}

// The stunt plane carries the car in its hold, lets it fall over the start, and the landing pad
// holds it there with the camera on it; the decoy that fell beside the road is gone.
TEST_F(StartIntroTest, TheStuntPlaneDropsTheCarOntoTheStart) {
    raceWithIntro(7);
    eng::VehicleController* car = eng::VehicleController::playerCar();
    ASSERT_NE(car, nullptr);
    runFor(3.0);
    EXPECT_GT(car->transform().position().y, kStart.y + 8.0f) << "the car is not up in the plane";
    EXPECT_GT(std::fabs(car->transform().position().z - kStart.z), 20.0f) << "the plane holds the car over the start too early";
    const RespawnNotice* notice = eng::scene().findObjectOfType<RespawnNotice>();
    ASSERT_NE(notice, nullptr);
    EXPECT_LT(notice->sinceRespawn, 0.0f) << "the ride into the hold showed the checkpoint notice";
    eng::GameObject* decoy = eng::scene().findIncludingInactive("startAnimCam7/Decoy");
    ASSERT_NE(decoy, nullptr);
    runFor(2.0); // the drop
    double fell = 0.0;
    while (car->transform().position().y > kStart.y + 1.0f && fell < 4.0) {
        runFor(0.25);
        fell += 0.25;
    }
    EXPECT_LT(fell, 3.0) << "the car did not come down";
    runFor(0.5);
    const Vec3 p = car->transform().position();
    EXPECT_LT(glm::distance(Vec3(p.x, 0.0f, p.z), Vec3(kStart.x, 0.0f, kStart.z)), 2.0f) << "landed at x " << p.x << " z " << p.z;
    EXPECT_NEAR(p.y, kStart.y, 0.6f);
    ASSERT_NE(car->rigid(), nullptr);
    EXPECT_TRUE(car->rigid()->isKinematic()) << "the landing pad did not hold the car";
    eng::GameObject* cam3 = eng::scene().findIncludingInactive("startAnimCam7/Cameras/Cam3");
    ASSERT_NE(cam3, nullptr);
    EXPECT_TRUE(cam3->activeInHierarchy()) << "no camera on the landed car";
    EXPECT_FALSE(decoy->activeSelf()) << "the decoy is still falling";
    runToCountdown(kCountdownAt[6]);
    expectOneCountdownAndARace("intro 7 after its drop");
}

// Cars 2, 5 and 8 share a model; the display car of each wears the paint the race gives it.
TEST_F(StartIntroTest, DisplayCarsWearTheChosenCarsPaint) {
    std::vector<const eng::Material*> seen;
    for (const int car : {2, 5, 8}) {
        SCOPED_TRACE("car " + std::to_string(car));
        raceWithIntro(3, car);
        const GameManager::CarEntry* entry = GameManager::carEntry(car);
        ASSERT_TRUE(entry && entry->bodyMaterial >= 0);
        ASSERT_TRUE(carProperties::instance);
        const eng::Material* paint = carProperties::instance->carMaterials.at(static_cast<std::size_t>(entry->bodyMaterial)).get();
        const eng::MeshRenderer* body = nullptr;
        for (eng::MeshRenderer* r : eng::scene().findObjectsOfType<eng::MeshRenderer>())
            if (r->gameObject().name() == "BodyRenderer" && r->gameObject().path().rfind("startAnimCam3/", 0) == 0) body = r;
        ASSERT_NE(body, nullptr) << "no display car shown";
        EXPECT_EQ(body->sharedMaterial(), paint);
        seen.push_back(body->sharedMaterial());
    }
    EXPECT_NE(seen[0], seen[1]);
    EXPECT_NE(seen[1], seen[2]);
}

TEST_F(StartIntroTest, TheHighwayRunPlaysNoIntroAndLeavesTheRotationWhereItWas) {
    CameraHandler::tempAnimCam = 3;
    choose(5, 0);
    load();
    frames(5);
    EXPECT_EQ(playing(), "");
    EXPECT_EQ(CameraHandler::tempAnimCam, 3);
    EXPECT_FALSE(counting());
}

TEST_F(StartIntroTest, MissingIntroObjectsOrAStrangeNameOnlyTakeThePropsDown) {
    GameManager& gm = raceWithIntro(2);
    CameraHandler& h = *CameraHandler::instance;
    h.tempAnimObj->setName("someOtherIntro");
    gm.skipStartAnim();
    frames(5);
    EXPECT_FALSE(counting()) << "an intro not named as the ten is not skipped";
}

} // namespace
