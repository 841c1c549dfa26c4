#pragma once
#include <string>

namespace eng {

class KeyValueStore;

// What a highway run is: its sub-mode and its scenery, both chosen by stored indices.
//   "SelectedModeIndex": 0 one-way traffic, 1 two-way traffic, 2 time attack
//   "SelectedEnvIndex":  0 city, 1 desert, 2 snow
struct HighwayChoice {
    enum class SubMode { OneWay = 0, TwoWay = 1, TimeAttack = 2 };
    static constexpr int kSubModes = 3;
    static constexpr int kSceneries = 3;
    static constexpr const char* kModeKey = "SelectedModeIndex";
    static constexpr const char* kEnvKey = "SelectedEnvIndex";

    // The stored int under `key` when it is one of 0 to count - 1; otherwise (absent reads 0
    // quietly) 0, with a warning naming the key and what it held.
    static int readIndex(const KeyValueStore& store, const std::string& key, int count);
    static SubMode subMode(const KeyValueStore& store);
    static int scenery(const KeyValueStore& store);
    static const char* name(SubMode m);
};

} // namespace eng
