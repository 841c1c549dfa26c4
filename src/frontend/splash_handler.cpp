/*
 * Two ways lead into the loadmenu routine: start takes it at once when consent is already stored,
 * and otherwise iAgreeBtn takes it after storing the consent. loadmenu then polls for the ad once
 * a second, with stopWait as the flag that ends the polling on its next pass. The graphics preset
 * is worked out by checkMemory on the consent path and not by start, so a quality chosen later
 * survives the next launch.
 */
#include "frontend/splash_handler.h"

#include "ads/AdsManagerRefined.h"
#include "ads/myAdsManager.h"
#include "frontend/CheckedPrefs.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/services/AnalyticsLogger.h"
#include "platform/device/Application.h"
#include "platform/device/Device.h"
#include "race/GameManager.h"
#include "state/Prefs.h"

using state::Prefs;
namespace keys = state::keys;
namespace words = state::words;

void splash_handler::reflect(eng::Fields<splash_handler>& f) {
    f.field("loadingwait", &splash_handler::loadingwait)
        .field("policyData", &splash_handler::policyData)
        .field("loadingObj", &splash_handler::loadingObj)
        .field("stopWait", &splash_handler::stopWait)
        .field("privacyUrl", &splash_handler::privacyUrl)
        .op("iAgreeBtn", &splash_handler::iAgreeBtn)
        .op("gotoPrivacy", &splash_handler::gotoPrivacy)
        .op("checkMemory", &splash_handler::checkMemory)
        .op("GfxQualityCheck", &splash_handler::GfxQualityCheck);
}
ENG_REGISTER_COMPONENT(splash_handler)

namespace {
void show(const eng::Ref<eng::GameObject>& g, bool on) {
    if (g) g->setActive(on);
}
} // namespace

void splash_handler::awake() {
    // Written only when the key is missing, so the player's own choice of controls is kept.
    if (!Prefs::has(keys::VehicleControl)) Prefs::set(keys::VehicleControl, "Buttons");
    Prefs::set(keys::fromloading, words::yes);
}

void splash_handler::start() {
    if (CheckedPrefs::get(keys::isPolicyAgreed, "splash") == words::yes) {
        show(policyData, false);
        show(loadingObj, true);
        startRoutine(loadmenu());
    } else {
        show(policyData, true);
        show(loadingObj, false);
    }
    // loadmenu first reads the flag after 1.1 s of waiting, so clearing it here is early enough
    // even though the routine has been started above.
    stopWait = false;
}

void splash_handler::iAgreeBtn() {
    Prefs::set(keys::isPolicyAgreed, words::yes);
    startRoutine(loadmenu());
    show(policyData, false);
    show(loadingObj, true);
    checkMemory();
    if (auto* ads = myAdsManager::instance.get()) ads->myLogEvent("privacy_Accepted");
    else eng::Engine::current().analytics().logEvent("privacy_Accepted");
}

void splash_handler::gotoPrivacy() { eng::Application::openURL(privacyUrl); }

int splash_handler::firstRunPreset(int memoryMB, const std::string& model, int stored) {
    // A software renderer draws everything on the processor: the lightest preset, whatever memory.
    const bool software = model.find("llvmpipe") != std::string::npos || model.find("softpipe") != std::string::npos;
    if (memoryMB <= 2048 || model.find("J610F") != std::string::npos || software) return 0;
    if (memoryMB >= 3072) return 2;
    // With 2560 MB and a stored preset of 1 neither bound applies and 1 comes back.
    return stored;
}

void splash_handler::checkMemory() {
    const int stored = CheckedPrefs::get(keys::GfxQuality, 0, "splash");
    const int preset = firstRunPreset(eng::Device::systemMemoryMB(), eng::Device::deviceModel(), stored);
    if (preset != stored) Prefs::set(keys::GfxQuality, preset);
    GfxQualityCheck(preset);
}

void splash_handler::GfxQualityCheck(int i) {
    Prefs::set(keys::GfxQuality, i);
    GameManager::applyQualityPreset(i); // any other number is stored and changes nothing
}

eng::Routine splash_handler::loadmenu() {
    co_await eng::realSeconds(0.1);
    co_await eng::realSeconds(1.0);
    int polls = 0;
    const auto adReady = [] {
        const AdsManagerRefined* ads = AdsManagerRefined::Instance.get();
        return ads && ads->isInterstitialLoaded();
    };
    // An ad in hand, or no network to fetch one, makes polling pointless: the menu opens after 2.1
    // s in all.
    if (adReady() || eng::Device::networkReachability() == eng::NetworkReachability::NotReachable) {
        co_await eng::realSeconds(1.0);
        eng::Engine::current().loadScene(kMenuScene);
        co_return;
    }
    while (true) {
        if (stopWait) {
            eng::Engine::current().loadScene(kMenuScene);
            co_return;
        }
        ++polls;
        // With loadingwait 5 and no ad, the fifth poll sets the flag, one more second passes and
        // the sixth pass opens the menu, 6.1 s after the routine began.
        if (polls >= loadingwait || adReady()) stopWait = true;
        co_await eng::realSeconds(1.0);
    }
}
