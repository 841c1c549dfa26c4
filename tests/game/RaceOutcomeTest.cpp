// The end of a race in the real race scene "Levels": completion and failure with their panels,
// coins and texts, level progression by Next and by a skipped level, gift cars and mode unlocks
// holding the navigation, revive through a rewarded video, and the pause-panel exits. Time is
// driven through the engine, so every wait is the game's own routine.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ads/AdsManagerRefined.h"
#include "ads/myAdsManager.h"
#include "platform/audio/AudioListener.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/core/Time.h"
#include "platform/device/Application.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/QualitySettings.h"
#include "platform/store/KeyValueStore.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "platform/util/Format.h"
#include "platform/vehicle/VehicleInputOverride.h"
#include "platform/vehicle/VehicleSettings.h"
#include "race/GameManager.h"
#include "race/GiftCars.h"
#include "race/UIPositionStatus.h"
#include "game/support/RaceSceneFixture.h"

namespace {

// Length of one frame. A test that has already run one or two frames since it pressed a button
// takes that many of these off the delay it hands to expectReloadAfter, so that the check stays
// timed from the press.
constexpr double kDt = 1.0 / 60.0;

// There are two ways to get a controller here. race() and load() give the one of the real scene,
// whose buttons can be pressed by name. fixture() builds a bare one without buttons, so the tests
// using it call operations such as Next() directly.
class RaceOutcomeTest : public racetest::RaceSceneFixture {
protected:
    // Ads load quickly and stay until closed.
    void configure(eng::Engine& e) override {
        // The load helpers below run 0.4 s after a request, twice this delay, so the ad has
        // arrived by the time they check for it.
        e.ads().setLoadDelay(0.2);
        // With no automatic close a test can look at the state while the ad is on screen, then end
        // it with closeOnScreen, passing true where the reward is to be paid.
        e.ads().setAutoCloseSeconds(0);
    }
    // A small stand-in for the race scene, for the rules that need no track or car: the
    // controller with plain panel objects, and the gift cars with one pop-up per car.
    GameManager& fixture(int mode, int index) {
        // The choice is made before the controller exists, so it is in place when the frame at the
        // end of this function runs the new components.
        choose(mode, index);
        eng::Scene& sc = engine->scene();
        auto* gm = sc.createObject("GameManager").addComponent<GameManager>();
        // Pointers to members let one loop give each of these fields an object of its own. They
        // start inactive, so a panel found active later was switched on by the code under test.
        for (auto panel : {&GameManager::gameplayPanel, &GameManager::failPanel, &GameManager::completePanel,
                           &GameManager::loadingPanel, &GameManager::winAnimPanel, &GameManager::failAnimPanel,
                           &GameManager::posPanel, &GameManager::rateUsPopUp}) {
            eng::GameObject& g = sc.createObject("Panel");
            g.setActive(false);
            gm->*panel = &g;
        }
        auto* gifts = sc.createObject("GiftCars").addComponent<GiftCars>();
        // The pop-ups are added in car order, so the index is the car number: giftCarPopup[2]
        // belongs to car 2, as in the real scene.
        for (int car = 0; car < GameManager::kCarCount; ++car) {
            eng::GameObject& g = sc.createObject("GiftCar" + std::to_string(car));
            g.setActive(false);
            gifts->giftCarPopup.push_back(&g);
        }
        frames(1);
        // A test would otherwise act on one controller while the game code used another through
        // the static instance. This throws because a fatal gtest assertion can only stand in a
        // function returning void.
        if (GameManager::instance.get() != gm || GiftCars::instance.get() != gifts)
            throw std::runtime_error("the fixture's controller or gift cars did not take the instance");
        return *gm;
    }
    // Presses the usable button bound to GameManager.<operation>, as a finger would.
    void press(const std::string& operation) {
        eng::Button* b = eng::Button::findBoundTo(engine->scene(), "GameManager." + operation);
        // A fatal assertion leaves this helper only. The calling test goes on with its next check,
        // but the null button is not pressed.
        ASSERT_NE(b, nullptr) << "no usable button bound to GameManager." << operation;
        EXPECT_TRUE(b->press());
    }
    // Uses the same lookup as press(). A button on a hidden panel does not count: Next is not
    // usable until the complete panel is shown.
    bool usable(const std::string& operation) {
        return eng::Button::findBoundTo(engine->scene(), "GameManager." + operation) != nullptr;
    }
    std::string str(const std::string& key) { return store().getString(key); }
    // A key that is not stored reads as `def`. The tests read "ModeIs" with 1, so a store without
    // that key counts as mode 1.
    int num(const std::string& key, int def = 0) { return store().getInt(key, def); }
    // Looks at the object's own flag, not at its parents; checks of what is really visible use
    // activeInHierarchy. A null reference gives false, so EXPECT_FALSE(active(x)) also holds when
    // x is not set.
    static bool active(const eng::Ref<eng::GameObject>& g) { return g && g->activeSelf(); }

    // A loaded rewarded slot on the scene's ad service.
    void loadRewarded() {
        ASSERT_NE(myAdsManager::instance, nullptr);
        // The request goes through myAdsManager while readiness is read from AdsManagerRefined, so
        // the final check also shows that the two work on the same slot.
        myAdsManager::instance->requestAdmobRewardedVideo();
        runFor(0.4);
        ASSERT_TRUE(AdsManagerRefined::Instance && AdsManagerRefined::Instance->isRewardedAdLoaded());
    }
    // This slot is the one the ad service reports as "video"; the slot of loadRewarded() is
    // reported as "rewarded".
    void loadVideoInterstitial() {
        ASSERT_NE(myAdsManager::instance, nullptr);
        myAdsManager::instance->RequestAdmobInterstitialVideo();
        runFor(0.4);
        ASSERT_TRUE(AdsManagerRefined::Instance && AdsManagerRefined::Instance->isInterstitialLoadedVideo());
    }

