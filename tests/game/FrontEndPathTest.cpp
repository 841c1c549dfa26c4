// The whole path a player takes, headless, as the program runs it (the driver's commands): from the start-up scene's consent through the main menu's Play to the mode,
// level and car screens, a race finished by the autopilot, the complete panel's Next into the next
// level, another finish, and its Menu back to the level selection, checking the stored keys at each
// step.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "app/Driver.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Scene.h"
#include "platform/store/KeyValueStore.h"
#include "game/support/RaceSceneFixture.h"

namespace {

using nlohmann::json;
constexpr double kDt = 1.0 / 60.0;

class FrontEndPath : public racetest::RaceSceneFixture {
protected:
    void SetUp() override {
        RaceSceneFixture::SetUp();
        driver = std::make_unique<app::Driver>(*engine, kDt, [this](double dt) {
            engine->frame(dt);
            return true;
        });
    }
    void TearDown() override {
        driver.reset();
        RaceSceneFixture::TearDown();
    }
    json run(const json& cmd) {
        json answer = driver->execute(cmd);
        EXPECT_TRUE(answer.value("ok", false)) << cmd.dump() << " -> " << answer.dump();
        return answer;
    }
    void press(const std::string& button, json args = nullptr) {
        json cmd = {{"cmd", "press"}, {"button", button}};
        if (!args.is_null()) cmd["args"] = args;
        run(cmd);
    }
    std::string scene() const { return engine->scene().name(); }
    // Runs up to `seconds` of game time until `done` holds; false when it never did.
    template <class F>
    bool runUntil(double seconds, F done) {
        for (long f = 0; f < static_cast<long>(seconds / kDt); ++f) {
            if (done()) return true;
            engine->frame(kDt);
        }
        return done();
    }
    bool shown(const std::string& path) {
        eng::GameObject* g = engine->scene().findIncludingInactive(path);
        return g && g->activeInHierarchy();
    }
    // Drives the loaded race to its complete panel.
    void finishRace(const std::string& unlockKey) {
        ASSERT_TRUE(skipIntro()) << "the countdown never started";
        run({{"cmd", "autodrive"}, {"on", true}});
        ASSERT_TRUE(runUntil(150.0, [&] { return shown("RaceCanvas/CompletePanel"); }))
            << "the race was not completed; " << unlockKey << " = " << store().getString(unlockKey);
        EXPECT_EQ(store().getString(unlockKey), "unlock");
        EXPECT_EQ(store().getString("winorfail"), "win");
        runFor(3.0); // a gift car's pop-up, if the level gives one, holds the buttons this long
    }

    std::unique_ptr<app::Driver> driver;
};

TEST_F(FrontEndPath, FromTheStartPicksAModeLevelAndCarRacesAndComesBackThroughNextAndMenu) {
    run({{"cmd", "load"}, {"scene", "Splash"}}); // where the program starts
    EXPECT_TRUE(store().getString("isPolicyAgreed").empty());
    press("splash_handler.iAgreeBtn");
    ASSERT_TRUE(runUntil(15.0, [&] { return scene() == "MainMenu"; })) << "still in " << scene();
    EXPECT_EQ(store().getString("isPolicyAgreed"), "yes");
    frames(1);
    press("MenuManager.playBtnClick");
    ASSERT_TRUE(runUntil(3.0, [&] { return scene() == "ModeSelection"; })) << "still in " << scene();
    frames(1);
    // Whatever the main menu's first interstitial did, the mode buttons work.
    if (driver->execute({{"cmd", "adshown"}})["onScreen"].is_string()) run({{"cmd", "closead"}});
    press("ModeSelection.gotoLevels", {1});
    frames(2); // the load, then the new scene's first frame
    ASSERT_EQ(scene(), "LevelsSelection");
    EXPECT_EQ(store().getInt("ModeIs"), 1);

    press("LevelsManager.loadLevel_", {0});
    ASSERT_TRUE(runUntil(1.5, [&] { return scene() == "CarSelection"; }));
    frames(1);
    EXPECT_EQ(store().getInt("StarterMode1"), 0);

    press("CarsSelection.startButton");
    frames(1);
    ASSERT_EQ(scene(), "Levels");
    EXPECT_EQ(store().getInt("CurrentCar"), 0);
    frames(1);
    finishRace("levels_11");
    const int coinsAfterFirst = store().getInt("Coins");
    EXPECT_GE(coinsAfterFirst, 1000);

    press("GameManager.Next");
    ASSERT_TRUE(runUntil(3.0, [&] { return shown("RaceCanvas/GameplayPanel"); }));
    EXPECT_EQ(store().getInt("StarterMode1"), 1);
    EXPECT_EQ(store().getInt("ModeIs"), 1);
    frames(1);
    finishRace("levels_12");
    EXPECT_GE(store().getInt("Coins"), coinsAfterFirst + 1000);

    press("GameManager.MainMenu");
    ASSERT_TRUE(runUntil(3.0, [&] { return scene() == "LevelsSelection"; }));
    frames(1);
    // The list shows what the two races opened: levels 1 and 2 done, level 3 next.
    EXPECT_TRUE(shown("Canvas/LevelsM1/Strip/Level1/completed"));
    EXPECT_TRUE(shown("Canvas/LevelsM1/Strip/Level2/completed"));
    EXPECT_TRUE(shown("Canvas/LevelsM1/Strip/Level3/highlight"));
    EXPECT_FALSE(shown("Canvas/LevelsM1/Strip/Level3/Lock"));
    EXPECT_TRUE(shown("Canvas/LevelsM1/Strip/Level4/Lock"));
    EXPECT_EQ(store().getInt("CurrentCar"), 0);
}

} // namespace

namespace {

TEST_F(FrontEndPath, TheHighwayIsChosenOnItsTwoPanelsAndItsMenuExitComesBackToThem) {
    run({{"cmd", "load"}, {"scene", "ModeSelection"}});
    press("ModeSelection.gotoLevels", {5});
    frames(2);
    ASSERT_EQ(scene(), "LevelsSelection");
    press("LevelsManager.loadMode5Type", {1});
    press("LevelsManager.loadMode5Environment", {2});
    ASSERT_TRUE(runUntil(1.5, [&] { return scene() == "CarSelection"; }));
    frames(1);
    press("CarsSelection.startButton");
    frames(2);
    ASSERT_EQ(scene(), "Levels");
    EXPECT_EQ(store().getInt("ModeIs"), 5);
    EXPECT_EQ(store().getInt("SelectedModeIndex"), 1);
    EXPECT_EQ(store().getInt("SelectedEnvIndex"), 2);
    runFor(2.0);
    run({{"cmd", "call"}, {"component", "Lanex_Manager"}, {"method", "Pause_OnMenu"}});
    ASSERT_TRUE(runUntil(3.0, [&] { return scene() == "LevelsSelection"; }));
    frames(1);
    EXPECT_TRUE(shown("Canvas/LevelsM5Type"));
    EXPECT_FALSE(shown("Canvas/LevelsM1"));
}

} // namespace
