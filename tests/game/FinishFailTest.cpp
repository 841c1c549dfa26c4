// The finish line, the fail volumes and the respawn tracker in the real race scene "Levels": cars
// are put into the built level's finish and fail volume and the physics reports the crossing, so
// the whole chain from the trigger to the race outcome runs as in a race. Time is driven through
// the engine at a binary-exact frame time, so the timeline reads exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ads/AdsManagerRefined.h"
#include "ads/myAdsManager.h"
#include "audio/SoundManager.h"
#include "camera/RaceCamera.h"
#include "camera/fadeInOut.h"
#include "platform/anim/Animation.h"
#include "platform/audio/AudioListener.h"
#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/core/Time.h"
#include "platform/device/Application.h"
#include "platform/input/Input.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Camera.h"
#include "platform/render/QualitySettings.h"
#include "platform/store/KeyValueStore.h"
#include "platform/vehicle/VehicleAI.h"
#include "platform/vehicle/VehicleController.h"
#include "platform/vehicle/VehicleInputOverride.h"
#include "platform/vehicle/VehicleSettings.h"
#include "platform/vehicle/WaypointRoute.h"
#include "race/BuildLevel.h"
#include "race/GameManager.h"
#include "race/OpponentsAll.h"
#include "race/completecheck.h"
#include "race/cutSceneSet.h"
#include "race/failcheck.h"
#include "race/spawnAt.h"
#include "vehicle/CarExtensions.h"
#include "game/support/RaceSceneFixture.h"

namespace {

using eng::Vec3;

constexpr double kFrame = 1.0 / 64.0;

class FinishFailTest : public racetest::RaceSceneFixture {
protected:
    // The base fixture gets the same frame time, so its helpers and the direct
    // engine->frame(kFrame) calls advance the clock in equal steps.
    FinishFailTest() : RaceSceneFixture(kFrame) {}
    // Ads load quickly and stay until closed.
    void configure(eng::Engine& e) override {
        e.ads().setLoadDelay(0.2);
        e.ads().setAutoCloseSeconds(0);
    }
    // A new engine whose rewarded videos load, or never do.
    void fresh(bool rewardedFills = true) {
        // The base call comes first, because it makes the engine on which the ad behaviour is then
        // set. All pointers into the previous scene are stale after this, and race() has to be
        // called to renew them.
        RaceSceneFixture::fresh();
        if (!rewardedFills) engine->ads().setBehaviour(eng::AdKind::Rewarded, eng::AdBehaviour::Never);
    }
    eng::Scene& scene() { return engine->scene(); }

    // Loads "Levels" for the chosen race and activates the car; the level's finish line and fail
    // volume come with their trigger components.
    GameManager& race(int mode, int index, int car = 0) {
        GameManager& gm = RaceSceneFixture::race(mode, index, car);
        // Cleared before the search, so that objects of an earlier race cannot pass for those of
        // this level.
        finishLine = failVolume = nullptr;
        for (const auto& g : BuildLevel::instance->pooledObjects) {
            if (!g) continue;
            if (g->tag() == "Complete") finishLine = g.get();
            if (g->name() == "FailVolume") failVolume = g.get();
        }
        // Thrown rather than asserted, since the method returns a reference and has nothing valid
        // to return; the exception ends the test at once.
        if (!finishLine || !failVolume) throw std::runtime_error("the level has no finish line or fail volume");
        finish = finishLine->getComponent<completecheck>();
        if (!finish || !failVolume->getComponent<failcheck>())
            throw std::runtime_error("the finish line or fail volume lacks its trigger component");
        engine->frame(kFrame);
        return gm;
    }
    double now() const { return eng::Time::time(); }