    // Checks that the controller `old` goes with a reload of "Levels" `delay` seconds from now,
    // not before.
    void expectReloadAfter(const eng::Ref<GameManager>& old, double delay) {
        // The reload has to fall between 0.1 s before and 0.1 s after `delay`, counted from this
        // call. Call it straight after the action that starts the load, or take the frames already
        // run off the delay.
        runFor(delay - 0.1);
        EXPECT_NE(old, nullptr) << "the scene reloaded before its delay";
        runFor(0.2);
        // The reference turns null when its controller is destroyed, which makes it the proof of a
        // reload. The scene's name cannot serve, because it is "Levels" before and after. A plain
        // GameManager& must not be used once this has passed.
        EXPECT_EQ(old, nullptr) << "the scene was not reloaded";
        EXPECT_EQ(engine->scene().name(), "Levels");
        ASSERT_NE(GameManager::instance, nullptr);
    }
};

// ---- Completion and failure ------------------------------------------------------------------

TEST_F(RaceOutcomeTest, FailurePaysAHundredAndItsPanelFollowsTheAnimationFourSecondsLater) {
    store().setInt("Coins", 1000);
    GameManager& gm = race(1, 5);
    // Held as a reference that turns null with the object, so the test can see the car being
    // destroyed later on.
    eng::Ref<eng::GameObject> car = gm.tempPlayer;
    // The half shows that the speed is doubled before it is rounded: 617.5 * 2 = 1235, while
    // rounding first would give 1234 or 1236.
    gm.maxSpeed = 617.5f;
    gm.earnedCoinsFail->setText(""); // the scene's placeholder must not be what is shown
    gm.levelFail();

    EXPECT_EQ(num("Coins"), 1100);
    EXPECT_EQ(gm.earnedCoinsFail->text, "100");
    EXPECT_EQ(gm.maxSpeedTextFail->text, "1,235 KM"); // twice the top speed, thousands separated
    // The balance is written to the fail, win and pause read-outs alike, whichever way the race
    // ended.
    for (const auto* t : {&gm.failCoins, &gm.winCoins, &gm.pauseCoins}) EXPECT_EQ((*t)->text, "1,100");
    EXPECT_FALSE(active(gm.gameplayPanel));
    EXPECT_TRUE(active(gm.failAnimPanel));

    // Runs to just before four seconds and then just past them. "winorfail" is still empty at the
    // first stop, so it is written together with the panel and not at the moment of failure.
    runFor(3.9);
    EXPECT_FALSE(active(gm.failPanel));
    EXPECT_EQ(str("winorfail"), "");
    runFor(0.2);
    EXPECT_TRUE(active(gm.failPanel));
    EXPECT_FALSE(active(gm.failAnimPanel));
    EXPECT_EQ(str("winorfail"), "fail");
    EXPECT_EQ(car, nullptr) << "the car goes with the fail panel";

    // A race pays out once: a second failure (or a completion) of the same race changes nothing.
    gm.maxSpeed = 40.0f;
    // The speed has just been changed to 40, so a second pass through the failure would show "80
    // KM" as well as paying another 100.
    gm.levelFail();
    gm.levelComplete();
    EXPECT_EQ(num("Coins"), 1100);
    EXPECT_EQ(gm.maxSpeedTextFail->text, "1,235 KM");
    EXPECT_FALSE(active(gm.completePanel) || active(gm.winAnimPanel));
}

TEST_F(RaceOutcomeTest, CompletionPaysAThousandOpensTheNextLevelAndShowsThePanelFourSecondsLater) {
    GameManager& gm = race(2, 7);
    eng::Ref<eng::GameObject> car = gm.tempPlayer;
    gm.maxSpeed = 150.25f;
    gm.earnedCoinsComp->setText("");
    // Switched on by hand, so that finding it off below shows that the completion closes it.
    gm.posPanel->setActive(true);
    gm.levelComplete();

    EXPECT_EQ(num("Coins"), 1000);
    // The key is "levels_" followed by the mode and the index plus one, with nothing between them:
    // mode 2 and index 7 give 2 and 8.
    EXPECT_EQ(str("levels_28"), "unlock");
    EXPECT_EQ(num("StarterMode2"), 7) << "completion does not move the stored level on";
    // The amount earned is shown as plain digits, while the balance two lines down has its
    // thousands separated.
    EXPECT_EQ(gm.earnedCoinsComp->text, "1000");
    // 150.25 * 2 = 300.5, shown as 301: a half is rounded up here, not to the even 300.
    EXPECT_EQ(gm.maxSpeedTextComp->text, "301 KM");
    EXPECT_EQ(gm.winCoins->text, "1,000");
    EXPECT_FALSE(active(gm.posPanel));
    EXPECT_TRUE(active(gm.winAnimPanel));

    runFor(3.9);
    EXPECT_FALSE(active(gm.completePanel));
    EXPECT_FALSE(usable("Next"));
    runFor(0.2);
    EXPECT_TRUE(active(gm.completePanel));
    EXPECT_FALSE(active(gm.winAnimPanel));
    EXPECT_EQ(str("winorfail"), "win");
    EXPECT_EQ(car, nullptr);
    EXPECT_TRUE(usable("Next"));
    EXPECT_FALSE(gm.isGiftLevel);
}

TEST_F(RaceOutcomeTest, APayoutStopsAtTheLargestBalanceAndNeverLeavesOneNegative) {
    struct Case {
        int stored;
        bool win;
        int expected;
    };
    // A win adds 1000 and a failure 100, and the sum is then held between 0 and INT_MAX.
    // 2147483000 + 1000 is 353 over the limit, INT_MAX - 50 + 100 is 50 over, and -5000 + 1000 =
    // -4000 becomes 0.
    const Case cases[] = {
        {2147483000, true, INT_MAX},  // would wrap to -2,147,483,296
        {INT_MAX - 50, false, INT_MAX},
        {INT_MAX, true, INT_MAX},
        {-5000, true, 0}, // a damaged negative store comes back no lower than zero
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.stored) + (c.win ? " won" : " failed"));
        // Each case needs a new race, because one race pays out only once, and a store without the
        // balance of the case before.
        fresh();
        store().setInt("Coins", c.stored);
        GameManager& gm = race(1, 2);
        if (c.win) gm.levelComplete();
        else gm.levelFail();
        EXPECT_EQ(num("Coins"), c.expected);
        EXPECT_EQ(gm.winCoins->text, eng::Format::formatN0(c.expected));
    }
}

