/*
 * Decides when the ad service may act and where a reward goes, while AdsManagerRefined owns the ad
 * slots. Each entry point looks the service up afresh, so calls made before it exists or after it
 * is destroyed do nothing or fall back to a toast or direct logging. Two fields carry state
 * between calls: intlShowTime, counted down in fixedUpdate, and r_v_comingFrom, which the caller
 * sets before a rewarded video and videowatched uses to pick the receiver.
 */
#include "ads/myAdsManager.h"

#include <string_view>

#include "ads/AdsManagerRefined.h"
#include "ads/RemoteKeys.h"
#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/core/Time.h"
#include "platform/device/Screen.h"
#include "platform/services/AnalyticsLogger.h"
#include "state/Prefs.h"

eng::Ref<myAdsManager> myAdsManager::instance;

void myAdsManager::reflect(eng::Fields<myAdsManager>& f) {
    f.instance(&myAdsManager::instance)
        .field("toastObj", &myAdsManager::toastObj)
        .field("r_v_comingFrom", &myAdsManager::r_v_comingFrom)
        .field("toastMessage", &myAdsManager::toastMessage)
        .field("intlShowTime", &myAdsManager::intlShowTime)
        .op("ShowBanner", &myAdsManager::ShowBanner)
        .op("ShowInterstitialWithoutVideo", &myAdsManager::ShowInterstitialWithoutVideo)
        .op("ShowAdmobInterstitialVideo", &myAdsManager::ShowAdmobInterstitialVideo)
        .op("canShowInterstitial", &myAdsManager::canShowInterstitial)
        .op("RequestAdmobInterstitialVideo", &myAdsManager::RequestAdmobInterstitialVideo)
        .op("requestAdmobRewardedVideo", &myAdsManager::requestAdmobRewardedVideo)
        .op("ShowAdmobRewardedVideo", &myAdsManager::ShowAdmobRewardedVideo)
        .op("showToast", &myAdsManager::showToast)
        .op("videowatched", &myAdsManager::videowatched)
        .op("myLogEvent", &myAdsManager::myLogEvent)
        .op("raceOutcome", &myAdsManager::raceOutcome);
}
ENG_REGISTER_COMPONENT(myAdsManager)

namespace {

// The type's class-wide instance, else its first live component (active ones first).
eng::Component* findLive(const char* typeName) {
    // A name registered for something other than a component is refused here, so callers get null
    // for it just as for an unknown name.
    const eng::TypeInfo* type = eng::TypeRegistry::instance().find(typeName);
    if (!type || type->kind != eng::TypeInfo::Kind::Component) return nullptr;
    return eng::scene().findComponent(*type);
}

AdsManagerRefined* service() { return AdsManagerRefined::Instance.get(); }

} // namespace

void myAdsManager::awake() {
    // The first instance survives scene changes. A later scene's copy destroys its own whole game
    // object, so anything else attached to that object goes with it.
    if (!instance) {
        instance = this;
        eng::scene().dontDestroyOnLoad(gameObject());
    } else if (instance.get() != this) {
        eng::scene().destroy(gameObject());
    }
    eng::Screen::setSleepTimeout(eng::SleepTimeout::NeverSleep);
}

void myAdsManager::fixedUpdate() {
    // Game time: the cooldown stands still while the game is paused.
    if (intlShowTime > 0.0f) intlShowTime -= eng::Time::deltaTime();
}

void myAdsManager::ShowBanner() {
    if (auto* ads = service(); ads && ads->getRemoteValueBool(remotekeys::is_show_banner)) ads->RequestLoadBanner();
}

void myAdsManager::ShowInterstitialWithoutVideo() {
    if (auto* ads = service()) ads->ShowInterstitialMenu();
}

void myAdsManager::ShowAdmobInterstitialVideo() {
    if (!canShowInterstitial()) return;
    if (auto* ads = service()) ads->ShowInterstitialVideo();
}

// This is more than a query: a true result has already restarted the cooldown. With a remote time
// of 30, a caller that checks here and then calls ShowAdmobInterstitialVideo is refused by the
// second check for 30 game seconds.
bool myAdsManager::canShowInterstitial() {
    if (intlShowTime > 0.0f) return false;
    // Every request that passes starts the cooldown, whether or not an ad is then shown.
    auto* ads = service();
    // Without a service or a configured value the cooldown is 0, so the next request passes at
    // once.
    intlShowTime = ads ? ads->getRemoteValueFloat(remotekeys::interstitial_show_time) : 0.0f;
    return true;
}

void myAdsManager::RequestAdmobInterstitialVideo() {
    // Only raises a latch that the service's next per-frame step consumes, so several requests
    // before that step count as one.
    if (auto* ads = service()) ads->isIntlRequested_Video = true;
}

void myAdsManager::requestAdmobRewardedVideo() {
    if (auto* ads = service()) ads->isRewardedVideoRequested = true;
}

void myAdsManager::ShowAdmobRewardedVideo() {
    auto* ads = service();
    // The toast covers both a missing service and a video that is not loaded. r_v_comingFrom is
    // left as it was.
    if (ads && ads->isRewardedAdLoaded()) ads->ShowRewardedAd();
    else showToast();
}

void myAdsManager::showToast() {
    // The copy reads toastMessage on its first frame (selfDestroy).
    if (toastObj) eng::scene().instantiate(*toastObj);
}

std::vector<myAdsManager::RewardTarget>& myAdsManager::rewardTargets() {
    // Built on first use and returned by reference, so a change to the table lasts for the rest of
    // the run.
    static std::vector<RewardTarget> targets = {
        {kRevive, "GameManager", "videoWatched"},
        {kLevelSkip, "GameManager", "skipLevelGranted"},
        {kDoubleReward, "DailyBaseStartReward", "videoWatched"},
    };
    return targets;
}

void myAdsManager::videowatched() {
    for (const RewardTarget& t : rewardTargets()) {
        if (t.kind != r_v_comingFrom) continue;
        if (eng::Component* target = findLive(t.type.c_str()); target && target->hasOperation(t.operation))
            target->call(t.operation);
        // Only the first entry for a kind is used, even when its target is not live or lacks the
        // operation.
        break;
    }
    // Cleared after the call, so the receiver can still read the kind while it runs, but a kind it
    // sets there is wiped. An unmatched kind is cleared too.
    r_v_comingFrom.clear();
}

void myAdsManager::myLogEvent(const std::string& name) {
    if (auto* ads = service()) ads->LogEvent(name);
    else eng::Engine::current().analytics().logEvent(name); // never lose an event sent before the ad service starts
}

std::string myAdsManager::raceOutcome() const {
    if (eng::scene().name() == "Levels") return state::Prefs::get(state::keys::winorfail);
    return "not_recognise";
}