    // Puts a car at rest at a point; `frozen` leaves it kinematic (held there).
    static void put(eng::GameObject& car, const Vec3& p, bool frozen = false) {
        auto* body = car.getComponent<eng::Rigidbody>();
        ASSERT_NE(body, nullptr) << car.name();
        // The body is made kinematic while it is moved, so that the physics does not carry it
        // along. The velocities are cleared after it is dynamic again, so an unfrozen car starts
        // from rest.
        body->setIsKinematic(true);
        body->setPosition(p);
        body->setIsKinematic(frozen);
        if (!frozen) {
            body->setVelocity(Vec3(0.0f));
            body->setAngularVelocity(Vec3(0.0f));
        }
    }
    // The middle of the box in world space. The object must carry a BoxCollider, as the result is
    // used without a check.
    static Vec3 centreOf(eng::GameObject& trigger) { return trigger.getComponent<eng::BoxCollider>()->bounds().center; }
    // Drops a car into the fail volume and runs until `done` holds (at most a second).
    template <class Done>
    bool fallInto(eng::GameObject& car, Done done) {
        put(car, centreOf(*failVolume));
        for (int i = 0; i < 64; ++i) {
            engine->frame(kFrame);
            if (done()) return true;
        }
        return false;
    }
    // Drives a car into the finish line: put on the line, beside the middle by `side` metres.
    bool cross(eng::GameObject& car, float side = 0.0f) {
        const eng::Transform& line = finishLine->transform();
        put(car, centreOf(*finishLine) + line.right() * side);
        const int before = finish->playerPosNo;
        const bool wasOnce = finish->once;
        for (int i = 0; i < 16; ++i) {
            engine->frame(kFrame);
            if (finish->playerPosNo != before || finish->once != wasOnce) return true;
        }
        return false;
    }
    void loadRewarded() {
        ASSERT_NE(myAdsManager::instance, nullptr);
        myAdsManager::instance->requestAdmobRewardedVideo();
        // configure() lets an ad load in 0.2 s, so 0.4 s is enough for the request to be filled.
        runFor(0.4);
        ASSERT_TRUE(AdsManagerRefined::Instance && AdsManagerRefined::Instance->isRewardedAdLoaded());
    }
    // An empty reference counts as inactive, so a panel that is not there reads as not shown.
    static bool active(const eng::Ref<eng::GameObject>& g) { return g && g->activeSelf(); }
    static int activeCount(const std::vector<eng::Ref<eng::GameObject>>& list) {
        int n = 0;
        for (const auto& g : list) n += active(g) ? 1 : 0;
        return n;
    }

