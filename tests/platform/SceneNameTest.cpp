// Scene names that differ from a scene's file only in letter case still reach it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/core/Engine.h"
#include "platform/core/Scene.h"

namespace {

// Writes its own small scene files to a temporary directory for each test, so the letter case of
// the names is under the test's control. Each scene holds one root object named after it, such as
// "MainMenuRoot", which tells which file was really loaded.
class SceneNameTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("skyramp-scenename-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_ / "scenes");
        for (const char* name : {"MainMenu", "Levels", "Twin", "TWIN"}) {
            // The stream is a temporary, so the file is closed and complete before the engine is
            // created.
            std::ofstream(dir_ / "scenes" / (std::string(name) + ".json")) << "{\"objects\":[{\"name\":\"" << name << "Root\"}]}";
        }
        eng::Engine::Config c;
        c.assetDir = dir_;
        engine_ = std::make_unique<eng::Engine>(c);
    }
    void TearDown() override {
        // The engine goes first, so that nothing still uses the directory when it is deleted.
        engine_.reset();
        std::filesystem::remove_all(dir_);
    }
    std::filesystem::path dir_;
    std::unique_ptr<eng::Engine> engine_;
};

TEST_F(SceneNameTest, ANameReachesTheOneSceneThatDiffersOnlyInCase) {
    struct Case {
        const char* asked;
        const char* resolved;
    };
    // Exact names win; two scenes that differ only in case leave the name as asked.
    const Case cases[] = {{"mainmenu", "MainMenu"}, {"MAINMENU", "MainMenu"}, {"MainMenu", "MainMenu"},
                          {"Twin", "Twin"}, {"twin", "twin"}, {"Nowhere", "Nowhere"}};
    for (const Case& c : cases) EXPECT_EQ(engine_->resolveSceneName(c.asked), c.resolved) << c.asked;

    engine_->loadScene("mainmenu");
    // loadScene only asks for the change; this frame performs it. The scene then carries the name
    // of its file, not the spelling asked for.
    engine_->frame(1.0 / 60.0);
    EXPECT_EQ(engine_->scene().name(), "MainMenu");
    EXPECT_NE(engine_->scene().find("MainMenuRoot"), nullptr);
    EXPECT_FALSE(engine_->loadSceneNow("twin")) << "an ambiguous name loads nothing";
    EXPECT_EQ(engine_->scene().name(), "MainMenu");
}

} // namespace
