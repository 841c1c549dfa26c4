#pragma once
#include <string>

#include "state/Keys.h"

// Reads of the front end's stored settings that survive a damaged store: a key holding the wrong
// type of value (a string where a number is kept, a hand-edited file) reads as the key's absent
// value, with a warning naming the key and the reader. The stored value itself is left alone
// until the game writes that key again; nothing else in the store is touched.
class CheckedPrefs {
public:
    static int get(const state::IntKey& k, const char* reader);
    static int get(const state::IntKey& k, int def, const char* reader);
    static std::string get(const state::StringKey& k, const char* reader);
};
