// The program as a player first meets it, in the window: from nothing through the consent to the
// main menu, the settings opened and closed with the keyboard, and out through the quit question.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "app/Window.h"
#include "app/support/Shot.h"
#include "app/support/TestWindow.h"

namespace fs = std::filesystem;

namespace {

// The title's gold, the Play button's orange, the settings' green switches.
bool gold(int r, int g, int b) { return r > 220 && g > 170 && g < 225 && b < 90; }
bool orange(int r, int g, int b) { return r > 220 && g > 110 && g < 170 && b < 60; }
bool green(int r, int g, int b) { return r < 90 && g > 160 && b > 70 && b < 130; }

} // namespace

TEST(MenuWindowTest, FromNothingThroughConsentToTheMenuItsSettingsAndOut) {
    if (std::string why = app::Window::missingDisplayReason(); !why.empty())
        GTEST_SKIP() << "needs a display (run under xvfb-run): " << why;
    const auto dir = freshTestDir("menu-window");
    const fs::path menuShot = dir / "menu.png", settingsShot = dir / "settings.png";
    {
        std::ofstream script(dir / "script.jsonl");
        auto line = [&script](nlohmann::json j) { script << j.dump() << "\n"; };
        auto key = [&line](const char* k) { line({{"cmd", "key"}, {"key", k}}); };
        line({{"cmd", "run"}, {"frames", 2}});
        key("Tab");    // shows the focus: the agree button
        key("Return"); // agree
        line({{"cmd", "run"}, {"seconds", 5}});
        key("Escape"); // a fresh install gets the daily gift first: close it
        line({{"cmd", "run"}, {"seconds", 0.3}});
        line({{"cmd", "screenshot"}, {"file", menuShot.string()}});
        for (const char* k : {"DownArrow", "DownArrow", "DownArrow", "LeftArrow", "Return"}) key(k); // Settings
        line({{"cmd", "run"}, {"seconds", 0.3}});
        line({{"cmd", "screenshot"}, {"file", settingsShot.string()}});
        key("Escape");    // closes the settings
        key("Escape");    // the quit question
        key("LeftArrow"); // from "stay" to "quit"
        key("Return");
        // Nothing after this may be needed: the quit ends the program.
        line({{"cmd", "run"}, {"seconds", 30}});
    }
    const std::string cmd = std::string("'") + SKYRAMP_BINARY + "' --windowed 1280x720 --dt 0.05 --data-dir '" +
                            (dir / "data").string() + "' --script '" + (dir / "script.jsonl").string() + "' > '" +
                            (dir / "out.jsonl").string() + "' 2> '" + (dir / "err.log").string() + "'";
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::ifstream out(dir / "out.jsonl");
    std::string answer;
    int answers = 0;
    while (std::getline(out, answer)) {
        ++answers;
        EXPECT_NE(answer.find("\"ok\":true"), std::string::npos) << answer;
    }
    EXPECT_EQ(answers, 18) << "the last run never answers: the program had ended";

    const Shot menu = Shot::load(menuShot);
    ASSERT_EQ(menu.width, 1280);
    const int w = menu.width, h = menu.height;
    EXPECT_GT(menu.count(w / 4, 0, w * 3 / 4, h / 4, gold), 4000) << "the title";
    EXPECT_GT(menu.count(w / 3, h / 3, w * 2 / 3, h / 2 + 20, orange), 20000) << "the Play button";
    const Shot settings = Shot::load(settingsShot);
    EXPECT_GT(settings.count(0, 0, w / 2, h / 2, green), 10000) << "the music and sound switches";
    EXPECT_LT(settings.count(w / 3, h / 3, w * 2 / 3, h / 2 + 20, orange), 2000) << "the menu is hidden";

    // What was chosen was written before the program ended.
    std::ifstream storeFile(dir / "data" / "store.json");
    std::stringstream stored;
    stored << storeFile.rdbuf();
    EXPECT_NE(stored.str().find("isPolicyAgreed"), std::string::npos);
    fs::remove_all(dir);
}
