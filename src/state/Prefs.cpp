/*
 * Maps typed keys and numbered key names onto the engine's key-value store. The store is looked up
 * on each call and nothing is cached here, so a read goes to the store itself. Range checks are
 * made while reading, in raceChoice() and bestTimeMs(), and addBalance() clamps before it writes;
 * the other setters store what they are given.
 */
#include "state/Prefs.h"

#include <algorithm>
#include <limits>

#include "platform/core/Engine.h"
#include "platform/store/KeyValueStore.h"

namespace state {
namespace {
eng::KeyValueStore& store() { return eng::Engine::current().store(); }
} // namespace

int Prefs::get(const IntKey& k) { return store().getInt(k.name, k.absent); }
int Prefs::get(const IntKey& k, int def) { return store().getInt(k.name, def); }
float Prefs::get(const FloatKey& k) { return store().getFloat(k.name, k.absent); }
std::string Prefs::get(const StringKey& k) { return store().getString(k.name, k.absent); }
void Prefs::set(const IntKey& k, int v) { store().setInt(k.name, v); }
void Prefs::set(const FloatKey& k, float v) { store().setFloat(k.name, v); }
void Prefs::set(const StringKey& k, const std::string& v) { store().setString(k.name, v); }
bool Prefs::has(const IntKey& k) { return store().hasKey(k.name); }
bool Prefs::has(const StringKey& k) { return store().hasKey(k.name); }
int Prefs::addBalance(const IntKey& k, long long amount) {
    // Added as long long because two ints can overflow int. A balance of 2147483600 plus 100 is
    // stored as 2147483647, and 50 minus 80 as 0.
    const long long sum = static_cast<long long>(get(k)) + amount;
    const int clamped = static_cast<int>(std::clamp<long long>(sum, 0, std::numeric_limits<int>::max()));
    set(k, clamped);
    // The stored value, which can differ from the plain sum when a limit was hit.
    return clamped;
}

int Prefs::levelCount(int mode) {
    if (mode >= 1 && mode <= 3) return 20;
    if (mode == 4) return 10;
    return 0;
}

Prefs::RaceChoice Prefs::raceChoice() {
    RaceChoice c;
    const int mode = get(keys::ModeIs);
    if (mode >= 1 && mode <= kModeCount) {
        c.mode = mode;
    } else {
        c.fallbacks.push_back("the stored mode (\"" + std::string(keys::ModeIs.name) + "\" = " + std::to_string(mode) +
                              ") is not a mode 1 to " + std::to_string(kModeCount) + "; mode 1 is played");
    }
    // Uses the corrected mode, not the stored one, so the mode has to be settled first. A stored
    // mode 9 becomes 1, and the level then comes from "StarterMode1" and is checked against 0 to
    // 19.
    const int level = starterMode(c.mode);
    const int count = levelCount(c.mode);
    // The highway mode has no levels: its stored index is only a label.
    if (count == 0 || (level >= 0 && level < count)) {
        // In mode 5 the count is 0 and whatever is stored passes through, even a negative number,
        // so the level must not be used as an index there.
        c.level = level;
    } else {
        c.fallbacks.push_back("the stored level index (\"" + keys::starterMode(c.mode) + "\" = " + std::to_string(level) +
                              ") is outside mode " + std::to_string(c.mode) + "'s levels 0 to " + std::to_string(count - 1) +
                              "; level 0 is played");
    }
    const int car = get(keys::CurrentCar);
    if (car >= 0 && car < kCarCount) {
        c.car = car;
    } else {
        c.fallbacks.push_back("the stored car (\"" + std::string(keys::CurrentCar.name) + "\" = " + std::to_string(car) +
                              ") is not a car 0 to " + std::to_string(kCarCount - 1) + "; car 0 is driven");
    }
    return c;
}

int Prefs::starterMode(int mode) { return store().getInt(keys::starterMode(mode), 0); }
void Prefs::setStarterMode(int mode, int index) { store().setInt(keys::starterMode(mode), index); }
bool Prefs::levelUnlocked(int mode, int index) {
    // Mode and index are joined without a separator: level 12 of mode 1 is "levels_112". This
    // stays unambiguous because modes have one digit.
    return index == 0 || store().getString(keys::levelLock(mode, index)) == words::unlock;
}
void Prefs::unlockLevel(int mode, int index) { store().setString(keys::levelLock(mode, index), words::unlock); }
// Cars are marked with "unlocked", levels and modes with "unlock". The comparison is exact, so the
// wrong word reads as not owned.
bool Prefs::carOwned(int n) { return n == 0 || store().getString(keys::car(n)) == words::unlocked; }
void Prefs::ownCar(int n) { store().setString(keys::car(n), words::unlocked); }
// No mode number is open by itself here, unlike level index 0 and car 0.
bool Prefs::modeUnlocked(int mode) { return store().getString(keys::modeLock(mode)) == words::unlock; }
void Prefs::unlockMode(int mode) { store().setString(keys::modeLock(mode), words::unlock); }
// A negative stored value becomes 0, the same as no time.
int Prefs::bestTimeMs(int mode, int index) { return std::max(0, store().getInt(keys::bestTime(mode, index), 0)); }
// Overwrites without comparing; the caller has to check that the new time is better.
void Prefs::setBestTimeMs(int mode, int index, int ms) { store().setInt(keys::bestTime(mode, index), ms); }

} // namespace state