TEST_F(RaceOutcomeTest, PausedGameTimeHoldsTheWinAnimation) {
    GameManager& gm = race(1, 1);
    gm.levelComplete();
    // Stopped after the completion has begun, so the wait is already running. Six seconds then
    // pass without counting, and the full four are still needed once time runs again.
    eng::Time::setTimeScale(0.0f);
    runFor(6.0);
    EXPECT_FALSE(active(gm.completePanel));
    eng::Time::setTimeScale(1.0f);
    runFor(4.1);
    EXPECT_TRUE(active(gm.completePanel));
}

TEST_F(RaceOutcomeTest, ThePositionBoardShowsThreeSecondsBeforeTheCompletion) {
    GameManager& gm = race(4, 2);
    // Only the board is opened here. After three seconds it closes and starts the completion by
    // itself, which is why the coins stay at 0 at 2.9 s and the thousand is there at 3.1 s.
    gm.showPositions();
    EXPECT_TRUE(active(gm.posPanel));
    runFor(2.9);
    EXPECT_EQ(num("Coins"), 0);
    EXPECT_TRUE(active(gm.posPanel));
    runFor(0.2);
    EXPECT_EQ(num("Coins"), 1000);
    EXPECT_FALSE(active(gm.posPanel));
    EXPECT_TRUE(active(gm.winAnimPanel));
    EXPECT_EQ(str("levels_43"), "unlock");
}

// ---- Level progression -----------------------------------------------------------------------

TEST_F(RaceOutcomeTest, CompletingThenNextMovesOnWithinTheModeAndPastItsLastLevel) {
    // nextIndex is -1 where the highway follows. The branch for mode 5 below does not read it, as
    // that mode is checked through its type and scenery instead.
    struct Case {
        int mode, index;
        const char* completionKey;
        int nextMode, nextIndex;
    };
    // The last index is 19 in modes 1 to 3 and 9 in mode 4. Past it Next goes to index 0 of the
    // following mode, so (1, 19) gives (2, 0); before it only the index grows, so (1, 4) gives (1,
    // 5).
    const Case cases[] = {
        {1, 19, "levels_120", 2, 0},
        {1, 4, "levels_15", 1, 5},
        {2, 19, "levels_220", 3, 0},
        {3, 18, "levels_319", 3, 19},
        {3, 19, "levels_320", 4, 0},
        {4, 8, "levels_49", 4, 9},
        {4, 9, "levels_410", 5, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " index " + std::to_string(c.index));
        fresh();
        // Modes already open, so no unlock holds the buttons.
        for (int m = 2; m <= 4; ++m) store().setString("Mode" + std::to_string(m), "unlock");
        // Indices 4, 9 and 19 would otherwise bring up the rate prompt.
        store().setString("rate_on_google", "done");
        // Values other than zero, so that the zeros expected for the highway must have been
        // written, and the 2 expected for other modes shows that the key was left alone.
        store().setInt("SelectedModeIndex", 2);
        store().setInt("SelectedEnvIndex", 1);
        GameManager& gm = fixture(c.mode, c.index);
        gm.levelComplete();
        EXPECT_EQ(str(c.completionKey), "unlock");
        // The panel comes at 4.0 s and the pop-up step at 4.5 s, so 4.6 s is past both and any
        // hold on the buttons would have begun.
        runFor(4.6);
        gm.Next();
        EXPECT_TRUE(active(gm.loadingPanel));

        EXPECT_EQ(num("ModeIs", 1), c.nextMode);
        if (c.nextMode == 5) {
            // The highway follows, on its first type and scenery.
            EXPECT_EQ(num("SelectedModeIndex"), 0);
            EXPECT_EQ(num("SelectedEnvIndex"), 0);
        } else {
            EXPECT_EQ(num("StarterMode" + std::to_string(c.nextMode)), c.nextIndex);
            EXPECT_EQ(num("SelectedModeIndex"), 2);
        }
        // Within one mode this key has just been checked with its new value. Only a change of mode
        // leaves the old one to look at, as in (1, 19), where "StarterMode1" stays 19. The mode 4
        // cases are left out.
        if (c.nextMode != c.mode && c.mode < 4) {
            EXPECT_EQ(num("StarterMode" + std::to_string(c.mode)), c.index) << "the finished mode keeps its index";
        }
    }
}

TEST_F(RaceOutcomeTest, ADoubleTapOnNextMovesOnOneLevelOnly) {
    GameManager& gm = fixture(1, 4);
    gm.levelComplete();
    runFor(4.6);
    gm.Next();
    // The first Next has already started a load, and calls made after that are ignored. If this
    // one counted, the stored index would be 6 and not 5.
    gm.Next();
    gm.MainMenu();
    EXPECT_EQ(num("StarterMode1"), 5);
}

TEST_F(RaceOutcomeTest, NextAfterTheLastRaceOfModeFourReloadsTheRaceSceneAsTheHighway) {
    GameManager& gm = race(4, 9);
    // Taken before the press, as `gm` itself cannot be used after the reload.
    eng::Ref<GameManager> old = &gm;
    gm.levelComplete();
    runFor(4.6);
    press("Next");
    EXPECT_EQ(str("levels_410"), "unlock");
    expectReloadAfter(old, GameManager::kLoadDelay);
    // Gives the controller of the reloaded scene a frame to act on the stored mode 5 before its
    // EndlessLanex is looked at.
    frames(1);
    EXPECT_TRUE(active(GameManager::instance->EndlessLanex));
    EXPECT_EQ(num("ModeIs", 1), 5);
}

TEST_F(RaceOutcomeTest, ASkippedLevelMovesOnWithoutCompletingIt) {
    struct Case {
        int mode, index;
        int nextMode, nextIndex;
        const char* opened;     // key stored "unlock", or null
        const char* notStored;  // key that must stay unset, or null
    };
    // A skip differs from a completion at the ends of the modes. On index 19 of modes 1 and 3 no
    // key is opened. On index 9 of mode 4 "levels_410" is opened, but play goes back to mode 1,
    // index 0, and not to the highway.
    const Case cases[] = {
        {1, 19, 2, 0, nullptr, "levels_120"},
        {1, 5, 1, 6, "levels_16", nullptr},
        {2, 18, 2, 19, "levels_219", nullptr},
        {3, 19, 4, 0, nullptr, "levels_320"},
        {4, 9, 1, 0, "levels_410", nullptr},
        {4, 3, 4, 4, "levels_44", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " index " + std::to_string(c.index));
        fresh();
        // Matters when the mode changes: the next mode's index is 7 until the skip sets it to 0.
        // Within one mode the chosen index takes its place.
        store().setInt("StarterMode" + std::to_string(c.nextMode), 7); // overwritten by the move
        GameManager& gm = fixture(c.mode, c.index);
        gm.isGiftLevel = true; // a skip does not wait for a grant
        gm.skipLevelGranted();
        EXPECT_TRUE(active(gm.loadingPanel));
        EXPECT_EQ(num("ModeIs", 1), c.nextMode);
        EXPECT_EQ(num("StarterMode" + std::to_string(c.nextMode)), c.nextIndex);
        if (c.opened) {
            EXPECT_EQ(str(c.opened), "unlock");
        }
        if (c.notStored) {
            EXPECT_FALSE(store().hasKey(c.notStored));
        }
        EXPECT_EQ(num("Coins"), 0) << "a skip pays nothing";
    }
}

