#pragma once
// Opens the game's window for a window test: no vsync, its settings file in the test's scratch
// folder, and frames drawn whether or not the window has the focus.
#include <filesystem>
#include <string>

#include "app/DesktopApp.h"
#include "platform/core/Engine.h"

inline bool openTestWindow(app::DesktopApp& desktop, eng::Engine& engine, const std::filesystem::path& dir,
                           std::string& error) {
    app::DesktopOptions options;
    options.vsync = false;
    options.settingsFile = dir / "settings.json";
    if (!desktop.open(engine, options, error)) return false;
    desktop.setFollowWindowFocus(false);
    return true;
}
