#pragma once
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

namespace app {

// What the player sets about the machine rather than the game: window size, fullscreen, vertical
// sync, master volume. Kept in a JSON file of its own, next to (not inside) the game's store:
//   {"width": 1280, "height": 720, "fullscreen": false, "vsync": true, "masterVolume": 1.0}
class PlayerSettings {
public:
    int width = 1280;
    int height = 720;
    bool fullscreen = false;
    bool vsync = true;
    float masterVolume = 1.0f; // 0..1, on top of the game's own listener volume

    // Which keys the file held (so explicit options can be told apart from saved ones).
    struct Present {
        bool width = false, height = false, fullscreen = false, vsync = false, masterVolume = false;
    } present;

    enum class LoadResult {
        Loaded,    // every key read (absent keys keep their defaults)
        Missing,   // no file yet: defaults
        Partial,   // readable, but some keys had bad values (kept at defaults; `error` names them)
        Malformed, // not a settings file at all: defaults, and the file is left untouched
    };
    // Reads `file`. `error` names the file and each problem.
    LoadResult load(const std::filesystem::path& file, std::string& error);
    // Writes atomically (a temporary file renamed over the old one), keeping keys this version
    // does not know. False with the reason when the folder or file cannot be written.
    bool save(const std::filesystem::path& file, std::string& error) const;

    nlohmann::json toJson() const;

    static constexpr int kMinWidth = 320, kMinHeight = 240, kMaxSize = 16384;

private:
    nlohmann::json unknown_ = nlohmann::json::object(); // keys from newer versions, written back
};

} // namespace app
