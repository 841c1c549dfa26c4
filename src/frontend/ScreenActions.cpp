/*
 * Stateless helpers for the selection screens. Each looks up its service at the time of the call
 * and tolerates unset references, so screens can call them without checks; storedChoice() only
 * reads and leaves any repair of the store to its caller.
 */
#include "frontend/ScreenActions.h"

#include "ads/myAdsManager.h"
#include "audio/SoundManager.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Transform.h"
#include "platform/device/Application.h"
#include "platform/services/AnalyticsLogger.h"
#include "platform/store/KeyValueStore.h"
#include "platform/util/Format.h"
#include "state/Prefs.h"

namespace frontend {

void click() {
    if (auto* sm = audio::SoundManager::instance.get()) sm->buttonClick();
}

void logEvent(const std::string& name) {
    if (auto* ads = myAdsManager::instance.get()) ads->myLogEvent(name);
    else eng::Engine::current().analytics().logEvent(name); // an event is never lost for want of the service
}

void openStorePage(const std::string& url, const std::string& who) {
    if (url.empty()) eng::Log::warning(who + " has no store page address set");
    else eng::Application::openURL(url);
    // Clicks on both paths, so the button responds even without an address.
    click();
}

void keepMenuMusic() {
    if (auto* sm = audio::SoundManager::instance.get(); sm && !sm->IsMenuMusicPlaying()) sm->menuMusic(true);
}

void showCoins(const eng::Ref<eng::Text>& label) {
    if (label) label->setText(eng::Format::formatN0(state::Prefs::get(state::keys::Coins)));
}

void setActive(const eng::Ref<eng::GameObject>& object, bool state) {
    if (object) object->setActive(state);
}

eng::GameObject* child(const eng::Ref<eng::GameObject>& object, const std::string& name) {
    if (!object) return nullptr;
    // Looks at direct children only; with duplicate names the first one wins.
    for (eng::Transform* c : object->transform().children())
        if (c->gameObject().name() == name) return &c->gameObject();
    return nullptr;
}

// Tests the stored kind before the value, so text or decimals are reported instead of being
// converted. For lo 1 and hi 5, a stored 3 is returned and a stored 9 gives `fallback` with a
// warning.
int storedChoice(const std::string& key, int absent, int lo, int hi, int fallback, const std::string& who, bool* valid) {
    const eng::KeyValueStore& store = eng::Engine::current().store();
    std::string held;
    switch (store.kindOf(key)) {
    case eng::KeyValueStore::Kind::None:
        // A missing key counts as valid when `absent` itself lies in range; with absent 0 and lo 1
        // it is reported as "nothing".
        if (absent >= lo && absent <= hi) {
            if (valid) *valid = true;
            return absent;
        }
        held = "nothing";
        break;
    case eng::KeyValueStore::Kind::Int: {
        const int v = store.getInt(key);
        if (v >= lo && v <= hi) {
            if (valid) *valid = true;
            return v;
        }
        held = std::to_string(v);
        break;
    }
    case eng::KeyValueStore::Kind::Float: held = "a number with decimals"; break;
    case eng::KeyValueStore::Kind::String: held = "the text \"" + store.getString(key) + "\""; break;
    }
    eng::Log::warning(who + ": the stored \"" + key + "\" holds " + held + ", not a whole number " + std::to_string(lo) +
                      " to " + std::to_string(hi) + "; using " + std::to_string(fallback));
    if (valid) *valid = false;
    return fallback;
}

} // namespace frontend