    // Set by race() and valid only until the next race() or fresh().
    eng::GameObject* finishLine = nullptr;
    eng::GameObject* failVolume = nullptr;
    completecheck* finish = nullptr;
};

// ---- Falls -------------------------------------------------------------------------------------

TEST_F(FinishFailTest, FirstFallRespawnsAtTheTrackedCheckpointSecondOffersTheReviveOnlyWithAVideo) {
    for (const bool video : {true, false}) {
        SCOPED_TRACE(video ? "rewarded video loaded" : "no rewarded video");
        fresh(video);
        GameManager& gm = race(1, 0);
        if (video) loadRewarded();
        spawnAt* spawn = scene().findObjectOfType<spawnAt>();
        ASSERT_NE(spawn, nullptr);
        ASSERT_GE(spawn->position.size(), 3u);
        eng::GameObject& car = *gm.tempPlayer;
        auto* vehicle = car.getComponent<eng::VehicleController>();

        // The car reaches a checkpoint with no other one near; the tracker takes it within a few
        // seconds.
        const auto lonely = [&](std::size_t k) {
            for (std::size_t j = 0; j < spawn->position.size(); ++j)
                if (j != k && glm::distance(spawn->position[j]->transform().position(),
                                            spawn->position[k]->transform().position()) < 60.0f)
                    return false;
            return true;
        };
        // Starts at 1, because element 0 is the level start and the respawn point already; picking
        // it would not show that the tracker did anything.
        std::size_t k = 1;
        while (k < spawn->position.size() && !lonely(k)) ++k;
        ASSERT_LT(k, spawn->position.size()) << "every checkpoint has a neighbour within 60 m";
        eng::GameObject& reached = *spawn->position[k];
        // Held in place, so the car is still at the checkpoint when the tracker looks.
        put(car, reached.transform().position() + Vec3(0, 1, 0), true);
        // Finding the car can take up to one second and the first tracking comes two seconds
        // later, so four seconds cover the worst case.
        runFor(4.0);
        ASSERT_EQ(gm.respawnPosition.get(), &reached);

        // Switched off by hand, so that finding it on again can only be the work of the respawn.
        vehicle->useNitro = false;
        ASSERT_TRUE(fallInto(car, [] { return failcheck::once; })) << "the fall was not noticed";
        EXPECT_LT(glm::distance(car.transform().position(), reached.transform().position()), 0.05f)
            << "the free respawn puts the car on the tracked checkpoint";
        EXPECT_FALSE(active(gm.revivePanel));
        EXPECT_FALSE(active(gm.failAnimPanel));
        EXPECT_TRUE(vehicle->useNitro) << "a fall gives the nitro back";
        // A further second shows that no panel follows the free respawn late.
        runFor(1.0);
        EXPECT_FALSE(active(gm.revivePanel));

        auto* body = car.getComponent<eng::Rigidbody>();
        // Waits for either panel, so that the wrong one fails the checks below instead of running
        // out of time here.
        ASSERT_TRUE(fallInto(car, [&] { return active(gm.revivePanel) || active(gm.failAnimPanel); }));
        EXPECT_EQ(active(gm.revivePanel), video);
        EXPECT_EQ(active(gm.failAnimPanel), !video) << "no video: the race fails at once";
        EXPECT_TRUE(body->isKinematic()) << "the car is held where it fell";
        EXPECT_GT(glm::distance(car.transform().position(), reached.transform().position()), 5.0f)
            << "a later fall does not respawn for free";
    }
}

TEST_F(FinishFailTest, EveryLoadOfTheRaceGivesTheFreeRespawnBack) {
    // The flag is static and outlives a scene, so it is raised as if the last race had used its
    // free respawn; loading the race has to lower it.
    failcheck::once = true;
    race(1, 0);
    EXPECT_FALSE(failcheck::once);
}

TEST_F(FinishFailTest, AnOverspeedIsOneFallHoweverManyVolumesPollTheFlag) {
    fresh(false);
    GameManager& gm = race(1, 0);
    // Two more volumes, far from the track and never touched, whose failcheck components read the
    // same static flag. The first one to see it must clear it, or the others would take one
    // overspeed for several falls.
    for (int k = 0; k < 2; ++k) {
        eng::GameObject& extra = scene().createObject("ExtraFailVolume" + std::to_string(k));
        extra.transform().setPosition(Vec3(5000.0f + 100.0f * static_cast<float>(k), -500.0f, 0.0f));
        extra.addComponent<eng::BoxCollider>()->setIsTrigger(true);
        extra.addComponent<failcheck>();
    }
    frames(2);
    ASSERT_NE(RaceCamera::instance, nullptr);
    const Vec3 spot = gm.respawnPosition->transform().position();
    eng::GameObject& car = *gm.tempPlayer;
    // Held 150 units along z from the respawn point, so a car that is back within 0.5 of it has
    // clearly been moved.
    put(car, spot + Vec3(0, 2, 150), true);
    frames(2);

    // What the overspeed guard leaves behind: the flag raised and the camera's auto-nitro framing.
    RaceCamera::instance->isAutoNitro = true;
    CarExtensions::outOfEnvrmt = true;
    // Three frames give each of the volumes several chances to react to the flag.
    frames(3);
    EXPECT_FALSE(CarExtensions::outOfEnvrmt);
    EXPECT_FALSE(RaceCamera::instance->isAutoNitro);
    EXPECT_TRUE(failcheck::once);
    EXPECT_LT(glm::distance(car.transform().position(), spot), 0.5f) << "the first overspeed respawns for free";
    EXPECT_FALSE(active(gm.revivePanel));
    EXPECT_FALSE(active(gm.failAnimPanel)) << "a second volume handled the same flag as a later fall";

    const int coins = store().getInt("Coins", 0);
    CarExtensions::outOfEnvrmt = true;
    frames(3);
    EXPECT_FALSE(CarExtensions::outOfEnvrmt);
    EXPECT_TRUE(active(gm.failAnimPanel)) << "no video: the second overspeed fails the race";
    // A failed race pays 100; had two volumes handled this flag, the difference would be 200.
    EXPECT_EQ(store().getInt("Coins", 0), coins + 100) << "failed once";
}

TEST_F(FinishFailTest, AnOpponentFallingReappearsOnItsCurrentWaypointAndKeepsRacing) {
    race(4, 0);
    ASSERT_NE(OpponentsAll::instance, nullptr);
    OpponentsAll::instance->activeAllOpponents();
    frames(2);
    OpponentsAll::instance->startAllOpponents();
    // The rivals drive for three seconds before one of them is made to fall.
    runFor(3.0);

    eng::GameObject& rival = *OpponentsAll::instance->opponent.at(0);
    auto* ai = rival.getComponent<eng::VehicleAI>();
    ASSERT_TRUE(ai && ai->route);
    const eng::WaypointRoute& route = *ai->route;
    // On the waypoint it heads for (or, having just been put there, heads past).
    const auto onItsWaypoint = [&] {
        const Vec3 p = rival.transform().position();
        for (int w : {ai->currentWaypoint, ai->currentWaypoint - 1})
            if (w >= 0 && w < route.count() && glm::distance(p, route.position(w)) < 0.05f) return true;
        return false;
    };
    // Checked frame by frame, because the rival drives off again and soon leaves the 5 cm round
    // its waypoint.
    ASSERT_TRUE(fallInto(rival, onItsWaypoint)) << "the fallen rival was not put back on its route";
    const Vec3 back = rival.transform().position();
    EXPECT_FALSE(failVolume->getComponent<eng::BoxCollider>()->bounds().contains(back)) << "back up on the road";
    // The player's free respawn must still be unused after a rival's fall.
    EXPECT_FALSE(failcheck::once) << "a rival's fall is not the player's";

    runFor(4.0);
    EXPECT_TRUE(rival.getComponent<eng::VehicleController>()->canControl);
    // Four seconds must bring it more than 10 m on, so being put back and left standing is not
    // enough.
    EXPECT_GT(glm::distance(rival.transform().position(), back), 10.0f) << "the rival drives on";
}

// ---- The finish ------------------------------------------------------------------------------

TEST_F(FinishFailTest, TheFinishFadesToTheCutSceneAndHandsOverToTheOutcome) {
    struct Case {
        int mode, index, car;
        double positionsAt;  // position board, -1 never
        double completeAt;   // level completed (win animation panel)
        bool winSoundOnCut;  // the win sound plays with the cut-scene
    };
    // In modes 1 to 3 the level completes 5.5 s after the crossing. In mode 4 the position board
    // takes that moment and completion follows three seconds later, at 8.5 s. The car numbers
    // differ so that the choice of the display car is tested as well.
    const Case cases[] = {
        {1, 0, 3, -1, 5.5, false},
        {2, 0, 9, -1, 5.5, true},
        {2, 3, 0, -1, 5.5, false}, // a level with its own finish jingle
        {3, 5, 16, -1, 5.5, false},
        {4, 0, 12, 5.5, 8.5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " level index " + std::to_string(c.index));
        fresh();
        GameManager& gm = race(c.mode, c.index, c.car);
        audio::SoundManager* sm = audio::SoundManager::instance.get();
        ASSERT_NE(sm, nullptr);
        fadeInOut* fader = fadeInOut::instance.get();
        ASSERT_NE(fader, nullptr);
        eng::GameObject& car = *gm.tempPlayer;
        // Read before the crossing, since the reward is checked as a difference.
        const int coins = store().getInt("Coins", 0);

        ASSERT_TRUE(cross(car));
        // Taken on the frame that noticed the crossing, from which the times below are counted.
        const double t0 = now();
        EXPECT_TRUE(finish->once);
        // No rival has crossed, so the place goes from 0 to 1.
        EXPECT_EQ(finish->playerPosNo, 1);
        EXPECT_FALSE(finish->stopPlayerPosCount);
        EXPECT_EQ(finish->playerCar.get(), &car);
        EXPECT_FALSE(active(gm.gameplayPanel));

        double fadeOutAt = -1, cutAt = -1, positionsAt = -1, completeAt = -1;
        // Stays empty if the cut never comes, so a missing cut-scene cannot pass for a silent one.
        std::optional<bool> winSoundOnCut;
        while (now() < t0 + c.completeAt + 0.5) {
            engine->frame(kFrame);
            const double t = now() - t0;
            if (fadeOutAt < 0 && fader->fadeout) fadeOutAt = t;
            // The player's car being switched off marks the cut, and everything that has to change
            // with it is checked on this same frame.
            if (cutAt < 0 && !car.activeSelf()) {
                cutAt = t;
                EXPECT_FALSE(active(gm.torvan_Camera));
                EXPECT_TRUE(fader->fadein) << "the cut-scene fades in";
                EXPECT_TRUE(active(finish->particleEffects));
                // Unequal flags mean exactly one of the two is active; both or neither would fail.
                EXPECT_NE(active(finish->winChar1), active(finish->winChar2)) << "one character celebrates";
                EXPECT_EQ(activeCount(finish->cutScenePlayer), 1);
                // The display cars are indexed by the number of the car driven: case two must show
                // element 9 and no other.
                EXPECT_TRUE(active(finish->cutScenePlayer.at(static_cast<std::size_t>(c.car))));
                EXPECT_EQ(activeCount(finish->cutSceneCamera), 1);
                winSoundOnCut = sm->win_sound->isPlaying();
            }
            if (positionsAt < 0 && active(gm.posPanel)) positionsAt = t;
            if (completeAt < 0 && active(gm.winAnimPanel)) completeAt = t;
        }
        // Two frames of tolerance, as the crossing is noticed on a frame and each wait ends on
        // one.
        const double tick = 2 * kFrame + 1e-6;
        EXPECT_NEAR(fadeOutAt, 0.5, tick);
        // The fade-out starts at 0.5 s and the cut follows one second later.
        EXPECT_NEAR(cutAt, 1.5, tick);
        EXPECT_NEAR(completeAt, c.completeAt, tick);
        if (c.positionsAt < 0) {
            // positionsAt keeps its starting value of -1 when the board is never shown.
            EXPECT_LT(positionsAt, 0) << "no position board outside mode 4";
        } else {
            EXPECT_NEAR(positionsAt, c.positionsAt, tick);
        }
        EXPECT_EQ(winSoundOnCut, std::optional<bool>(c.winSoundOnCut));
        EXPECT_EQ(store().getInt("Coins", 0), coins + 1000) << "completed once";
        // Lowered again by the completion, so it tells only that a finish is under way.
        EXPECT_FALSE(finish->once);
    }
}

TEST_F(FinishFailTest, InModeFourRivalsAheadOfThePlayerSetItsPlaceAndEveryCrossingRivalStops) {
    GameManager& gm = race(4, 0);
    OpponentsAll& group = *OpponentsAll::instance;
    group.activeAllOpponents();
    frames(2);
    group.startAllOpponents();
    frames(2);
    ASSERT_GE(group.opponent.size(), 3u);
    eng::GameObject& parked = *gm.respawnPosition;
    // Takes a rival off the line after it has crossed and holds it 200 units along z from the
    // respawn point, so that it neither stands in the next car's way nor touches the trigger
    // again.
    const auto park = [&](eng::GameObject& g, float side) {
        put(g, parked.transform().position() + Vec3(side, 2.0f, -200.0f), true);
    };

    for (int k = 0; k < 2; ++k) {
        eng::GameObject& rival = *group.opponent[static_cast<std::size_t>(k)];
        // One on each side of the middle, which also shows that the line counts a car across its
        // width.
        ASSERT_TRUE(cross(rival, k == 0 ? -2.5f : 2.5f)) << "rival " << k;
        auto* vc = rival.getComponent<eng::VehicleController>();
        EXPECT_FALSE(vc->canControl) << "rival " << k << " stopped at the line";
        EXPECT_FALSE(vc->engineRunning) << "rival " << k;
        // Gives -20 for the first rival and -14 for the second, so the two parked cars do not
        // overlap.
        park(rival, static_cast<float>(k) * 6.0f - 20.0f);
        frames(2);
    }
    EXPECT_EQ(finish->playerPosNo, 2);
    EXPECT_FALSE(finish->once) << "rivals do not finish the player's race";

    ASSERT_TRUE(cross(*gm.tempPlayer));
    // Two rivals were ahead, so the player takes place 3, and that number has to stay.
    EXPECT_EQ(finish->playerPosNo, 3);
    // A rival behind the player still stops, but no longer counts.
    eng::GameObject& last = *group.opponent[2];
    // cross() cannot be used here: it waits for a change of the place or the flag, and after the
    // player's finish neither changes. The loop watches the rival lose control instead.
    ASSERT_TRUE([&] {
        put(last, centreOf(*finishLine) + finishLine->transform().right() * 3.0f);
        for (int i = 0; i < 16; ++i) {
            engine->frame(kFrame);
            if (!last.getComponent<eng::VehicleController>()->canControl) return true;
        }
        return false;
    }());
    EXPECT_EQ(finish->playerPosNo, 3);
    EXPECT_EQ(completecheck::instance.get(), finish);
}

TEST_F(FinishFailTest, TheTwoCharactersTakeTurnsRaceAfterRaceAcrossReloads) {
    std::vector<bool> girl;
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE("race " + std::to_string(n));
        // Each race loads the scene anew, so the turn must be kept outside the scene objects, in
        // the static isChar1.
        GameManager& gm = race(1, n);
        ASSERT_TRUE(cross(*gm.tempPlayer));
        // The character appears with the cut at 1.5 s; this stops just after it.
        runFor(1.55);
        ASSERT_NE(active(finish->winChar1), active(finish->winChar2));
        girl.push_back(active(finish->winChar1));
        EXPECT_EQ(girl.back(), completecheck::isChar1);
        if (!girl.back()) continue;

        // The girl turns to her victory clip a second after she shows and to her idle clip a
        // second after that.
        eng::Animation* anim = finish->girlAnim.get();
        ASSERT_NE(anim, nullptr);
        ASSERT_FALSE(finish->girlAnimClip.empty());
        const std::string idle = finish->girlAnimClip[0]->name();
        // Were the idle clip the victory clip itself, the checks below could not tell the two
        // apart.
        ASSERT_NE(idle, completecheck::kVictoryClip);
        EXPECT_FALSE(anim->isPlaying(completecheck::kVictoryClip));
        // Now at about 2.55 s, just past the change to the victory clip at 2.5 s.
        runFor(1.0);
        EXPECT_TRUE(anim->isPlaying(completecheck::kVictoryClip));
        // Now at about 3.8 s: idle began at 3.5 s and its 0.2 s cross-fade ended at 3.7 s, so its
        // weight should be full and the victory clip gone.
        runFor(1.25);
        EXPECT_TRUE(anim->isPlaying(idle));
        EXPECT_GT(anim->state(idle)->weight(), 0.99f) << "the cross-fade takes 0.2 s";
        EXPECT_FALSE(anim->isPlaying(completecheck::kVictoryClip));
    }
    ASSERT_EQ(girl.size(), 3u);
    // Only the alternation is checked, not who starts, because the static turn may have been moved
    // on by earlier tests.
    EXPECT_NE(girl[0], girl[1]);
    EXPECT_NE(girl[1], girl[2]);
}

