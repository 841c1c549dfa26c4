#pragma once
// Every key the game keeps in the key-value store, with its value type and the value a reader
// uses when the key was never written. Readers and writers go through these; no key string is
// spelled anywhere else.
#include <string>

namespace state {

struct IntKey {
    const char* name;
    int absent;
};
struct FloatKey {
    const char* name;
    float absent;
};
struct StringKey {
    const char* name;
    const char* absent;
};

namespace keys {
inline constexpr IntKey ModeIs{"ModeIs", 1};
inline constexpr IntKey CurrentCar{"CurrentCar", 0};
inline constexpr IntKey Coins{"Coins", 0};
inline constexpr IntKey Currency{"Currency", 0};
inline constexpr IntKey SelectedModeIndex{"SelectedModeIndex", 0};
inline constexpr IntKey SelectedEnvIndex{"SelectedEnvIndex", 0};
inline constexpr FloatKey traffic{"traffic", 0.0f};
inline constexpr IntKey parkourLevel{"parkourLevel", 0};
inline constexpr IntKey streetXlLevel{"streetXlLevel", 0};
inline constexpr IntKey timeTrailLevel{"timeTrailLevel", 0};
inline constexpr IntKey cash{"cash", 0};
inline constexpr IntKey currentPlayer{"currentPlayer", 0};
inline constexpr StringKey winorfail{"winorfail", ""};
inline constexpr StringKey rate_on_google{"rate_on_google", ""};
inline constexpr StringKey show_rate_us{"show_rate_us", ""};
inline constexpr StringKey canShowInapps{"canShowInapps", ""};
inline constexpr IntKey daily_reward_counter{"daily_reward_counter", 0};
inline constexpr StringKey daily_reward_time{"daily_reward_time", ""};
inline constexpr StringKey isPolicyAgreed{"isPolicyAgreed", ""};
inline constexpr StringKey fromloading{"fromloading", ""};
inline constexpr StringKey VehicleControl{"VehicleControl", "Buttons"};
inline constexpr IntKey GfxQuality{"GfxQuality", 0};
inline constexpr IntKey musicOnOff{"musicOnOff", 1};
inline constexpr IntKey soundOnOff{"soundOnOff", 1};
inline constexpr IntKey GP_Music{"GP_Music", 0};
inline constexpr IntKey sound{"sound", 0};
inline constexpr IntKey ghostsOnOff{"ghostsOnOff", 1}; // 1 shows the ghost of the best run, 0 hides it

// Keys built from a prefix and a decimal number.
inline std::string starterMode(int mode) { return "StarterMode" + std::to_string(mode); } // int, absent 0
inline std::string levelLock(int mode, int index) { return "levels_" + std::to_string(mode) + std::to_string(index); } // string
inline std::string car(int n) { return "Car" + std::to_string(n); } // string
inline std::string modeLock(int mode) { return "Mode" + std::to_string(mode); } // string "Mode2".."Mode5"
// int: the best time of a level in whole milliseconds, "BestTime_1_0" for mode 1's first level; absent 0
inline std::string bestTime(int mode, int index) { return "BestTime_" + std::to_string(mode) + "_" + std::to_string(index); }
} // namespace keys

// Stored flag words, compared exactly.
namespace words {
inline constexpr const char* unlock = "unlock";
inline constexpr const char* unlocked = "unlocked";
inline constexpr const char* yes = "yes";
inline constexpr const char* no = "no";
inline constexpr const char* done = "done";
inline constexpr const char* win = "win";
inline constexpr const char* fail = "fail";
} // namespace words

} // namespace state
