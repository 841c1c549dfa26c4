/*
 * Reads settings through a type check: typed compares the kind held in the store with the kind
 * expected, and on a mismatch get returns the fallback without calling the typed getter.
 */
#include "frontend/CheckedPrefs.h"

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/store/KeyValueStore.h"

namespace {

using Kind = eng::KeyValueStore::Kind;

const char* kindName(Kind k) {
    switch (k) {
    case Kind::Int: return "a whole number";
    case Kind::Float: return "a decimal number";
    case Kind::String: return "a text";
    case Kind::None: break;
    }
    return "nothing";
}

// True when the key is absent or holds `want`; otherwise warns.
bool typed(const char* key, Kind want, const char* reader) {
    // An absent key passes without a warning, because the getter is then handed the default
    // itself. A text under an int key, for example, is reported as holding "a text" where "a whole
    // number" is kept.
    const Kind held = eng::Engine::current().store().kindOf(key);
    if (held == Kind::None || held == want) return true;
    eng::Log::warning(std::string(reader) + ": the stored \"" + key + "\" holds " + kindName(held) + " where " +
                      kindName(want) + " is kept; using the default");
    return false;
}

} // namespace

int CheckedPrefs::get(const state::IntKey& k, const char* reader) { return get(k, k.absent, reader); }

int CheckedPrefs::get(const state::IntKey& k, int def, const char* reader) {
    if (!typed(k.name, Kind::Int, reader)) return def;
    return eng::Engine::current().store().getInt(k.name, def);
}

std::string CheckedPrefs::get(const state::StringKey& k, const char* reader) {
    if (!typed(k.name, Kind::String, reader)) return k.absent;
    return eng::Engine::current().store().getString(k.name, k.absent);
}