TEST_F(RaceOutcomeTest, ASkipInTheHighwayModeOnlyReloads) {
    // Stored directly and followed by load(), because this mode is entered without a level index.
    // The skip must not create one either.
    store().setInt("ModeIs", 5);
    GameManager& gm = load();
    eng::Ref<GameManager> old = &gm;
    gm.skipLevelGranted();
    EXPECT_EQ(num("ModeIs", 1), 5);
    EXPECT_FALSE(store().hasKey("StarterMode5"));
    expectReloadAfter(old, GameManager::kLoadDelay);
}

// ---- Rewarded videos -------------------------------------------------------------------------

TEST_F(RaceOutcomeTest, SkipLevelPaysOutThroughTheRewardedVideo) {
    GameManager& gm = race(1, 5);
    loadRewarded();
    gm.levelFail();
    runFor(4.1);
    press("skipLevel");
    // This text records which reward the video is for: "level_skip" here, "revive" for the other
    // button. The toast message is set even though a video is loaded and the toast is not needed.
    EXPECT_EQ(myAdsManager::instance->r_v_comingFrom, "level_skip");
    EXPECT_EQ(myAdsManager::instance->toastMessage, "Video Not Found!");
    frames(1);
    ASSERT_EQ(engine->ads().onScreen(), "rewarded");
    EXPECT_EQ(num("StarterMode1"), 5) << "nothing moves before the pay-out";
    eng::Ref<GameManager> old = &gm;
    ASSERT_TRUE(engine->ads().closeOnScreen(true));
    // The reward has taken effect after these two frames. They count towards the load delay, so
    // the reload check at the end takes them off.
    frames(2);
    EXPECT_EQ(num("StarterMode1"), 6);
    EXPECT_EQ(str("levels_16"), "unlock");
    EXPECT_TRUE(active(gm.loadingPanel));
    expectReloadAfter(old, GameManager::kLoadDelay - 2 * kDt);
}

TEST_F(RaceOutcomeTest, ReviveIsOfferedOnlyWithARewardedVideoLoaded) {
    {
        SCOPED_TRACE("no video");
        GameManager& gm = race(1, 2);
        // Without a video the call goes straight on to the failure, with its animation panel and
        // its 100 coins.
        gm.activeRevivePanel();
        EXPECT_FALSE(active(gm.revivePanel));
        EXPECT_TRUE(active(gm.failAnimPanel)) << "the race fails at once";
        EXPECT_EQ(num("Coins"), 100);
    }
    {
        SCOPED_TRACE("video loaded");
        fresh();
        GameManager& gm = race(1, 2);
        loadRewarded();
        gm.activeRevivePanel();
        EXPECT_TRUE(active(gm.revivePanel));
        EXPECT_FALSE(active(gm.controlsPanel));
        EXPECT_FALSE(active(gm.failAnimPanel));
        EXPECT_EQ(num("Coins"), 0);
        // The button to decline comes five seconds after the panel, so it is looked for at 4.9 s
        // and again at 5.1 s.
        runFor(4.9);
        EXPECT_FALSE(active(gm.noThanksBtn));
        runFor(0.2);
        EXPECT_TRUE(active(gm.noThanksBtn));

        // Declining fails the race.
        press("noThanks");
        EXPECT_FALSE(active(gm.revivePanel));
        EXPECT_FALSE(active(gm.noThanksBtn));
        EXPECT_TRUE(active(gm.failAnimPanel));
        EXPECT_EQ(num("Coins"), 100);

        // A fall while the race is already failing changes nothing.
        gm.activeRevivePanel();
        EXPECT_FALSE(active(gm.revivePanel));
        EXPECT_EQ(num("Coins"), 100);
    }
}

TEST_F(RaceOutcomeTest, WatchingTheReviveVideoPutsTheCarBackOnTheRespawnPoint) {
    GameManager& gm = race(1, 2);
    eng::GameObject& spot = engine->scene().createObject("RespawnSpot");
    // Far from the car and turned by a quarter, so that neither the position nor the rotation can
    // match unless the car was really moved here.
    spot.transform().setPositionAndRotation({12.0f, 40.0f, 310.0f}, eng::Quat(glm::radians(eng::Vec3(0, 90, 0))));
    gm.respawnPosition = &spot;
    // Partly filled by hand, so the 0 expected after the revive shows that it was reset.
    gm.reviveFiller->setFillAmount(0.6f);
    loadRewarded();

    gm.activeRevivePanel();
    press("watchVideo");
    EXPECT_EQ(myAdsManager::instance->r_v_comingFrom, "revive");
    EXPECT_EQ(myAdsManager::instance->toastMessage, "Video Not Found!");
    frames(1);
    ASSERT_EQ(engine->ads().onScreen(), "rewarded");
    EXPECT_TRUE(active(gm.revivePanel));
    ASSERT_TRUE(engine->ads().closeOnScreen(true));
    frames(2);

    EXPECT_FALSE(active(gm.revivePanel));
    EXPECT_TRUE(active(gm.controlsPanel));
    EXPECT_FLOAT_EQ(gm.reviveFiller->fillAmount(), 0.0f);
    const eng::Vec3 p = gm.tempPlayer->transform().position();
    // Half a metre of tolerance, because the car is free to move again in the frames after it was
    // put back.
    EXPECT_NEAR(glm::distance(p, eng::Vec3(12.0f, 40.0f, 310.0f)), 0.0f, 0.5f);
    // A quaternion and its negative are the same rotation, so the absolute value of the dot
    // product is compared: 1 means the same heading.
    EXPECT_NEAR(std::abs(glm::dot(gm.tempPlayer->transform().rotation(), spot.transform().rotation())), 1.0f, 1e-3f);
    EXPECT_FALSE(gm.playerRigidbody->isKinematic());
    EXPECT_FALSE(active(gm.failAnimPanel));
    EXPECT_EQ(num("Coins"), 0);
}

