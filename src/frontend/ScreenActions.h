#pragma once
// What every selection screen does the same way: the click, analytics, promoted-game links, the
// coin label, the loading overlay, and reading a stored choice that may have been hand-edited.
#include <string>

#include "platform/core/GameObject.h"
#include "platform/core/Ref.h"
#include "platform/ui/Text.h"
#include "state/Keys.h"

namespace frontend {

// The sound service's click (nothing without the service).
void click();
// The named analytics event, through the ad placement service when it is there.
void logEvent(const std::string& name);
// Opens a promoted game's store page and clicks; an empty address is reported, naming `who`.
void openStorePage(const std::string& url, const std::string& who);
// Keeps the menu music going: starts it when the sound service says it is not playing.
void keepMenuMusic();
// "Coins" with thousands separators into `label`.
void showCoins(const eng::Ref<eng::Text>& label);
void setActive(const eng::Ref<eng::GameObject>& object, bool state);
// The named child of `object` (direct child), or null.
eng::GameObject* child(const eng::Ref<eng::GameObject>& object, const std::string& name);

// A stored int choice read for screen `who`: the stored value when the key holds an int in
// lo..hi, else `fallback` with a warning naming the key and what it held. Nothing is written.
// `valid` (optional) is set to whether the stored value was used.
int storedChoice(const std::string& key, int absent, int lo, int hi, int fallback, const std::string& who,
                 bool* valid = nullptr);
inline int storedChoice(const state::IntKey& key, int lo, int hi, int fallback, const std::string& who,
                        bool* valid = nullptr) {
    return storedChoice(key.name, key.absent, lo, hi, fallback, who, valid);
}

} // namespace frontend
