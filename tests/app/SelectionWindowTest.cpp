// The selection screens as a player sees them in the window, played with the keyboard alone from the
// start-up scene: each selection screen's title, the focus ring on the focused button and the
// garage's car on its stand are drawn, and the keys lead from the consent through the main menu and
// the mode, level and car buttons into the race.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "app/DesktopApp.h"
#include "app/Driver.h"
#include "app/Window.h"
#include "app/support/Shot.h"
#include "app/support/TestWindow.h"
#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/ui/FocusNavigation.h"
#include "platform/ui/Selectable.h"

namespace {

using nlohmann::json;

bool white(int r, int g, int b) { return r > 225 && g > 225 && b > 225; }
// The first car's body is painted yellow.
bool carYellow(int r, int g, int b) { return r > 170 && g > 140 && b < 90; }
// The accent colour of the highlight frame and the coin balance.
bool accent(int r, int g, int b) { return r > 220 && g > 110 && g < 170 && b < 60; }
// The keyboard's focus ring: a brighter yellow than the accent.
bool ring(int r, int g, int b) { return r > 235 && g > 190 && g < 230 && b < 70; }

} // namespace

TEST(SelectionWindowTest, TheKeyboardAlonePlaysFromTheStartToTheRaceAndEachScreenIsDrawn) {
    if (std::string why = app::Window::missingDisplayReason(); !why.empty())
        GTEST_SKIP() << "needs a display (run under xvfb-run): " << why;
    const auto dir = freshTestDir("select-window");
    {
        eng::Engine engine;
        app::DesktopApp desktop;
        std::string error;
        ASSERT_TRUE(openTestWindow(desktop, engine, dir, error)) << error;
        app::Driver driver(engine, 1.0 / 30.0, [&desktop](double dt) { return desktop.frame(dt); });
        auto run = [&](const json& cmd) {
            const json answer = driver.execute(cmd);
            EXPECT_TRUE(answer.value("ok", false)) << cmd.dump() << " -> " << answer.dump();
        };
        auto shoot = [&](const std::string& name) {
            EXPECT_TRUE(desktop.screenshot(dir / (name + ".png"), error)) << error;
            return Shot::load(dir / (name + ".png"));
        };
        auto tap = [&](const char* key) { run({{"cmd", "key"}, {"key", key}}); };
        run({{"cmd", "set"}, {"key", "levels_11"}, {"string", "unlock"}});
        run({{"cmd", "load"}, {"scene", "Splash"}}); // where the game starts
        tap("Tab");    // shows the focus: the agree button
        tap("Return"); // agree
        run({{"cmd", "run"}, {"seconds", 5.0}});
        ASSERT_EQ(engine.scene().name(), "MainMenu");
        tap("Escape"); // a fresh install gets the daily gift first: close it
        tap("Return"); // Play
        run({{"cmd", "run"}, {"seconds", 1.5}});
        ASSERT_EQ(engine.scene().name(), "ModeSelection");
        run({{"cmd", "run"}, {"seconds", 0.7}});
        EXPECT_EQ(eng::FocusNavigation::focused()->gameObject().path(), "Canvas/Modes/Mode1");
        tap("RightArrow"); // mode 2
        run({{"cmd", "run"}, {"seconds", 0.1}});
        const Shot modes = shoot("modes");
        ASSERT_GT(modes.width, 0);
        const int w = modes.width, h = modes.height;
        EXPECT_GT(modes.count(w / 3, 0, w * 2 / 3, h / 8, white), w * h / 2000) << "no title";
        EXPECT_GT(modes.count(0, h / 4, w, h * 3 / 4, white), w * h / 1000) << "no mode captions";
        // The ring stands round the second card, not the first.
        EXPECT_GT(modes.count(w * 2 / 10, h / 5, w * 4 / 10, h * 4 / 5, ring), w * h / 2000) << "no focus ring on mode 2";
        EXPECT_EQ(modes.count(0, h / 5, w * 2 / 10 - 4, h * 4 / 5, ring), 0);

        tap("LeftArrow");
        tap("Return"); // mode 1
        run({{"cmd", "run"}, {"seconds", 0.2}});
        EXPECT_EQ(engine.scene().name(), "LevelsSelection");
        const Shot levels = shoot("levels");
        EXPECT_GT(levels.count(w / 3, 0, w * 2 / 3, h / 8, white), w * h / 2000) << "no title";
        // Level 2 is the next one: the highlight frame and the focus ring are on it, left in the list.
        EXPECT_GT(levels.count(0, h / 4, w / 2, h * 3 / 4, accent), w * h / 1000) << "no highlighted level";
        EXPECT_GT(levels.count(0, h / 4, w / 2, h * 3 / 4, ring), w * h / 2000) << "no focus ring on the level";

        tap("Return");
        run({{"cmd", "run"}, {"seconds", 1.2}});
        EXPECT_EQ(engine.scene().name(), "CarSelection");
        const Shot garage = shoot("garage");
        EXPECT_GT(garage.count(w / 3, 0, w * 2 / 3, h / 8, white), w * h / 2000) << "no title";
        EXPECT_GT(garage.count(w / 8, h / 4, w * 3 / 4, h * 3 / 4, carYellow), w * h / 100) << "no car on the stand";
        EXPECT_GT(garage.count(w / 3, h * 4 / 5, w * 3 / 4, h, ring), w * h / 2000) << "no focus ring on Start";

        tap("Return");
        run({{"cmd", "run"}, {"seconds", 0.2}});
        EXPECT_EQ(engine.scene().name(), "Levels");
        desktop.close();
    }
    std::filesystem::remove_all(dir);
}
