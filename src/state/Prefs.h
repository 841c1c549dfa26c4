#pragma once
#include <string>
#include <vector>

#include "state/Keys.h"

namespace state {

// Typed reads and writes of the stored keys on the running engine's store. A read of a key
// never written gives the key's absent value unless the caller names its own default.
class Prefs {
public:
    static int get(const IntKey& k);
    static int get(const IntKey& k, int def);
    static float get(const FloatKey& k);
    static std::string get(const StringKey& k);
    static void set(const IntKey& k, int v);
    static void set(const FloatKey& k, float v);
    static void set(const StringKey& k, const std::string& v);
    static bool has(const IntKey& k);
    static bool has(const StringKey& k);
    // Adds to a balance (coins, cash, currency) and returns the new value. The sum saturates:
    // it never passes the largest int and never goes below zero, whatever is stored.
    static int addBalance(const IntKey& k, long long amount);

    // The race the store asks for. A stored mode, level index or car outside its range (a damaged
    // store, data of another build) is replaced by the first valid one: mode 1, level 0 of the
    // mode, car 0. Nothing is written back; `fallbacks` says what was replaced, one line each.
    struct RaceChoice {
        int mode = 1;
        int level = 0;
        int car = 0;
        std::vector<std::string> fallbacks;
    };
    static RaceChoice raceChoice();
    // Levels of a mode: 20 in modes 1 to 3, 10 in mode 4, none in the highway mode.
    static int levelCount(int mode);
    static constexpr int kCarCount = 17;
    static constexpr int kModeCount = 5;

    // Prefixed keys (see keys::starterMode, levelLock, car, modeLock).
    static int starterMode(int mode);
    static void setStarterMode(int mode, int index);
    static bool levelUnlocked(int mode, int index); // index 0 is always open
    static void unlockLevel(int mode, int index);
    static bool carOwned(int n);                    // car 0 is always owned
    static void ownCar(int n);
    static bool modeUnlocked(int mode);
    static void unlockMode(int mode);
    // The level's best time in milliseconds; 0 when there is none (or what is stored is no time).
    static int bestTimeMs(int mode, int index);
    static void setBestTimeMs(int mode, int index, int ms);
};

} // namespace state