TEST_F(FinishFailTest, KeyYFinishesTheRaceWithoutCountingAPlaceOnlyWithTheDeveloperKeys) {
    {
        SCOPED_TRACE("a player's run: the key does nothing");
        race(1, 0);
        eng::Input::setKey("Y", true);
        frames(1);
        eng::Input::setKey("Y", false);
        frames(1);
        EXPECT_FALSE(finish->once);
        // A finish would complete and pay after 5.5 s, so six seconds without coins show that none
        // was started.
        runFor(6.0);
        EXPECT_EQ(store().getInt("Coins", 0), 0);
    }
    SCOPED_TRACE("--debug-keys");
    // Set before fresh(), so that the new engine is brought up with the developer keys.
    debugKeys = true;
    fresh();
    GameManager& gm = race(1, 0);
    eng::Input::setKey("Y", true);
    // The key is held over two frames without effect; the frame after its release below is the one
    // that finishes the race.
    frames(2);
    EXPECT_FALSE(finish->once) << "the shortcut fires on release";
    eng::Input::setKey("Y", false);
    frames(1);
    EXPECT_TRUE(finish->once);
    EXPECT_EQ(finish->playerCar.get(), gm.tempPlayer.get());
    // No car crossed the line, so the place stays 0, and the stop flag keeps later arrivals from
    // counting.
    EXPECT_EQ(finish->playerPosNo, 0);
    EXPECT_TRUE(finish->stopPlayerPosCount);
    EXPECT_FALSE(active(gm.gameplayPanel));
    // Just past the completion at 5.5 s.
    runFor(5.6);
    EXPECT_TRUE(active(gm.winAnimPanel));
    EXPECT_EQ(store().getInt("Coins", 0), 1000);

    // Once the race is complete the key pays nothing more, however often it is pressed.
    for (int press = 0; press < 3; ++press) {
        eng::Input::setKey("Y", true);
        frames(1);
        eng::Input::setKey("Y", false);
        frames(1);
    }
    // Long enough for a second completion to run its course and pay, had a press started one.
    runFor(6.0);
    EXPECT_EQ(store().getInt("Coins", 0), 1000);
    EXPECT_FALSE(finish->once);
}