TEST_F(RaceOutcomeTest, WithoutAVideoTheReviveButtonShowsTheToastAndGrantsNothing) {
    GameManager& gm = race(1, 2);
    eng::GameObject& spot = engine->scene().createObject("RespawnSpot");
    spot.transform().setPosition({12.0f, 40.0f, 310.0f});
    gm.respawnPosition = &spot;
    // Opened by hand, because activeRevivePanel() fails the race at once when no video is loaded.
    gm.revivePanel->setActive(true);
    gm.watchVideo();
    frames(3);
    EXPECT_FALSE(engine->ads().onScreen());
    EXPECT_TRUE(active(gm.revivePanel)) << "the panel stays";
    EXPECT_GT(glm::distance(gm.tempPlayer->transform().position(), spot.transform().position()), 100.0f);
    // The placement service shows its toast with the message the button set.
    runFor(0.2);
    bool toast = false;
    // The toast is looked for among the texts of the whole scene, and it must be visible through
    // its parents, so one that holds the message but is hidden does not count.
    for (const eng::Text* t : engine->scene().findObjectsOfType<eng::Text>())
        toast = toast || (t->text == "Video Not Found!" && t->gameObject().activeInHierarchy());
    EXPECT_TRUE(toast);
}

// ---- Gifts and unlocks -----------------------------------------------------------------------

TEST_F(RaceOutcomeTest, ModeOneLevelFourGrantsCarTwoAndHoldsNextForTwoSeconds) {
    GameManager& gm = race(1, 3);
    gm.levelComplete();
    // The panel comes at 4.0 s and the gift half a second later, so the car is still missing at
    // 4.3 s and owned at 4.6 s.
    runFor(4.3);
    EXPECT_NE(str("Car2"), "unlocked") << "granted from the pop-up step, half a second after the panel";
    runFor(0.3);
    EXPECT_EQ(str("Car2"), "unlocked");
    EXPECT_EQ(num("CurrentCar"), 2);
    EXPECT_TRUE(gm.isGiftLevel);
    ASSERT_NE(GiftCars::instance, nullptr);
    ASSERT_EQ(GiftCars::instance->giftCarPopup.size(), 17u);
    EXPECT_FALSE(active(GiftCars::instance->giftCarPopup[2]));

    // The three buttons are on screen and can be pressed, but their operations do nothing while
    // isGiftLevel is set. The stored index staying at 3 confirms it for Next.
    for (const char* op : {"Next", "Restart", "MainMenu"}) {
        press(op);
        // Stop here otherwise: the reload would take the controller away.
        ASSERT_FALSE(active(gm.loadingPanel)) << op << " must be ignored during the grant";
    }
    EXPECT_EQ(num("StarterMode1"), 3);

    // The grant came at about 4.5 s and holds for two seconds. This stops at 6.4 s, still held,
    // and the next step at 6.6 s, when the hold is over and the pop-up is open.
    runFor(1.8);
    EXPECT_TRUE(gm.isGiftLevel);
    runFor(0.2);
    EXPECT_FALSE(gm.isGiftLevel);
    EXPECT_TRUE(active(GiftCars::instance->giftCarPopup[2]));
    // Its own button closes the pop-up.
    eng::Button* close = GiftCars::instance->giftCarPopup[2]->getComponentInChildren<eng::Button>();
    ASSERT_NE(close, nullptr);
    EXPECT_TRUE(close->press());
    EXPECT_FALSE(active(GiftCars::instance->giftCarPopup[2]));

    eng::Ref<GameManager> old = &gm;
    press("Next");
    EXPECT_EQ(num("StarterMode1"), 4);
    expectReloadAfter(old, GameManager::kLoadDelay);
    EXPECT_EQ(num("CurrentCar"), 2) << "the next race drives the gift";
}

TEST_F(RaceOutcomeTest, GiftScheduleHandsOutTheFirstCarNotOwnedOnlyAtItsLevel) {
    // `owned` lists the cars unlocked beforehand; the two indices are stored as they are, whether
    // or not a race with them is played.
    struct Case {
        std::set<int> owned;
        int starterMode1, starterMode2;
        int granted; // -1: none
    };
    // Only the first car not owned is considered, and only at its own level: cars 2, 3, 12 and 5
    // at "StarterMode1" 3, 6, 10 and 14, then 9 and 10 at "StarterMode2" 2 and 4. With {2, 3, 12}
    // owned the next is car 5, so index 14 grants it and index 10 gives nothing.
    const Case cases[] = {
        {{}, 3, 0, 2},
        {{}, 6, 0, -1}, // car 2 is still in line
        {{3}, 3, 0, 2},
        {{2}, 3, 0, -1},
        {{2}, 6, 0, 3},
        {{2, 3}, 10, 0, 12},
        {{2, 3, 12}, 14, 0, 5},
        {{2, 3, 12}, 10, 0, -1},
        {{2, 3, 12, 5}, 14, 2, 9},
        {{2, 3, 12, 5, 9}, 0, 4, 10},
        {{2, 3, 12, 5, 9}, 0, 2, -1},
        {{2, 3, 12, 5, 9, 10}, 3, 4, -1},
        {{}, 3, 9, -1}, // nothing at all while "StarterMode2" is 9
        {{2, 3, 12, 5}, 0, 9, -1},
    };
    const int schedule[] = {2, 3, 12, 5, 9, 10};
    for (const Case& c : cases) {
        std::string owned;
        for (int car : c.owned) owned += std::to_string(car) + " ";
        SCOPED_TRACE("owned {" + owned + "} StarterMode1 " + std::to_string(c.starterMode1) + " StarterMode2 " +
                     std::to_string(c.starterMode2));
        fresh();
        for (int car : c.owned) store().setString("Car" + std::to_string(car), "unlocked");
        store().setInt("StarterMode1", c.starterMode1);
        store().setInt("StarterMode2", c.starterMode2);
        // The stored indices count whatever mode is played.
        GameManager& gm = fixture(3, 0);
        // Car 7 is not in the schedule, so finding it unchanged below means that no gift was
        // equipped.
        store().setInt("CurrentCar", 7);

        EXPECT_EQ(GameManager::scheduledGiftCar(c.starterMode1, c.starterMode2), c.granted);
        gm.checkGiftCars();
        // Goes through the whole schedule, so that a car granted out of turn is noticed as well as
        // one that is missing.
        for (int car : schedule) {
            const bool shouldOwn = c.owned.count(car) || car == c.granted;
            EXPECT_EQ(str("Car" + std::to_string(car)) == "unlocked", shouldOwn) << "car " << car;
        }
        EXPECT_EQ(num("CurrentCar"), c.granted >= 0 ? c.granted : 7);
        EXPECT_EQ(gm.isGiftLevel, c.granted >= 0);
        runFor(2.1);
        EXPECT_FALSE(gm.isGiftLevel);
        if (c.granted >= 0) {
            EXPECT_TRUE(active(GiftCars::instance->giftCarPopup[static_cast<std::size_t>(c.granted)]));
        }
    }
}

