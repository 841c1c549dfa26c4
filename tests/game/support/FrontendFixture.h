#pragma once
// The common ground of tests that drive the front-end scenes ("Splash", "MainMenu"): the game's
// own assets, a data directory of the test's own (so a relaunch finds what the last run stored),
// the wall clock set where the test wants it, and time run at a fixed frame.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "audio/SoundManager.h"
#include "frontend/DailyBaseStartReward.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/device/Application.h"
#include "platform/device/WallClock.h"
#include "platform/input/Input.h"
#include "platform/render/QualitySettings.h"
#include "platform/services/AdNetwork.h"
#include "platform/services/AnalyticsLogger.h"
#include "platform/store/KeyValueStore.h"
#include "platform/ui/Button.h"

namespace fronttest {

class FrontendFixture : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("skyramp-front-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        launch();
    }
    void TearDown() override {
        engine.reset();
        eng::Application::reset();
        eng::QualitySettings::reset();
        std::filesystem::remove_all(dir);
    }
    // A new run of the program on the same data directory, the clock at `now` when given.
    void launch(const char* now = nullptr) {
        engine.reset();
        eng::Application::reset();
        eng::QualitySettings::reset();
        eng::Input::releaseAll();
        DailyBaseStartReward::OnceDailyRewardPanelHide = false;
        eng::Engine::Config c;
        c.seed = 1;
        c.dataDir = dir;
        engine = std::make_unique<eng::Engine>(c);
        if (now) at(now);
    }
    void at(const char* now) {
        const auto t = eng::LocalDateTime::parseIso(now);
        ASSERT_TRUE(t) << now;
        eng::WallClock::set(*t);
    }
    void load(const std::string& scene) {
        ASSERT_TRUE(engine->loadSceneNow(scene)) << engine->lastLoadError();
        engine->frame(kFrame);
    }
    void run(double seconds) {
        for (int i = 0; i < static_cast<int>(seconds / kFrame + 0.5); ++i) engine->frame(kFrame);
    }
    // Runs until `scene` is loaded (at most `limit` seconds); the real time it took, or -1.
    double runUntilScene(const std::string& scene, double limit) {
        const double start = eng::Time::realtimeSinceStartup();
        while (eng::Time::realtimeSinceStartup() - start < limit) {
            engine->frame(kFrame);
            if (engine->scene().name() == scene) return eng::Time::realtimeSinceStartup() - start;
        }
        return -1.0;
    }
    // Presses the usable button bound to "Type.operation", as a click would.
    void press(const std::string& binding) {
        eng::Button* b = eng::Button::findBoundTo(engine->scene(), binding);
        ASSERT_NE(b, nullptr) << "no usable button bound to " << binding;
        b->press();
    }
    // A key tap as the window would deliver it: down for a frame, then up.
    void tap(const char* key) {
        eng::Input::setKey(key, true);
        engine->frame(kFrame);
        eng::Input::setKey(key, false);
        engine->frame(kFrame);
    }
    bool shown(const std::string& path) {
        eng::GameObject* g = engine->scene().findIncludingInactive(path);
        EXPECT_NE(g, nullptr) << "no object " << path;
        return g && g->activeInHierarchy();
    }
    int eventCount(const std::string& name) const {
        int n = 0;
        for (const auto& e : engine->analytics().events()) n += e == name;
        return n;
    }
    eng::KeyValueStore& store() { return engine->store(); }
    bool clicked() const {
        const auto* sm = audio::SoundManager::instance.get();
        return sm && sm->button_click && sm->button_click->isPlaying();
    }

    static constexpr double kFrame = 1.0 / 60.0;
    std::filesystem::path dir;
    std::unique_ptr<eng::Engine> engine;
};

} // namespace fronttest