TEST_F(FinishFailTest, AFallAfterTheFinishLineNeitherFailsNorRespawnsNorPaysAgain) {
    struct Case {
        const char* name;
        bool freeRespawnUsed; // the fall would otherwise offer the revive (or fail at once)
        bool overspeed;       // the fall is the shared out-of-bounds flag
    };
    const Case cases[] = {{"FirstFall", false, false}, {"LaterFall", true, false}, {"Overspeed", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh(false); // no video: a later fall would fail the race at once
        GameManager& gm = race(1, 0);
        eng::GameObject& car = *gm.tempPlayer;
        ASSERT_TRUE(cross(car));
        // Half a second after the crossing the car is still active, as the cut-scene takes it away
        // only at 1.5 s.
        runFor(0.5);
        // Set directly, so the case need not play a first fall before the line was crossed.
        failcheck::once = c.freeRespawnUsed;
        const Vec3 before = car.transform().position();
        if (c.overspeed) {
            CarExtensions::outOfEnvrmt = true;
            frames(2);
            EXPECT_FALSE(CarExtensions::outOfEnvrmt) << "the flag is still cleared";
        } else {
            put(car, centreOf(*failVolume));
            frames(4);
            // The car was moved from the line to the fail volume; a respawn could have brought it
            // back near where it was.
            EXPECT_GT(glm::distance(car.transform().position(), before), 1.0f) << "the car was not put back on the track";
        }
        EXPECT_FALSE(active(gm.revivePanel));
        EXPECT_FALSE(active(gm.failAnimPanel));
        runFor(9.5); // past the completion and its panel
        EXPECT_TRUE(active(gm.completePanel));
        EXPECT_FALSE(active(gm.failPanel));
        // 1000 is the win alone; a failed race would have added 100.
        EXPECT_EQ(store().getInt("Coins", 0), 1000) << "paid once, for the win";
        EXPECT_EQ(store().getString("winorfail"), "win");
    }
}

// ---- The stage the finish reaches ------------------------------------------------------------

TEST_F(FinishFailTest, TheFinishLineTakesTheSceneStageItCannotNameItself) {
    GameManager& gm = race(1, 0);
    // The finish line is built with the level and the stage belongs to the scene, so the
    // references must be handed over at run time. The checks compare them one by one.
    const cutSceneSet* stage = scene().findObjectOfType<cutSceneSet>(true);
    ASSERT_NE(stage, nullptr);
    EXPECT_EQ(finish->winChar1, stage->winChar1);
    EXPECT_EQ(finish->winChar2, stage->winChar2);
    EXPECT_EQ(finish->particleEffects, stage->particleEffects);
    EXPECT_EQ(finish->torvanCamera, gm.torvan_Camera);
    // One display car for each car of the catalogue, since the list is indexed by car number.
    ASSERT_EQ(finish->cutScenePlayer.size(), static_cast<std::size_t>(GameManager::kCarCount));
    ASSERT_EQ(finish->cutSceneCamera.size(), 3u);
    ASSERT_NE(finish->girlAnim, nullptr);
    EXPECT_NE(finish->girlAnim->state(completecheck::kVictoryClip), nullptr);

    // Nothing of the stage shows, and nothing on it drives or collides.
    for (const auto* list : {&finish->cutScenePlayer, &finish->cutSceneCamera}) EXPECT_EQ(activeCount(*list), 0);
    EXPECT_FALSE(active(finish->winChar1) || active(finish->winChar2) || active(finish->particleEffects));
    for (const auto& c : finish->cutScenePlayer) {
        ASSERT_TRUE(c);
        // The display cars only stand there: a body could fall, a collider could be hit, and a
        // controller could be taken for a car in the race.
        EXPECT_EQ(c->getComponentInChildren<eng::Rigidbody>(true), nullptr) << c->name();
        EXPECT_EQ(c->getComponentInChildren<eng::Collider>(true), nullptr) << c->name();
        EXPECT_EQ(c->getComponentInChildren<eng::VehicleController>(true), nullptr) << c->name();
    }
    // Each stage camera frames the display car, and the stage lies beyond the race camera's view
    // of every point of the track.
    const Vec3 carAt = finish->cutScenePlayer[0]->transform().position();
    for (const auto& cam : finish->cutSceneCamera) {
        ASSERT_NE(cam->getComponent<eng::Camera>(), nullptr);
        const Vec3 to = glm::normalize(carAt + Vec3(0, 0.6f, 0) - cam->transform().position());
        // As both vectors have length one, this asks for an angle below 25 degrees between the
        // view axis and a point 0.6 above the car's origin.
        EXPECT_GT(glm::dot(cam->transform().forward(), to), std::cos(glm::radians(25.0f))) << cam->name();
    }
    const eng::Camera* raceView = gm.torvan_Camera->getComponentInChildren<eng::Camera>(true);
    ASSERT_NE(raceView, nullptr);
    for (const auto& g : BuildLevel::instance->pooledObjects) {
        if (!g) continue;
        // Farther than the far clip distance from each built object, so the race camera cannot
        // draw the stage from there.
        EXPECT_GT(glm::distance(g->transform().position(), carAt), raceView->farClip) << g->name();
    }
}

// ---- The respawn point -------------------------------------------------------------------------

TEST_F(FinishFailTest, TheRespawnPointIsTheLevelStartUntilTheCarIsFoundAndTheLastNearCheckpointAfter) {
    // Checkpoints round the car, by their offset from it; the one the tracker picks is the last in
    // the list within 50 units, whatever the distance order.
    struct Case {
        // The index picked counts the start as element 0: with 10, 49.5 and 50.5 ahead, the last
        // one within 50 is 49.5, which is element 2.
        std::vector<float> ahead; // metres ahead of the car, in list order after the start
        int picked;               // element of the list (start = 0)
    };
    const Case cases[] = {
        {{10.0f, 49.5f, 50.5f}, 2},  // the later one, though farther; just past 50 does not count
        {{-49.5f, 60.0f, 300.0f}, 1}, // behind the car counts as well
        {{5.0f, -20.0f, 30.0f}, 3},
    };
    for (const Case& c : cases) {
        fresh();
        // Set up by hand rather than through race(), which would activate the car at once; this
        // test needs a stretch without one.
        store().setInt("ModeIs", 1);
        store().setInt("StarterMode1", 0);
        ASSERT_TRUE(loadSceneNow());
        engine->frame(kFrame);
        // The tracker's looks for the car are reckoned from here, one frame after the load.
        const double started = now();
        GameManager& gm = *GameManager::instance;
        spawnAt& spawn = *scene().findObjectOfType<spawnAt>();

        // Taken from the built level: its checkpoints in track order, the start first.
        std::vector<eng::GameObject*> built;
        for (const auto& g : BuildLevel::instance->pooledObjects)
            if (g && g->tag() == "checkPoint") built.push_back(g.get());
        ASSERT_GE(built.size(), 2u);
        ASSERT_EQ(spawn.position.size(), built.size());
        for (std::size_t i = 0; i < built.size(); ++i) EXPECT_EQ(spawn.position[i].get(), built[i]) << i;
        eng::GameObject& start = *spawn.position[0];
        EXPECT_EQ(gm.respawnPosition.get(), &start);

        // No car for a while: the start holds.
        runFor(2.5);
        EXPECT_EQ(gm.respawnPosition.get(), &start);
        EXPECT_EQ(spawn.playerPosition, nullptr);

        gm.ActivePlayerCar();
        eng::GameObject& car = *gm.tempPlayer;
        // 400 units along z from the start, which is thus out of the 50-unit reach and cannot be
        // picked again.
        const Vec3 at = start.transform().position() + Vec3(0, 1, 400);
        put(car, at, true);
        std::vector<eng::Ref<eng::GameObject>> list{&start};
        for (std::size_t k = 0; k < c.ahead.size(); ++k) {
            eng::GameObject& g = scene().createObject("Mark" + std::to_string(k));
            // Offset from the car's own position along one axis, so each number in the case is the
            // exact distance.
            g.transform().setPosition(at + Vec3(0, 0, c.ahead[k]));
            list.push_back(&g);
        }
        // Replaces the level's checkpoints before the car is found, so the tracker works on these
        // marks alone.
        spawn.position = list;
        const double activated = now();

        double changedAt = -1;
        // At most one second to find the car and two until the first tracking, with room to spare.
        while (now() < activated + 4.5) {
            engine->frame(kFrame);
            if (changedAt < 0 && gm.respawnPosition.get() != &start) changedAt = now();
        }
        ASSERT_GT(changedAt, 0);
        EXPECT_EQ(spawn.playerPosition.get(), &car);
        EXPECT_EQ(gm.respawnPosition.get(), list[static_cast<std::size_t>(c.picked)].get());
        // Found on the first once-a-second look after the car came, tracked 2 s after that.
        const double foundAt = started + std::ceil((activated - started) / spawnAt::kSearchEvery) * spawnAt::kSearchEvery;
        EXPECT_NEAR(changedAt, foundAt + spawnAt::kFirstTrackAfter, 2 * kFrame + 1e-6);

        // Far from every checkpoint the respawn point stays where it was.
        put(car, at + Vec3(3000, 0, 0), true);
        runFor(2.5);
        EXPECT_EQ(gm.respawnPosition.get(), list[static_cast<std::size_t>(c.picked)].get());
    }
}

} // namespace