TEST_F(RaceOutcomeTest, AGiftPopUpWaitsForGameTime) {
    GameManager& gm = race(1, 3);
    // Called directly, without a completion, so the two seconds of the hold start here.
    gm.checkGiftCars();
    EXPECT_EQ(str("Car2"), "unlocked") << "owned and equipped at once";
    EXPECT_EQ(num("CurrentCar"), 2);
    eng::Time::setTimeScale(0.0f);
    runFor(5.0);
    EXPECT_FALSE(active(GiftCars::instance->giftCarPopup[2]));
    EXPECT_TRUE(gm.isGiftLevel);
    eng::Time::setTimeScale(1.0f);
    runFor(2.1);
    EXPECT_TRUE(active(GiftCars::instance->giftCarPopup[2]));
    EXPECT_FALSE(gm.isGiftLevel);
}

TEST_F(RaceOutcomeTest, FinishingTheModeOpeningLevelsUnlocksTheNextModeAndHoldsNavigation) {
    struct Case {
        int mode, index;
        const char* modeKey;
    };
    // The unlock comes with the complete panel at 4.0 s, not with the pop-up step at 4.5 s. It
    // also holds the buttons for two seconds, so they are still held at 5.9 s and free at 6.1 s.
    for (const Case c : {Case{1, 2, "Mode2"}, Case{2, 19, "Mode3"}, Case{3, 19, "Mode4"}}) {
        SCOPED_TRACE(c.modeKey);
        fresh();
        // Two of the three cases have index 19, on which the rate prompt would appear too.
        store().setString("rate_on_google", "done");
        GameManager& gm = fixture(c.mode, c.index);
        gm.levelComplete();
        runFor(3.9);
        EXPECT_FALSE(store().hasKey(c.modeKey));
        runFor(0.2);
        EXPECT_EQ(str(c.modeKey), "unlock");
        EXPECT_TRUE(gm.isGiftLevel);
        gm.Next();
        ASSERT_FALSE(active(gm.loadingPanel)) << "Next must be ignored during the unlock";
        runFor(1.8);
        EXPECT_TRUE(gm.isGiftLevel);
        runFor(0.2);
        EXPECT_FALSE(gm.isGiftLevel);
        gm.Next();
        EXPECT_TRUE(active(gm.loadingPanel));
    }
    // A mode already open is not unlocked again and holds nothing.
    fresh();
    store().setString("Mode2", "unlock");
    GameManager& gm = fixture(1, 2);
    gm.levelComplete();
    runFor(4.1);
    // In the first case above the hold was on at this same moment, 4.1 s after the completion.
    EXPECT_FALSE(gm.isGiftLevel);
}

