// The three selection screens driven through their real scenes and the headless driver's press:
// mode selection, level selection (marks, locks, the highway panels, the scroll to the last
// level, the delayed close button) and the garage (stepping, buying, Start), and what each screen
// does with a stored choice that holds no valid value.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <unistd.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "app/Driver.h"
#include "frontend/CarsSelection.h"
#include "frontend/LevelsManager.h"
#include "platform/anim/Animation.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/core/Time.h"
#include "platform/services/RemoteConfig.h"
#include "platform/store/KeyValueStore.h"
#include "platform/device/Screen.h"
#include "platform/ui/Button.h"
#include "platform/ui/FocusNavigation.h"
#include "platform/ui/Image.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Scrollbar.h"
#include "platform/ui/Widget.h"
#include "platform/vehicle/VehicleController.h"
#include "race/GameManager.h"
#include "race/carStatBars.h"
#include "game/support/RaceSceneFixture.h"

namespace {

using nlohmann::json;
// One frame in seconds at 60 frames a second, the step handed to each driver built below.
constexpr double kDt = 1.0 / 60.0;

// The common ground of the tests below: a race fixture supplying the engine and the store, plus a
// driver that presses buttons by their handler's name. Tests act through `press` or a driver
// command and then read the result back from the scene objects and from the store.
class SelectionTest : public racetest::RaceSceneFixture {
protected:
    // The base goes first because the driver is built around `*engine`. The callback is how the
    // driver moves time on: it runs one engine frame of the given length and answers true.
    void SetUp() override {
        RaceSceneFixture::SetUp();
        driver = std::make_unique<app::Driver>(*engine, kDt, [this](double dt) {
            engine->frame(dt);
            return true;
        });
    }
    // The driver goes before the base is torn down, since both it and its callback refer to the
    // engine.
    void TearDown() override {
        driver.reset();
        RaceSceneFixture::TearDown();
    }
    // Loads the scene at once and runs one frame, so a test sees its objects after a first update.
    // A failed load is recorded as a failure, but the assertion leaves only this helper: the
    // calling test goes on.
    void open(const std::string& scene) {
        ASSERT_TRUE(engine->loadSceneNow(scene)) << engine->lastLoadError();
        frames(1);
    }
    // Presses the button bound to the named handler. Without arguments the command carries no
    // "args" key at all; a braced argument such as {5} arrives as the one-element array [5]. The
    // answer's "ok" says whether the press went through, not whether the game granted what was
    // asked.
    json press(const std::string& button, json args = nullptr) {
        json cmd = {{"cmd", "press"}, {"button", button}};
        if (!args.is_null()) cmd["args"] = args;
        return driver->execute(cmd);
    }
    std::string scene() const { return engine->scene().name(); }
    // The search includes inactive objects, so that a hidden panel can be checked as well as a
    // visible one. A wrong path throws instead of giving null, which googletest reports as a
    // failure of the running test.
    eng::GameObject& object(const std::string& path) {
        eng::GameObject* g = engine->scene().findIncludingInactive(path);
        if (!g) throw std::runtime_error("no object " + path);
        return *g;
    }
    // True only when the object and all its parents are active; an active child of a closed panel
    // counts as not shown.
    bool shown(const std::string& path) { return object(path).activeInHierarchy(); }
    // Tells a key that was never written from one holding 0 or an empty text, which reading the
    // value alone could not do.
    bool absent(const std::string& key) { return store().kindOf(key) == eng::KeyValueStore::Kind::None; }

