#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace app {

// What the player or a test asked for on the command line.
struct CommandLine {
    bool headless = false;
    bool help = false;
    bool version = false;
    std::filesystem::path dataDir;
    std::filesystem::path assetDir; // empty: the game's own assets
    std::uint32_t seed = 0;
    double frameTime = 1.0 / 60.0;
    std::string scene;
    int width = 0, height = 0; // 0: from the player settings
    bool fullscreen = false;
    std::filesystem::path script;
    bool debugKeys = false; // developer shortcut keys (Y finishes the race)
    bool firstFrameTime = false; // draw one frame, say how long the start took, quit

    // Parses argv; on a bad flag returns nullopt and says why in `error`.
    static std::optional<CommandLine> parse(const std::vector<std::string>& args, std::string& error);
    static std::string usage();
    // $XDG_DATA_HOME/skyramp, else ~/.local/share/skyramp.
    static std::filesystem::path defaultDataDir();
};

} // namespace app