TEST_F(RaceOutcomeTest, TheRatePromptComesOnItsLevelsInsteadOfAGiftAndTheMenuIsToldOnOthers) {
    struct Case {
        int index;
        bool rated;
        bool popUp;
        const char* showRateUs;
    };
    // Indices 4, 9 and 19 open the prompt, 6 and 16 store "yes" under "show_rate_us" instead, and
    // 10 does neither. Once the player has rated, both are left out.
    const Case cases[] = {
        {4, false, true, ""},   {9, false, true, ""},  {19, false, true, ""}, {6, false, false, "yes"},
        {16, false, false, "yes"}, {10, false, false, ""}, {4, true, false, ""}, {6, true, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("index " + std::to_string(c.index) + (c.rated ? " rated" : ""));
        fresh();
        // Index 19 of mode 2 would otherwise unlock mode 3 and hold the buttons.
        for (int m = 2; m <= 4; ++m) store().setString("Mode" + std::to_string(m), "unlock");
        if (c.rated) store().setString("rate_on_google", "done");
        GameManager& gm = fixture(2, c.index);
        gm.levelComplete();
        // The pop-up step comes at 4.5 s and the prompt a second after it, so it is absent at 5.4
        // s and due by 5.6 s.
        runFor(5.4);
        EXPECT_FALSE(active(gm.rateUsPopUp)) << "a second after the pop-up step";
        runFor(0.2);
        EXPECT_EQ(active(gm.rateUsPopUp), c.popUp);
        EXPECT_EQ(str("show_rate_us"), c.showRateUs);
    }
    // On a prompt level the gift check is left out: mode 1 index 14 with car 5 next in line.
    fresh();
    // With these three owned, car 5 is next and index 14 of mode 1 is its level. If the gift check
    // ran, the car would be granted well within the 6.0 s below.
    for (int car : {2, 3, 12}) store().setString("Car" + std::to_string(car), "unlocked");
    GameManager& gm = race(1, 14);
    gm.levelComplete();
    runFor(6.0);
    EXPECT_TRUE(active(gm.rateUsPopUp));
    EXPECT_NE(str("Car5"), "unlocked");
    // The prompt's own button closes it.
    eng::Button* later = gm.rateUsPopUp->getComponentInChildren<eng::Button>();
    ASSERT_NE(later, nullptr);
    EXPECT_TRUE(later->press());
    EXPECT_FALSE(active(gm.rateUsPopUp));
}

// ---- Navigation ------------------------------------------------------------------------------

TEST_F(RaceOutcomeTest, RestartReloadsTheSameLevelBehindTheLoadingPanelWithAnInterstitial) {
    GameManager& gm = race(3, 6);
    loadVideoInterstitial();
    gm.levelFail();
    runFor(4.1);
    eng::Ref<GameManager> old = &gm;
    press("Restart");
    EXPECT_TRUE(active(gm.loadingPanel));
    // The ad is on screen a frame after the press. It is then closed without running another, so
    // only this one is taken off the reload delay.
    frames(1);
    EXPECT_EQ(engine->ads().onScreen(), "video");
    EXPECT_EQ(num("ModeIs", 1), 3);
    EXPECT_EQ(num("StarterMode3"), 6);
    ASSERT_TRUE(engine->ads().closeOnScreen(false));
    expectReloadAfter(old, GameManager::kLoadDelay - kDt);
}

TEST_F(RaceOutcomeTest, NextAndMenuShowTheVideoInterstitialAndThePauseExitsDoNot) {
    for (const char* op : {"Next", "MainMenu", "Restart_Pause", "MainMenu_Pause"}) {
        SCOPED_TRACE(op);
        fresh();
        GameManager& gm = race(1, 0);
        loadVideoInterstitial();
        // Both panels are opened by hand, so that the buttons of each can be pressed without
        // finishing or pausing the race.
        gm.completePanel->setActive(true);
        gm.pausePanel->setActive(true);
        press(op);
        frames(1);
        const bool pauseExit = std::string(op).find("_Pause") != std::string::npos;
        // A video was loaded in each case, so a count of 0 means that the exit did not ask for
        // one, not that none was there.
        EXPECT_EQ(engine->ads().shownCount("video"), pauseExit ? 0 : 1);
    }
}

// Menu and the pause variants leave for the level selection; the scene may not be in this build,
// so a load that was tried and reported counts as well.
bool loadedOrTried(eng::Engine& engine, const eng::LogCapture& log, const std::string& name) {
    // The log must hold the word scene followed by the name in quotes, so a line that merely
    // mentions the name does not count. The capture has to be started before the load is due.
    return engine.scene().name() == name || log.contains("scene \"" + name + "\"");
}

TEST_F(RaceOutcomeTest, MenuLeavesForTheLevelSelectionHalfASecondLater) {
    GameManager& gm = race(1, 8);
    gm.failPanel->setActive(true);
    // Neither silent nor full, so that the 1.0 expected at the end shows that leaving sets the
    // volume.
    eng::AudioListener::setVolume(0.3f);
    eng::LogCapture log;
    press("MainMenu");
    EXPECT_TRUE(active(gm.loadingPanel));
    runFor(0.4);
    EXPECT_FALSE(loadedOrTried(*engine, log, "LevelsSelection"));
    runFor(0.2);
    EXPECT_TRUE(loadedOrTried(*engine, log, "LevelsSelection"));
    EXPECT_FLOAT_EQ(eng::AudioListener::volume(), 1.0f);
    EXPECT_EQ(num("StarterMode1"), 8);
}

TEST_F(RaceOutcomeTest, ThePausePanelExitsRunTimeAgainAndTakeTheCarAway) {
    {
        SCOPED_TRACE("restart");
        GameManager& gm = race(2, 3);
        eng::Ref<eng::GameObject> car = gm.tempPlayer;
        press("gamePause");
        ASSERT_EQ(eng::Time::timeScale(), 0.0f);
        eng::Ref<GameManager> old = &gm;
        press("Restart_Pause");
        // Time runs again within the press itself, before a further frame.
        EXPECT_EQ(eng::Time::timeScale(), 1.0f);
        EXPECT_TRUE(active(gm.loadingPanel));
        frames(1);
        // Put away until the scene goes with it (a failed load gives it back).
        ASSERT_NE(car, nullptr);
        EXPECT_FALSE(car->activeInHierarchy());
        expectReloadAfter(old, GameManager::kLoadDelay - kDt);
        EXPECT_EQ(num("StarterMode2"), 3);
    }
    {
        SCOPED_TRACE("menu");
        fresh();
        GameManager& gm = race(2, 3);
        eng::Ref<eng::GameObject> car = gm.tempPlayer;
        press("gamePause");
        eng::LogCapture log;
        press("MainMenu_Pause");
        EXPECT_EQ(eng::Time::timeScale(), 1.0f);
        EXPECT_TRUE(active(gm.loadingPanel));
        frames(1);
        ASSERT_NE(car, nullptr);
        EXPECT_FALSE(car->activeInHierarchy());
        // Together with the frame above this is about 0.32 s after the press, before the half
        // second is up; the next 0.3 s go past it.
        runFor(0.3);
        EXPECT_FALSE(loadedOrTried(*engine, log, "LevelsSelection"));
        runFor(0.3);
        EXPECT_TRUE(loadedOrTried(*engine, log, "LevelsSelection"));
        // Either end is accepted. If "Levels" is still there the load failed and the pause must be
        // back as it was; if not, the new scene must be heard at full volume.
        if (engine->scene().name() == "Levels") {
            // The level selection did not open: back on the pause menu, paused and muted as before.
            EXPECT_EQ(eng::Time::timeScale(), 0.0f);
            EXPECT_FLOAT_EQ(eng::AudioListener::volume(), 0.0f);
            EXPECT_TRUE(car && car->activeInHierarchy());
        } else {
            EXPECT_FLOAT_EQ(eng::AudioListener::volume(), 1.0f) << "the pause muted the listener";
        }
    }
}

// An asset folder like the game's in which one scene is missing.
class AssetsWithout {
public:
    // The scenes are linked one by one so that the file named `scene` can be left out, while the
    // resources are linked as one folder. Nothing is copied from the source.
    explicit AssetsWithout(const std::string& scene) {
        namespace fs = std::filesystem;
        const fs::path source = SKYRAMP_SOURCE_ASSETS;
        // The process id keeps test programs running at the same time out of each other's folders.
        root_ = fs::temp_directory_path() / ("skyramp-without-" + scene + "-" + std::to_string(::getpid()));
        // Clears what an earlier process with the same id may have left, since creating a link
        // fails where one already exists.
        fs::remove_all(root_);
        fs::create_directories(root_ / "scenes");
        fs::create_directory_symlink(source / "resources", root_ / "resources");
        for (const auto& entry : fs::directory_iterator(source / "scenes"))
            if (entry.path().stem() != scene) fs::create_symlink(entry.path(), root_ / "scenes" / entry.path().filename());
    }
    // remove_all does not follow symbolic links, so this deletes the links and leaves the real
    // assets in place.
    ~AssetsWithout() { std::filesystem::remove_all(root_); }
    const std::filesystem::path& path() const { return root_; }

private:
    std::filesystem::path root_;
};

TEST_F(RaceOutcomeTest, AFailedSceneLoadGivesTheRaceScreenBackWithWorkingButtons) {
    const AssetsWithout assets(GameManager::kLevelSelectionScene);
    // Set before the loop, whose cases each begin with fresh(), so that both run with the scene
    // missing.
    assetDir = assets.path();
    struct Case {
        const char* name;
        bool fromPause; // the pause panel's exit, else the complete panel's
    };
    for (const Case c : {Case{"pause panel", true}, Case{"complete panel", false}}) {
        SCOPED_TRACE(c.name);
        fresh();
        GameManager& gm = race(1, 1); // a level with no unlock or gift holding the navigation
        eng::Ref<GameManager> controller = &gm;
        eng::Ref<eng::GameObject> car = gm.tempPlayer;
        if (c.fromPause) {
            press("gamePause");
            press("MainMenu_Pause");
        } else {
            gm.levelComplete();
            runFor(GameManager::kPanelDelay + 0.1);
            press("MainMenu");
        }
        // Starting the capture after the press is early enough, because the load is only tried
        // once kLoadDelay has passed.
        eng::LogCapture log;
        runFor(GameManager::kLoadDelay + 0.1);
        // Fatal, because the checks that follow use `gm`, which would be gone with the scene.
        ASSERT_NE(controller, nullptr) << "the race scene stays";
        EXPECT_TRUE(log.contains(GameManager::kLevelSelectionScene)) << "the failure is logged";
        EXPECT_FALSE(active(gm.loadingPanel));
        bool told = false;
        for (eng::Component* comp : engine->scene().components())
            if (auto* t = dynamic_cast<eng::Text*>(comp); t && t->alive() && t->gameObject().activeInHierarchy())
                told = told || t->text == GameManager::kLoadFailedToast;
        EXPECT_TRUE(told) << "the player is told";
        if (c.fromPause) {
            ASSERT_NE(car, nullptr) << "the car is still there";
            EXPECT_TRUE(car->activeInHierarchy());
            EXPECT_EQ(eng::Time::timeScale(), 0.0f) << "still paused";
            // Resume shows that the pause menu works after the failed load. Pausing once more and
            // restarting then shows that the failed load no longer blocks a new one.
            press("Resume");
            EXPECT_EQ(eng::Time::timeScale(), 1.0f);
            press("gamePause");
            press("Restart_Pause");
        } else {
            EXPECT_TRUE(usable("Next"));
            press("Restart");
        }
        // The buttons work again: the race reloads.
        runFor(GameManager::kLoadDelay + 0.1);
        // This load succeeds, because only the level selection is missing from the folder and
        // "Levels" is still linked in it.
        EXPECT_EQ(controller, nullptr);
        EXPECT_EQ(engine->scene().name(), "Levels");
    }
}

TEST_F(RaceOutcomeTest, EveryOutcomeButtonOfTheSceneReachesItsOperation) {
    GameManager& gm = load();
    // The panels that carry them, shown so their buttons are usable.
    for (const auto* p : {&gm.failPanel, &gm.completePanel, &gm.revivePanel, &gm.noThanksBtn, &gm.pausePanel})
        (*p)->setActive(true);
    // The names are matched with what the scene's buttons are bound to, so renaming an operation
    // on one side only makes this fail. noThanksBtn is shown separately above because it has a
    // flag of its own besides that of the revive panel.
    for (const char* op : {"Restart", "skipLevel", "MainMenu", "Next", "watchVideo", "noThanks", "Restart_Pause",
                           "MainMenu_Pause", "Resume"})
        EXPECT_TRUE(usable(op)) << op;
}

TEST_F(RaceOutcomeTest, ThePositionBoardFillsEveryRowWithOneRacersNameFlagAndIcon) {
    GameManager& gm = race(4, 0);
    auto* board = gm.posPanel ? gm.posPanel->getComponent<UIPositionStatus>() : nullptr;
    ASSERT_NE(board, nullptr) << "the position board has no UIPositionStatus";
    ASSERT_EQ(board->NameText.size(), 4u);
    ASSERT_EQ(board->positionShow.size(), 4u);
    // More names than rows, so the board has to pick which racers to show besides the player.
    ASSERT_GE(board->All_Names.size(), 5u);
    EXPECT_EQ(board->All_Names[0], "YOU");
    gm.showPositions();
    frames(1);

    std::set<std::string> shown;
    for (std::size_t row = 0; row < 4; ++row) {
        SCOPED_TRACE("row " + std::to_string(row));
        ASSERT_TRUE(board->NameText[row] && board->CountryFlagImage[row] && board->PlayerIconImage[row]);
        const std::string& name = board->NameText[row]->text;
        const auto at = std::find(board->All_Names.begin(), board->All_Names.end(), name);
        ASSERT_NE(at, board->All_Names.end()) << name;
        // Names, flags and icons are parallel lists. The place of the shown name is therefore also
        // the place of the two pictures the row must carry.
        const auto entry = static_cast<std::size_t>(at - board->All_Names.begin());
        // The row's pictures are its racer's, and they are there to draw.
        EXPECT_EQ(board->CountryFlagImage[row]->sprite, board->All_Flags[entry]);
        EXPECT_EQ(board->PlayerIconImage[row]->sprite, board->All_Icons[entry]);
        // A sprite is stored as a path below the resources folder without its extension, so ".png"
        // is added to look for the file.
        for (const std::string& sprite : {board->All_Flags[entry], board->All_Icons[entry]})
            EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(SKYRAMP_SOURCE_ASSETS) / "resources" / (sprite + ".png")))
                << sprite;
        shown.insert(name);
    }
    // The set drops repeated names, so four entries from four rows mean that no racer stands in
    // two of them.
    EXPECT_EQ(shown.size(), 4u) << "one racer per row";
    EXPECT_EQ(shown.count("YOU"), 1u);
}

} // namespace