    // Bound to the engine that existed when it was made, so it has to be dropped before that
    // engine is replaced.
    std::unique_ptr<app::Driver> driver;
};

// ---- Mode selection --------------------------------------------------------------------------

TEST_F(SelectionTest, EachModeButtonStoresTheModeAndOpensTheLevelList) {
    // Every mode gets its own pass from a fresh start, so a choice stored by one pass cannot
    // satisfy the check of the next.
    for (int mode = 1; mode <= 5; ++mode) {
        SCOPED_TRACE(mode);
        // `SetUp` is called again by hand so that the driver is made anew around the engine this
        // pass uses.
        fresh();
        SetUp();
        store().setString("Mode3", "locked"); // whatever the race stored, every visit opens them
        open("ModeSelection");
        EXPECT_EQ(store().getString("Mode3"), "unlock");
        for (int m = 1; m <= 4; ++m)
            EXPECT_TRUE(object("Canvas/Modes/Mode" + std::to_string(m)).getComponent<eng::Button>()->isInteractable());
        const json answer = press("ModeSelection.gotoLevels", {mode});
        ASSERT_TRUE(answer.value("ok", false)) << answer.dump();
        EXPECT_EQ(store().getInt("ModeIs"), mode);
        EXPECT_TRUE(shown("Canvas/LoadingPanel"));
        // One frame is enough for this change of scene, unlike the level choice, which waits a
        // second before the garage opens.
        frames(1);
        EXPECT_EQ(scene(), "LevelsSelection");
    }
}

TEST_F(SelectionTest, TheModeEntranceStopsAfterTwoSecondsOfRealTimeEvenWhilePaused) {
    open("ModeSelection");
    auto* anim = object("Canvas/Modes").getComponent<eng::Animation>();
    ASSERT_NE(anim, nullptr);
    // With the time scale at zero, game time stands still. The entrance can then only end if its
    // two seconds are counted in real time.
    eng::Time::setTimeScale(0.0f);
    // The two waits close in on the limit: still running after 1.9 s, stopped after 1.9 + 0.2 =
    // 2.1 s.
    runFor(1.9);
    EXPECT_TRUE(anim->enabled());
    runFor(0.2);
    EXPECT_FALSE(anim->enabled());
}

TEST_F(SelectionTest, PromotedGameLinksOpenTheirStorePages) {
    open("ModeSelection");
    ASSERT_TRUE(press("ModeSelection.iconAD2").value("ok", false));
    EXPECT_NE(eng::Application::lastOpenedURL().find("citydrift"), std::string::npos) << eng::Application::lastOpenedURL();
}

// ---- Level selection -------------------------------------------------------------------------

std::string levelButton(int mode, int k) {
    // Mode and object names count from 1 but `k` counts from 0: mode 2 with k = 0 gives
    // "Canvas/LevelsM2/Strip/Level1".
    return "Canvas/LevelsM" + std::to_string(mode) + "/Strip/Level" + std::to_string(k + 1);
}

TEST_F(SelectionTest, LevelMarksFollowTheStoredLocks) {
    // One stored state and the marks it must produce. Levels are given by their index from 0, as
    // in the store's keys, not by the number on the button.
    struct Case {
        const char* name;
        int mode;
        std::vector<std::string> unlocked; // keys set to "unlock"
        // `locks` is only a sample of the levels that must show a lock, while `completed` is the
        // full list: a level missing from it must not carry the mark.
        std::vector<int> locks, completed;
        int highlight; // -1: none
    };
    // A key names the level it opens, and its presence marks the level before it as completed. So
    // "levels_13" alone opens index 3, completes index 2 and moves the highlight to 3, with 1 and
    // 2 still locked. "levels_120" names index 20, which has no button in mode 1; its effect is
    // that index 19 counts as completed and no level is left to highlight.
    const Case cases[] = {
        {"fresh install", 1, {}, {1, 2, 19}, {}, 0},
        {"only levels_13", 1, {"levels_13"}, {1, 2, 4}, {2}, 3},
        {"mode 2 in order", 2, {"levels_21", "levels_22"}, {3}, {0, 1}, 2},
        {"mode 1 all done", 1, {"levels_11", "levels_119", "levels_120"}, {2}, {0, 18, 19}, -1},
        {"mode 4 all done", 4, {"levels_49", "levels_410"}, {1}, {8, 9}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        SetUp();
        store().setInt("ModeIs", c.mode);
        for (const auto& k : c.unlocked) store().setString(k, "unlock");
        open("LevelsSelection");
        for (int m = 1; m <= 4; ++m) EXPECT_EQ(shown("Canvas/LevelsM" + std::to_string(m)), m == c.mode);
        EXPECT_FALSE(shown("Canvas/LevelsM5Type"));
        const int count = LevelsManager::levelCount(c.mode);
        for (int k = 0; k < count; ++k) {
            SCOPED_TRACE(k);
            const std::string b = levelButton(c.mode, k);
            const bool locked = std::find(c.locks.begin(), c.locks.end(), k) != c.locks.end();
            // The first level needs no key. For the others the key joins mode and index without a
            // separator: mode 2, index 1 is "levels_21".
            const bool open = k == 0 || std::find(c.unlocked.begin(), c.unlocked.end(),
                                                  "levels_" + std::to_string(c.mode) + std::to_string(k)) != c.unlocked.end();
            // Levels that are neither in the sample of locks nor opened by a key skip the lock
            // check, such as index 3 on a fresh install. Their completed and highlight marks are
            // still checked.
            if (locked || open) {
                EXPECT_EQ(shown(b + "/Lock"), locked);
                EXPECT_EQ(object(b).getComponent<eng::Button>()->isInteractable(), open);
            }
            EXPECT_EQ(shown(b + "/completed"), std::find(c.completed.begin(), c.completed.end(), k) != c.completed.end());
            EXPECT_EQ(shown(b + "/highlight"), k == c.highlight);
        }
    }
}

// Each level's best time under its number, none where there is none (or the stored one is no time).
TEST_F(SelectionTest, LevelButtonsShowTheirBestTimes) {
    store().setInt("ModeIs", 2);
    store().setString("levels_21", "unlock");
    store().setString("levels_22", "unlock");
    // The key ends in mode and level index, and the value is in milliseconds: 41,234 ms reads as
    // 0:41.23.
    store().setInt("BestTime_2_0", 41'234);
    // Minutes run on past the hour: 3,725,990 ms is 3725.99 s, which is 62 minutes and 5.99
    // seconds.
    store().setInt("BestTime_2_2", 3'725'990);
    // A negative number is no time, so the label stays empty although the level is open and the
    // key exists.
    store().setInt("BestTime_2_1", -5);
    store().setInt("BestTime_1_1", 20'000); // another mode's
    open("LevelsSelection");
    const char* want[] = {"0:41.23", "", "62:05.99", ""};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(object(levelButton(2, k) + "/BestTime").getComponent<eng::Text>()->text, want[k]);
    }
}

TEST_F(SelectionTest, ALockedLevelRefusesAndStoresNothing) {
    // No mode and no level key is stored by this test, so index 5 is locked, and a choice wrongly
    // accepted would land in "StarterMode1".
    open("LevelsSelection");
    const json answer = press("LevelsManager.loadLevel_", {5});
    EXPECT_FALSE(answer.value("ok", true)) << answer.dump();
    // Reached without its button (a scene binding, a script): still refused.
    ASSERT_TRUE(driver->execute({{"cmd", "call"}, {"component", "LevelsManager"}, {"method", "loadLevel_"}, {"args", {5}}})
                    .value("ok", false));
    // Longer than the one second an accepted choice takes to open the garage, so a late change of
    // scene would be caught too.
    runFor(1.5);
    EXPECT_TRUE(absent("StarterMode1"));
    EXPECT_EQ(scene(), "LevelsSelection");
    EXPECT_FALSE(shown("Canvas/LoadingPanel"));
}

TEST_F(SelectionTest, ALevelChoiceIsStoredAndTheGarageOpensOneSecondOfGameTimeLater) {
    store().setInt("ModeIs", 2);
    // Opens index 4, the level pressed below. Index 0 needs no key, so if the second press is
    // turned down, the lock is not the reason.
    store().setString("levels_24", "unlock");
    open("LevelsSelection");
    ASSERT_TRUE(press("LevelsManager.loadLevel_", {4}).value("ok", false));
    // A second press while the loading panel is up changes nothing.
    press("LevelsManager.loadLevel_", {0});
    EXPECT_EQ(store().getInt("StarterMode2"), 4);
    EXPECT_TRUE(shown("Canvas/LoadingPanel"));
    // 0.9 s is just short of the delay, and 0.9 + 0.15 = 1.05 s is just past it.
    runFor(0.9);
    EXPECT_EQ(scene(), "LevelsSelection");
    runFor(0.15);
    EXPECT_EQ(scene(), "CarSelection");
}

TEST_F(SelectionTest, HighwayStoresTheTypeThenTheSceneryAndOpensTheGarage) {
    // Mode 5 has no list of levels: the player picks a type, then a scenery, and only the second
    // choice leads on to the garage.
    store().setInt("ModeIs", 5);
    open("LevelsSelection");
    EXPECT_TRUE(shown("Canvas/LevelsM5Type"));
    EXPECT_FALSE(shown("Canvas/LevelM5Envronment"));
    for (int m = 1; m <= 4; ++m) EXPECT_FALSE(shown("Canvas/LevelsM" + std::to_string(m)));
    ASSERT_TRUE(press("LevelsManager.loadMode5Type", {1}).value("ok", false));
    EXPECT_EQ(store().getInt("SelectedModeIndex"), 1);
    EXPECT_FALSE(shown("Canvas/LevelsM5Type"));
    EXPECT_TRUE(shown("Canvas/LevelM5Envronment"));
    // The first step must write nothing for the second, which the player has not chosen yet.
    EXPECT_TRUE(absent("SelectedEnvIndex"));
    ASSERT_TRUE(press("LevelsManager.loadMode5Environment", {2}).value("ok", false));
    EXPECT_EQ(store().getInt("SelectedEnvIndex"), 2);
    runFor(1.05);
    EXPECT_EQ(scene(), "CarSelection");
}

TEST_F(SelectionTest, TheMiddleSceneInterstitialFollowsItsRemoteSwitch) {
    for (bool on : {false, true}) {
        SCOPED_TRACE(on);
        fresh();
        SetUp();
        // The ad is set to load in both passes, so the remote switch is the only thing that
        // differs between them.
        driver->execute({{"cmd", "ads"}, {"interstitial", "loads"}});
        driver->execute({{"cmd", "remote"}, {"values", {{"is_show_int_middle_scene", on}}}, {"fetch", "success"}});
        open("LevelsSelection");
        engine->remoteConfig().waitIdle(); // the fetched values are in
        driver->execute({{"cmd", "call"}, {"component", "myAdsManager"}, {"method", "RequestAdmobInterstitialVideo"}});
        runFor(1.0); // the video is loaded
        press("LevelsManager.loadLevel_", {0});
        frames(2);
        const json shownAds = driver->execute({{"cmd", "adshown"}});
        // Either of the two interstitial slots counts. The sum is compared with zero first, and
        // that truth value must equal the switch.
        EXPECT_EQ(shownAds["shown"]["video"].get<int>() + shownAds["shown"]["menu"].get<int>() > 0, on) << shownAds.dump();
    }
}

TEST_F(SelectionTest, TheLevelListOpensScrolledToTheLastChosenLevel) {
    struct Case {
        // `index` is the stored level from 0, and `value` is the scroll bar's position from 0
        // (start) to 1 (end).
        int mode, index;
        float value;
    };
    // Level 5 of mode 2: 5/20; level 10 of mode 1: (10 + 2)/20; level 10 of mode 4: 10/9, the end.
    for (const Case& c : {Case{2, 4, 0.25f}, Case{1, 9, 0.6f}, Case{4, 9, 1.0f}, Case{1, 0, 0.0f}}) {
        // Puts mode and index into one number for the failure message: mode 2, index 4 shows as
        // 204. The last case is the exception to mode 1's sum: its first level stays at 0, not at
        // (1 + 2)/20 = 0.15.
        SCOPED_TRACE(c.mode * 100 + c.index);
        fresh();
        SetUp();
        store().setInt("ModeIs", c.mode);
        store().setInt("StarterMode" + std::to_string(c.mode), c.index);
        open("LevelsSelection");
        auto* bar = object("Canvas/LevelsM" + std::to_string(c.mode) + "/ScrollBar").getComponent<eng::Scrollbar>();
        EXPECT_FLOAT_EQ(bar->value(), 0.0f); // not before 0.1 s of real time
        const std::string list = "Canvas/LevelsM" + std::to_string(c.mode);
        // Taken while the bar is still at 0, as the reference for how far the strip moves.
        const float startX = eng::Widget::layoutOf(object(list + "/Strip"))->anchoredPosition.x;
        // Stops game time, so the scroll can only happen if its delay runs on real time.
        eng::Time::setTimeScale(0.0f);
        runFor(0.15);
        EXPECT_NEAR(bar->value(), c.value, 1e-5);
        // The list itself has moved with the bar.
        const float range = object(list).getComponent<eng::ScrollView>()->range.x;
        EXPECT_GT(range, 0.0f);
        EXPECT_NEAR(eng::Widget::layoutOf(object(list + "/Strip"))->anchoredPosition.x, startX - range * c.value, 1e-3);
    }
}

TEST_F(SelectionTest, APopupCloseButtonAppearsAfterTheRemoteDelayEachTimeItOpens) {
    driver->execute({{"cmd", "remote"}, {"values", {{"popup_cross_time", 3}}}, {"fetch", "success"}});
    open("LevelsSelection");
    engine->remoteConfig().waitIdle(); // the fetched values are in
    frames(2);
    const std::string popup = "Canvas/MoreGamesPopup";
    // The second visit proves that the wait starts over, and that the button is not simply left
    // visible from the first.
    for (int visit = 0; visit < 2; ++visit) {
        SCOPED_TRACE(visit);
        ASSERT_TRUE(press("GameObject.SetActive", {true}).value("ok", false));
        ASSERT_TRUE(shown(popup));
        // The remote value is 3 seconds: the button is still hidden at 2.9 s and visible at 3.1 s.
        runFor(2.9);
        EXPECT_FALSE(shown(popup + "/Card/Close"));
        runFor(0.2);
        EXPECT_TRUE(shown(popup + "/Card/Close"));
        object(popup).setActive(false);
        // `activeSelf` is needed here: under a closed popup `shown` would be false whatever the
        // button's own state. The button itself must be switched off, or it would be there at once
        // on the next opening.
        EXPECT_FALSE(object(popup + "/Card/Close").activeSelf());
    }
}

// ---- The garage ------------------------------------------------------------------------------

std::string carModel(int car) {
    // Model names have two digits: car 5 is "Turntable/Car05", car 12 is "Turntable/Car12".
    const char* n = car < 10 ? "Turntable/Car0" : "Turntable/Car";
    return n + std::to_string(car);
}

TEST_F(SelectionTest, TheGarageStepsThroughEveryCarAndWraps) {
    open("CarSelection");
    auto* garage = CarsSelection::instance.get();
    ASSERT_NE(garage, nullptr);
    ASSERT_EQ(garage->carCount(), GameManager::kCarCount);
    EXPECT_TRUE(shown(carModel(0)));
    EXPECT_TRUE(shown("Canvas/Start"));
    EXPECT_FALSE(shown("Canvas/Buy"));
    // One step left from car 0 wraps round to the last, index 16.
    press("CarsSelection.leftButton");
    EXPECT_EQ(garage->current_car, 16);
    // The first step right wraps from 16 back to 0; after that the step number is the car's index.
    // Seventeen steps therefore visit every car once and end on car 16, which the price check
    // below relies on.
    for (int step = 0; step < 17; ++step) {
        press("CarsSelection.rightButton");
        const int car = step == 0 ? 0 : step;
        ASSERT_EQ(garage->current_car, car);
        // Exactly one model may stand on the turntable, so all the others are checked at each
        // step.
        for (int other = 0; other < 17; ++other) EXPECT_EQ(shown(carModel(other)), other == car) << car;
        // Nothing has been bought, so only car 0 can be started and each other car shows its
        // price.
        EXPECT_EQ(shown("Canvas/Start"), car == 0);
        EXPECT_EQ(shown("Canvas/Price"), car != 0);
    }
    // The price tag has no separators; the coin label has them.
    store().setInt("Coins", 1500);
    // The coins were changed in the store directly, so the label is refreshed by hand.
    garage->updateCoins();
    EXPECT_EQ(object("Canvas/Coins/Value").getComponent<eng::Text>()->text, "1,500");
    EXPECT_EQ(object("Canvas/Price/Value").getComponent<eng::Text>()->text, std::to_string(garage->car_price[16]));
}

TEST_F(SelectionTest, BuyingPaysThePriceOnceAndOnlyWithEnoughCoins) {
    open("CarSelection");
    auto* garage = CarsSelection::instance.get();
    press("CarsSelection.rightButton");
    // Read from the garage instead of written here, so the test holds when prices change.
    const int price = garage->car_price[1];
    ASSERT_GT(price, 0);
    // One coin short: nothing changes.
    store().setInt("Coins", price - 1);
    // The press itself succeeds even though the purchase is refused; the refusal shows in the
    // coins and the missing "Car1" key.
    ASSERT_TRUE(press("CarsSelection.buyButton").value("ok", false));
    EXPECT_EQ(store().getInt("Coins"), price - 1);
    EXPECT_TRUE(absent("Car1"));
    EXPECT_TRUE(shown("Canvas/Buy"));
    // Exactly the price, pressed twice: paid once, owned, Start offered, "CurrentCar" untouched.
    store().setInt("Coins", price);
    press("CarsSelection.buyButton");
    // Calls the method directly, because the Buy button is expected to be gone after the first
    // purchase.
    garage->buyButton();
    EXPECT_EQ(store().getInt("Coins"), 0);
    EXPECT_EQ(store().getString("Car1"), "unlocked");
    EXPECT_TRUE(shown("Canvas/Start"));
    EXPECT_FALSE(shown("Canvas/Buy"));
    EXPECT_TRUE(shown("Canvas/Owned"));
    EXPECT_EQ(object("Canvas/Coins/Value").getComponent<eng::Text>()->text, "0");
    // Buying does not choose the car: "CurrentCar" is written by Start.
    EXPECT_TRUE(absent("CurrentCar"));
}

TEST_F(SelectionTest, AGiftCarIsShownOwned) {
    store().setString("Car5", "unlocked"); // as the race's gift stores it
    // An owned car is also accepted as the stored choice, so the garage opens on it instead of on
    // car 0.
    store().setInt("CurrentCar", 5);
    open("CarSelection");
    EXPECT_TRUE(shown(carModel(5)));
    EXPECT_TRUE(shown("Canvas/Start"));
    EXPECT_FALSE(shown("Canvas/Price"));
}

TEST_F(SelectionTest, TheBarsMoveFromTheirFillsToTheShownCar) {
    open("CarSelection");
    auto* specs = carSpecs::instance.get();
    ASSERT_NE(specs, nullptr);
    // Gives the bars time to settle on car 0's values, so that `first` is a resting fill and not
    // one in motion.
    runFor(1.0);
    const float first = specs->accBar->fillAmount();
    EXPECT_FLOAT_EQ(first, specs->myCarSpecs[0].carAccValue);
    press("CarsSelection.leftButton"); // car 16
    // Only a few hundredths of a second, to catch the bar on its way: already off the old fill but
    // still close to it.
    runFor(0.04);
    const float moving = specs->accBar->fillAmount();
    EXPECT_NE(moving, first);
    EXPECT_LT(std::abs(moving - first), 0.1f); // from the old fill, not from empty
    runFor(1.0);
    EXPECT_FLOAT_EQ(specs->accBar->fillAmount(), specs->myCarSpecs[16].carAccValue);
}

TEST_F(SelectionTest, StartStoresTheShownCarAndRacesIt) {
    store().setString("Car3", "unlocked");
    store().setInt("CurrentCar", 0);
    open("CarSelection");
    // Three steps from car 0 reach car 3. It is stored as owned, so Start is there to be pressed.
    for (int i = 0; i < 3; ++i) press("CarsSelection.rightButton");
    ASSERT_TRUE(press("CarsSelection.startButton").value("ok", false));
    EXPECT_EQ(store().getInt("CurrentCar"), 3);
    frames(2);
    ASSERT_EQ(scene(), "Levels");
    ASSERT_TRUE(skipIntro()) << "the countdown never started";
    const GameManager::CarEntry* entry = GameManager::carEntry(3);
    eng::VehicleController* car = eng::VehicleController::playerCar();
    ASSERT_NE(car, nullptr);
    // The vehicle in the race is recognised by its object name: "F" for a formula entry or "S" for
    // any other, followed by the model number.
    EXPECT_EQ(car->gameObject().name(), std::string(entry->formula ? "F" : "S") + std::to_string(entry->model));
}

TEST_F(SelectionTest, BackLeavesTheStoredCarAlone) {
    store().setString("Car2", "unlocked");
    store().setInt("CurrentCar", 2);
    open("CarSelection");
    // Moves on to car 3, so the car on show differs from the stored one when Back is pressed.
    press("CarsSelection.rightButton");
    ASSERT_TRUE(press("CarsSelection.backbtn").value("ok", false));
    frames(1);
    EXPECT_EQ(scene(), "LevelsSelection");
    EXPECT_EQ(store().getInt("CurrentCar"), 2);
}

// ---- Stored choices that hold no valid value ------------------------------------------------

class BadStoredChoiceTest : public SelectionTest {
protected:
    // Starts a new engine on a data directory of its own, fills the store with valid values, lets
    // `bad` spoil some of them and saves the result. Call it before opening a scene; it can be
    // called again within a test, since it clears the directory each time.
    void configureStore(const std::function<void(eng::KeyValueStore&)>& bad) {
        // The process id keeps test programs running at the same time out of each other's
        // directory.
        dir = std::filesystem::temp_directory_path() / ("skyramp-bad-choice-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        // The driver refers to the old engine, so it goes first; the new one is made at the end,
        // once the new engine exists.
        driver.reset();
        engine.reset();
        eng::Engine::Config c;
        c.seed = 1;
        c.dataDir = dir;
        engine = std::make_unique<eng::Engine>(c);
        // An otherwise ordinary save, so a screen's fallback can be seen to leave the good values
        // alone as well.
        store().setString("Mode2", "unlock");
        store().setString("Mode3", "unlock");
        store().setString("Mode4", "unlock");
        store().setString("Mode5", "unlock");
        store().setInt("Coins", 4321);
        store().setString("levels_11", "unlock");
        // Runs last so that it can overwrite any of the values above.
        bad(store());
        // The store must reach the disk before `before` is read, because `fileText` reads the file
        // and not the values in memory.
        ASSERT_TRUE(store().flush());
        before = fileText();
        SelectionTest::driver = std::make_unique<app::Driver>(*engine, kDt, [this](double dt) {
            engine->frame(dt);
            return true;
        });
    }
    // The whole save file as text. Comparing it with `before` shows any saved change, whichever
    // key it touches.
    std::string fileText() {
        std::ifstream in(store().file());
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void TearDown() override {
        SelectionTest::TearDown();
        std::filesystem::remove_all(dir);
    }
    std::filesystem::path dir;
    // The save file as it stood before the screen under test was opened.
    std::string before;
};

TEST_F(BadStoredChoiceTest, TheLevelListShowsModeOneForAModeOutOfRange) {
    // The three ways a mode can be wrong: below the range 1 to 5, above it, and text where a
    // number belongs.
    const std::function<void(eng::KeyValueStore&)> bads[] = {
        [](eng::KeyValueStore& s) { s.setInt("ModeIs", 0); },
        [](eng::KeyValueStore& s) { s.setInt("ModeIs", 7); },
        [](eng::KeyValueStore& s) { s.setString("ModeIs", "three"); },
    };
    for (const auto& bad : bads) {
        configureStore(bad);
        // Must exist before the scene opens, as the message about the stored value may come while
        // it loads.
        eng::LogCapture log;
        open("LevelsSelection");
        runFor(0.3);
        SCOPED_TRACE(before);
        EXPECT_TRUE(log.contains("\"ModeIs\""));
        EXPECT_TRUE(shown("Canvas/LevelsM1"));
        EXPECT_FALSE(shown("Canvas/LevelsM5Type"));
        EXPECT_EQ(fileText(), before) << "the fallback wrote to the store";
        // Picking a level then stores the mode it belongs to, so the race plays that level.
        ASSERT_TRUE(press("LevelsManager.loadLevel_", {1}).value("ok", false));
        // The fallback only shows mode 1; it is the player's pick that replaces the bad value.
        // Index 1 can be picked because `configureStore` stores "levels_11".
        EXPECT_EQ(store().getInt("ModeIs"), 1);
        EXPECT_EQ(store().getInt("StarterMode1"), 1);
    }
}

TEST_F(BadStoredChoiceTest, ALevelPastTheModesEndScrollsToTheStart) {
    configureStore([](eng::KeyValueStore& s) {
        s.setInt("ModeIs", 2);
        // Index 25 is beyond the last level of mode 2, while the mode itself is valid, so the
        // right list opens and only its scroll position falls back.
        s.setInt("StarterMode2", 25);
    });
    eng::LogCapture log;
    open("LevelsSelection");
    // Well past the 0.1 s after which the list scrolls, so a bar at 0 means it was left at the
    // start and not that it had yet to move.
    runFor(0.3);
    EXPECT_TRUE(log.contains("\"StarterMode2\""));
    EXPECT_FLOAT_EQ(object("Canvas/LevelsM2/ScrollBar").getComponent<eng::Scrollbar>()->value(), 0.0f);
    EXPECT_EQ(fileText(), before);
}

TEST_F(BadStoredChoiceTest, TheGarageShowsTheFirstCarForACarThatIsNotThere) {
    // Car 7 exists but has no "Car7" key, so a choice within range is still refused when the car
    // is not owned.
    for (int bad : {-1, 99, 7 /* not owned */}) {
        SCOPED_TRACE(bad);
        configureStore([bad](eng::KeyValueStore& s) { s.setInt("CurrentCar", bad); });
        eng::LogCapture log;
        open("CarSelection");
        runFor(0.3);
        EXPECT_TRUE(log.contains("\"CurrentCar\"") || log.contains("CurrentCar"));
        EXPECT_EQ(CarsSelection::instance->current_car, 0);
        EXPECT_TRUE(shown(carModel(0)));
        EXPECT_TRUE(shown("Canvas/Start"));
        EXPECT_EQ(fileText(), before);
    }
}

} // namespace

// ---- Keyboard and controller -----------------------------------------------------------------

namespace {

class SelectionKeysTest : public SelectionTest {
protected:
    void SetUp() override {
        SelectionTest::SetUp();
        // Clears the focus so that each test begins without a ring. The first key tapped then only
        // shows it, which the expected paths depend on.
        eng::FocusNavigation::reset();
    }
    // Taps a key; answers the focused widget's path ("" for none).
    std::string tap(const std::string& key) {
        const json answer = driver->execute({{"cmd", "key"}, {"key", key}});
        EXPECT_TRUE(answer.value("ok", false)) << answer.dump();
        return answer["focus"].is_string() ? answer["focus"].get<std::string>() : "";
    }
    // Asks for the focus without sending a key, so that looking does not move it.
    std::string focusNow() {
        const json answer = driver->execute({{"cmd", "focus"}});
        return answer["focus"].is_string() ? answer["focus"].get<std::string>() : "";
    }
};

TEST_F(SelectionKeysTest, ArrowsAndReturnPickAModeALevelAndACarAndEscapeStepsBack) {
    // Opens index 1, which makes Level2 the next level to play and so the place where the focus
    // starts in mode 1's list.
    store().setString("levels_11", "unlock");
    open("ModeSelection");
    EXPECT_EQ(tap("RightArrow"), "Canvas/Modes/Mode1"); // the first key shows the ring
    EXPECT_EQ(tap("RightArrow"), "Canvas/Modes/Mode2");
    tap("Return");
    frames(1);
    ASSERT_EQ(scene(), "LevelsSelection");
    EXPECT_EQ(store().getInt("ModeIs"), 2);
    // Escape goes back to the modes; the level list of mode 1 then opens on its next level.
    tap("Escape");
    frames(1);
    ASSERT_EQ(scene(), "ModeSelection");
    tap("Return"); // the focus starts on mode 1
    frames(1);
    ASSERT_EQ(scene(), "LevelsSelection");
    EXPECT_EQ(focusNow(), "Canvas/LevelsM1/Strip/Level2");
    tap("Escape");
    frames(1);
    ASSERT_EQ(scene(), "ModeSelection");
    tap("Return");
    frames(1);
    EXPECT_EQ(tap("UpArrow"), "Canvas/LevelsM1/Strip/Level1");
    EXPECT_EQ(tap("DownArrow"), "Canvas/LevelsM1/Strip/Level2");
    tap("Return");
    EXPECT_EQ(store().getInt("StarterMode1"), 1);
    // Past the one second between choosing a level and the garage opening.
    runFor(1.1);
    ASSERT_EQ(scene(), "CarSelection");
    frames(1);
    // Car 0 is owned, so Start is offered and takes the focus; a single Return would begin the
    // race.
    EXPECT_EQ(focusNow(), "Canvas/Start");
    tap("Escape");
    frames(1);
    EXPECT_EQ(scene(), "LevelsSelection");
    tap("Return");
    runFor(1.1);
    ASSERT_EQ(scene(), "CarSelection");
    tap("Return");
    frames(1);
    EXPECT_EQ(scene(), "Levels");
    EXPECT_EQ(store().getInt("CurrentCar"), 0);
}

TEST_F(SelectionKeysTest, TheFocusScrollsTheLevelListAndThePopupKeepsTheKeys) {
    // Fifteen keys open the indexes 1 to 15, and index 15 is the button named Level16.
    for (int k = 1; k <= 15; ++k) store().setString("levels_1" + std::to_string(k), "unlock");
    open("LevelsSelection");
    auto* bar = object("Canvas/LevelsM1/ScrollBar").getComponent<eng::Scrollbar>();
    EXPECT_FLOAT_EQ(bar->value(), 0.0f);
    // The focus starts on level 16, the next one, off the right edge: showing it scrolls there.
    EXPECT_EQ(tap("DownArrow"), "Canvas/LevelsM1/Strip/Level16");
    frames(1);
    // Moving the focus has to move the bar as well, not only the strip.
    EXPECT_GT(bar->value(), 0.5f);
    const eng::ScreenRect r = object("Canvas/LevelsM1/Strip/Level16").getComponent<eng::Button>()->screenRect(
        {static_cast<float>(eng::Screen::width()), static_cast<float>(eng::Screen::height())});
    // Checks the left and right edges only, since the list scrolls sideways: the whole width of
    // the button must be on the screen.
    EXPECT_GE(r.x, 0.0f);
    EXPECT_LE(r.x + r.width, static_cast<float>(eng::Screen::width()));
    // An open popup holds the focus; Escape closes it and leaves the screen where it was.
    object("Canvas/MoreGamesPopup").setActive(true);
    frames(1);
    // Tab must land on something inside the popup, not on the level list behind it.
    EXPECT_NE(tap("Tab").find("Canvas/MoreGamesPopup/"), std::string::npos);
    tap("Escape");
    EXPECT_FALSE(shown("Canvas/MoreGamesPopup"));
    frames(1);
    // The same Escape would lead back to mode selection if it also reached the screen behind the
    // popup.
    EXPECT_EQ(scene(), "LevelsSelection");
}

} // namespace
