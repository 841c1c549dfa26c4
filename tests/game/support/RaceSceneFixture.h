#pragma once
// The common ground of tests that drive the race scene "Levels": a new engine with an empty
// in-memory store per test (and on fresh()), the stored choice of mode, level and car, the scene
// loaded through the engine, and time run at the suite's fixed frame.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/audio/AudioListener.h"
#include "platform/core/Engine.h"
#include "platform/core/Time.h"
#include "platform/device/Application.h"
#include "platform/input/Input.h"
#include "platform/render/QualitySettings.h"
#include "platform/store/KeyValueStore.h"
#include "platform/vehicle/VehicleInputOverride.h"
#include "platform/vehicle/VehicleSettings.h"
#include "camera/CameraHandler.h"
#include "platform/core/Scene.h"
#include "race/GameManager.h"
#include "race/playCountDown.h"
#include "vehicle/CarExtensions.h"

namespace racetest {

// Class-wide state the race scene touches and that outlives an engine.
inline void resetRunWideState() {
    eng::QualitySettings::reset();
    eng::VehicleSettings::reset();
    eng::VehicleInputOverride::clear();
    eng::AudioListener::setVolume(1.0f);
    eng::Application::reset();
    eng::Time::setTimeScale(1.0f);
    eng::Input::releaseAll();
    CarExtensions::outOfEnvrmt = false;
}

class RaceSceneFixture : public ::testing::Test {
protected:
    explicit RaceSceneFixture(double frame = 1.0 / 60.0) : frame_(frame) {}

    void SetUp() override { fresh(); }
    void TearDown() override {
        engine.reset();
        resetRunWideState();
    }
    // A new engine with an empty in-memory store (between the cases of one test too).
    void fresh() {
        engine.reset();
        resetRunWideState();
        eng::Engine::Config c;
        c.seed = 1;
        c.debugKeys = debugKeys;
        if (!assetDir.empty()) c.assetDir = assetDir;
        c.dataDir = dataDir;
        engine = std::make_unique<eng::Engine>(c);
        configure(*engine);
    }
    // Suite-wide set-up of each new engine (ad delays and the like).
    virtual void configure(eng::Engine&) {}

    eng::KeyValueStore& store() { return engine->store(); }
    void choose(int mode, int index, int car = 0) {
        store().setInt("ModeIs", mode);
        store().setInt("StarterMode" + std::to_string(mode), index);
        store().setInt("CurrentCar", car);
    }
    // Loads the race scene and runs its first frame. Unless the suite asks for the start intro,
    // the director is switched off before it picks one: the race is as the scene built it, the
    // car not yet out, no countdown.
    GameManager& load() {
        if (!loadSceneNow()) throw std::runtime_error("Levels did not load: " + engine->lastLoadError());
        engine->frame(frame_);
        GameManager* gm = GameManager::instance.get();
        if (!gm) throw std::runtime_error("the race scene has no GameManager instance");
        return *gm;
    }
    // Loads the race scene, no frame run yet.
    bool loadSceneNow() {
        if (!engine->loadSceneNow("Levels")) return false;
        if (!playIntro) {
            if (eng::Component* director = engine->scene().findComponent(CameraHandler::staticType()))
                director->setEnabled(false);
        }
        return true;
    }
    // The race scene for the chosen race with the car on the road.
    GameManager& race(int mode, int index, int car = 0) {
        choose(mode, index, car);
        GameManager& gm = load();
        gm.ActivePlayerCar();
        if (!gm.tempPlayer) throw std::runtime_error("no car was activated");
        return gm;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine->frame(frame_);
    }
    // In a race scene entered as the game enters it (its intro playing): skips the intro as the
    // SKIP button does and runs until the countdown has started; false when it never did.
    bool skipIntro() {
        for (int i = 0; i < 3 && !(CameraHandler::instance && CameraHandler::instance->tempAnimObj); ++i) frames(1);
        if (auto* director = CameraHandler::instance.get()) director->skipStartAnim();
        for (int i = 0; i < static_cast<int>(5.0 / frame_); ++i) {
            if (playCountDown::instance && playCountDown::instance->counter > 0) return true;
            engine->frame(frame_);
        }
        return false;
    }
    void runFor(double seconds) { frames(static_cast<int>(std::lround(seconds / frame_))); }

    std::unique_ptr<eng::Engine> engine;
    bool playIntro = false; // the scene's start intro plays on load
    // Engine options of the next fresh(): the developer keys, another asset folder.
    bool debugKeys = false;
    std::filesystem::path assetDir;
    // Player data on disk there (empty: the store stays in memory and nothing is written).
    std::filesystem::path dataDir;

private:
    double frame_;
};

} // namespace racetest
