// The selection screens as a player sees them in the window: each screen's title, its buttons,
// and the garage's car on its stand are drawn; the path from the mode buttons to the race runs
// through the window's frame loop.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "app/DesktopApp.h"
#include "app/Driver.h"
#include "app/StartStep.h"
#include "app/Window.h"
#include "app/support/Shot.h"
#include "platform/core/Engine.h"
#include "platform/core/Scene.h"

namespace {

using nlohmann::json;

bool white(int r, int g, int b) { return r > 225 && g > 225 && b > 225; }
// The first car's body is painted yellow.
bool carYellow(int r, int g, int b) { return r > 170 && g > 140 && b < 90; }
// The accent colour of the highlight frame and the coin balance.
bool accent(int r, int g, int b) { return r > 220 && g > 110 && g < 170 && b < 60; }

} // namespace

TEST(SelectionWindowTest, EachScreenDrawsItsTitleAndButtonsAndTheGarageItsCar) {
    if (std::string why = app::Window::missingDisplayReason(); !why.empty())
        GTEST_SKIP() << "needs a display (run under xvfb-run): " << why;
    const auto dir = std::filesystem::temp_directory_path() / ("skyramp-select-window-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    {
        eng::Engine engine;
        app::DesktopApp desktop;
        app::DesktopOptions options;
        options.vsync = false;
        options.settingsFile = dir / "settings.json";
        std::string error;
        ASSERT_TRUE(desktop.open(engine, options, error)) << error;
        desktop.setFollowWindowFocus(false);
        app::StartStep::install(engine);
        app::Driver driver(engine, 1.0 / 30.0, [&desktop](double dt) { return desktop.frame(dt); });
        auto run = [&](const json& cmd) {
            const json answer = driver.execute(cmd);
            EXPECT_TRUE(answer.value("ok", false)) << cmd.dump() << " -> " << answer.dump();
        };
        auto shoot = [&](const std::string& name) {
            EXPECT_TRUE(desktop.screenshot(dir / (name + ".png"), error)) << error;
            return Shot::load(dir / (name + ".png"));
        };
        run({{"cmd", "set"}, {"key", "levels_11"}, {"string", "unlock"}});
        run({{"cmd", "load"}, {"scene", "ModeSelection"}});
        run({{"cmd", "run"}, {"seconds", 1.0}});
        const Shot modes = shoot("modes");
        ASSERT_GT(modes.width, 0);
        const int w = modes.width, h = modes.height;
        EXPECT_GT(modes.count(w / 3, 0, w * 2 / 3, h / 8, white), w * h / 2000) << "no title";
        EXPECT_GT(modes.count(0, h / 4, w, h * 3 / 4, white), w * h / 1000) << "no mode captions";

        run({{"cmd", "press"}, {"button", "ModeSelection.gotoLevels"}, {"args", {1}}});
        run({{"cmd", "run"}, {"seconds", 0.5}});
        const Shot levels = shoot("levels");
        EXPECT_GT(levels.count(w / 3, 0, w * 2 / 3, h / 8, white), w * h / 2000) << "no title";
        // Level 2 is the next one: its highlight frame is drawn in the left half of the list.
        EXPECT_GT(levels.count(0, h / 4, w / 2, h * 3 / 4, accent), w * h / 1000) << "no highlighted level";

        run({{"cmd", "press"}, {"button", "LevelsManager.loadLevel_"}, {"args", {1}}});
        run({{"cmd", "run"}, {"seconds", 2.0}});
        EXPECT_EQ(engine.scene().name(), "CarSelection");
        const Shot garage = shoot("garage");
        EXPECT_GT(garage.count(w / 3, 0, w * 2 / 3, h / 8, white), w * h / 2000) << "no title";
        EXPECT_GT(garage.count(w / 8, h / 4, w * 3 / 4, h * 3 / 4, carYellow), w * h / 100) << "no car on the stand";

        run({{"cmd", "press"}, {"button", "CarsSelection.startButton"}});
        run({{"cmd", "run"}, {"seconds", 0.2}});
        EXPECT_EQ(engine.scene().name(), "Levels");
        desktop.close();
    }
    std::filesystem::remove_all(dir);
}
