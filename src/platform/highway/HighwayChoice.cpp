/*
 * Turns two stored integers into a run's sub-mode and scenery. subMode() and scenery() both go
 * through readIndex(), whose range check guarantees that the cast to SubMode lands on a named
 * value.
 */
#include "platform/highway/HighwayChoice.h"

#include "platform/core/Log.h"
#include "platform/store/KeyValueStore.h"

namespace eng {

int HighwayChoice::readIndex(const KeyValueStore& store, const std::string& key, int count) {
    using Kind = KeyValueStore::Kind;
    const Kind kind = store.kindOf(key);
    if (kind == Kind::None) return 0;
    if (kind != Kind::Int) {
        Log::warning("highway: the stored \"" + key + "\" is not a whole number; index 0 is used");
        return 0;
    }
    const int v = store.getInt(key, 0);
    // With a count of 3, a stored 2 passes, while 3 and -1 both fall back to 0.
    if (v < 0 || v >= count) {
        Log::warning("highway: the stored \"" + key + "\" = " + std::to_string(v) + " is not one of 0 to " +
                     std::to_string(count - 1) + "; index 0 is used");
        return 0;
    }
    return v;
}

HighwayChoice::SubMode HighwayChoice::subMode(const KeyValueStore& store) {
    return static_cast<SubMode>(readIndex(store, kModeKey, kSubModes));
}

int HighwayChoice::scenery(const KeyValueStore& store) { return readIndex(store, kEnvKey, kSceneries); }

const char* HighwayChoice::name(SubMode m) {
    switch (m) {
    case SubMode::OneWay: return "one-way";
    case SubMode::TwoWay: return "two-way";
    case SubMode::TimeAttack: return "time attack";
    }
    // Reached only by a value outside the enumerators, such as one cast from an unchecked integer.
    return "?";
}

} // namespace eng
