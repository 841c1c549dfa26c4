/*
 * Keeps one shared set of render quality values, filled from a table of levels or changed singly.
 * A change of level can hold back its anti-aliasing until applyPendingChanges; a pending value of
 * -1 means nothing waits. Each change that takes effect raises revision, so a reader can compare
 * numbers to notice it.
 */
#include "platform/render/QualitySettings.h"

#include <algorithm>

#include "platform/core/Log.h"

namespace eng {

namespace {
constexpr QualitySettings::Level kLevels[QualitySettings::kLevelCount] = {
    {"Fastest", ShadowQuality::Disable, 0, 0, 0.5f, 0.3f, 150},
    {"Fast", ShadowQuality::Disable, 20, 0, 0.75f, 0.5f, 250},
    {"Simple", ShadowQuality::HardOnly, 40, 2, 1.0f, 0.7f, 400},
    {"Good", ShadowQuality::All, 70, 4, 1.0f, 1.0f, 600},
    {"Beautiful", ShadowQuality::All, 100, 4, 1.0f, 1.5f, 800},
    {"Fantastic", ShadowQuality::All, 150, 8, 1.0f, 2.0f, 1000},
};
} // namespace

QualitySettings::State& QualitySettings::state() {
    static State s;
    return s;
}

// Clamps where setQualityLevel refuses: level -1 gives the first row.
const QualitySettings::Level& QualitySettings::levelInfo(int level) { return kLevels[std::clamp(level, 0, kLevelCount - 1)]; }

std::vector<std::string> QualitySettings::names() {
    std::vector<std::string> out;
    for (const auto& l : kLevels) out.emplace_back(l.name);
    return out;
}

void QualitySettings::setQualityLevel(int level, bool applyExpensiveChanges) {
    if (level < 0 || level >= kLevelCount) {
        Log::warning("quality level " + std::to_string(level) + " does not exist (0 to " + std::to_string(kLevelCount - 1) +
                     "); the level stays " + std::to_string(state().level));
        return;
    }
    State& s = state();
    const Level& l = kLevels[level];
    s.level = level;
    s.shadows = l.shadows;
    s.shadowDistance = l.shadowDistance;
    s.resolutionScale = l.resolutionScale;
    s.lodBias = l.lodBias;
    s.drawDistance = l.drawDistance;
    if (applyExpensiveChanges) {
        s.antiAliasing = l.antiAliasing;
        s.pendingAntiAliasing = -1;
    } else {
        // With 4 samples in use, a level asking for 8 leaves 4 active and 8 pending; going on to a
        // level that asks for 4 clears the pending value.
        s.pendingAntiAliasing = l.antiAliasing == s.antiAliasing ? -1 : l.antiAliasing;
    }
    ++s.revision;
}

void QualitySettings::applyPendingChanges() {
    State& s = state();
    // With nothing waiting, revision stays the same and no reader sees a change.
    if (s.pendingAntiAliasing < 0) return;
    s.antiAliasing = s.pendingAntiAliasing;
    s.pendingAntiAliasing = -1;
    ++s.revision;
}

void QualitySettings::setAntiAliasing(int samples) {
    // Multisampling comes in powers of two; anything else rounds down to one.
    int v = 0;
    // Tried from the largest down: 16 gives 8, 6 gives 4, and 1 or less leaves 0.
    for (int c : {8, 4, 2})
        if (samples >= c) { v = c; break; }
    state().antiAliasing = v;
    // A direct choice cancels the one still waiting, which would otherwise replace it later.
    state().pendingAntiAliasing = -1;
    ++state().revision;
}

void QualitySettings::setResolutionScale(float scale) {
    state().resolutionScale = std::clamp(scale, 0.25f, 2.0f);
    ++state().revision;
}

void QualitySettings::reset() {
    // Carried over the reset, because State{} would restart the count and a reader could meet a
    // number it has already seen.
    const std::uint64_t rev = state().revision;
    state() = State{};
    state().revision = rev + 1;
}

} // namespace eng
