#pragma once
// Opens the game's window for a window test: no vsync, its settings file in the test's scratch
// folder, and frames drawn whether or not the window has the focus.
#include <unistd.h>

#include <filesystem>
#include <string>

#include "app/DesktopApp.h"
#include "platform/core/Engine.h"
#include "race/GameManager.h"

inline bool openTestWindow(app::DesktopApp& desktop, eng::Engine& engine, const std::filesystem::path& dir,
                           std::string& error) {
    app::DesktopOptions options;
    options.vsync = false;
    options.settingsFile = dir / "settings.json";
    if (!desktop.open(engine, options, error)) return false;
    desktop.setFollowWindowFocus(false);
    return true;
}

// An empty scratch folder of the test's own, named after it and this process.
inline std::filesystem::path freshTestDir(const std::string& name) {
    const auto dir = std::filesystem::temp_directory_path() / ("skyramp-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// Loads the race scene as the game starts it, skips the intro at once (the car out, the countdown,
// the hand-over to the race camera follow) and takes the lightest preset, which keeps the software
// renderer quick. False with the reason.
inline bool startRaceSkippingIntro(app::DesktopApp& desktop, eng::Engine& engine, std::string& error) {
    if (!engine.loadSceneNow("Levels")) {
        error = engine.lastLoadError();
        return false;
    }
    if (!GameManager::instance) {
        error = "the race scene has no GameManager";
        return false;
    }
    if (!desktop.frame(1.0 / 30.0)) {
        error = "the window closed";
        return false;
    }
    GameManager::instance->skipStartAnim();
    GameManager::instance->GfxQualityChanged(0);
    return true;
}
