#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/render/NamedEnum.h"

namespace eng {

enum class ShadowQuality { Disable, HardOnly, All };
ENG_NAMED_ENUM(ShadowQuality, {ShadowQuality::Disable, "disable"}, {ShadowQuality::HardOnly, "hardOnly"}, {ShadowQuality::All, "all"})

// The quality levels the renderer draws at. One table says what each level means:
//
//   level  name        shadows   shadow distance  anti-aliasing  resolution scale  lod bias  draw distance
//   0      "Fastest"   Disable     0 m            off            0.50              0.3       150 m
//   1      "Fast"      Disable    20 m            off            0.75              0.5       250 m
//   2      "Simple"    HardOnly   40 m            2x             1.00              0.7       400 m
//   3      "Good"      All        70 m            4x             1.00              1.0       600 m
//   4      "Beautiful" All       100 m            4x             1.00              1.5       800 m
//   5      "Fantastic" All       150 m            8x             1.00              2.0      1000 m
//
// Setting a level takes all of its row; the shadow mode can then be changed on its own (the game's
// graphics presets pick a level, then a shadow mode). Static for the whole run, starting at level 2.
class QualitySettings {
public:
    struct Level {
        const char* name;
        ShadowQuality shadows;
        float shadowDistance;  // metres from the camera that cast shadows
        int antiAliasing;      // multisample count: 0 (off), 2, 4 or 8
        float resolutionScale; // render size relative to the window
        float lodBias;         // detail kept at distance, relative
        float drawDistance;    // metres; farther objects are not drawn
    };
    static constexpr int kLevelCount = 6;
    static constexpr int kDefaultLevel = 2;
    static const Level& levelInfo(int level); // clamped to the table
    static std::vector<std::string> names();

    static int qualityLevel() { return state().level; }
    // Out-of-range levels are reported and ignored. Without `applyExpensiveChanges` the
    // anti-aliasing change (it rebuilds the render targets) waits for applyPendingChanges().
    static void setQualityLevel(int level, bool applyExpensiveChanges = true);
    static void applyPendingChanges();
    static bool hasPendingChanges() { return state().pendingAntiAliasing >= 0; }

    static ShadowQuality shadows() { return state().shadows; }
    static void setShadows(ShadowQuality s) { state().shadows = s; ++state().revision; }
    static float shadowDistance() { return state().shadowDistance; }
    static void setShadowDistance(float d) { state().shadowDistance = d < 0 ? 0 : d; ++state().revision; }
    static int antiAliasing() { return state().antiAliasing; }
    static void setAntiAliasing(int samples);
    static float resolutionScale() { return state().resolutionScale; }
    static void setResolutionScale(float s);
    static float lodBias() { return state().lodBias; }
    static void setLodBias(float b) { state().lodBias = b > 0 ? b : 0.01f; ++state().revision; }
    static float drawDistance() { return state().drawDistance; }
    static void setDrawDistance(float d) { state().drawDistance = d > 0 ? d : 1.0f; ++state().revision; }

    // Bumped by every change, so a renderer re-reads only when something moved.
    static std::uint64_t revision() { return state().revision; }
    // Back to the default level with nothing pending (tests, a fresh start).
    static void reset();

private:
    struct State {
        int level = kDefaultLevel;
        ShadowQuality shadows = ShadowQuality::HardOnly;
        float shadowDistance = 40;
        int antiAliasing = 2;
        int pendingAntiAliasing = -1;
        float resolutionScale = 1;
        float lodBias = 0.7f;
        float drawDistance = 400;
        std::uint64_t revision = 1;
    };
    static State& state();
};

} // namespace eng
