/*
 * Runs the game's banner, two interstitials and rewarded ad, and loads its remotely set values.
 * The first copy to start claims the shared instance and raises request flags; the per-frame step
 * turns flags into ad requests, and the ads' callbacks reload their slot or raise another flag.
 * Remote set-up goes its own way on a worker thread: dependency check, defaults, fetch,
 * activation, then a refresh of the value records. That chain reaches the component only through a
 * shared link, whose mutex guards the records and whose owner pointer is cleared when the
 * component goes.
 */
#include "ads/AdsManagerRefined.h"

#include <charconv>
#include <map>
#include <set>
#include <stdexcept>

#include "ads/RemoteKeys.h"
#include "ads/myAdsManager.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/services/AnalyticsLogger.h"

// Empty until the first copy reaches start(). Later copies compare themselves with it to learn
// that they are surplus.
eng::Ref<AdsManagerRefined> AdsManagerRefined::Instance;

// The quoted names are what the outside uses and are independent of the members' names: the three
// record lists carry a leading underscore only here. Renaming a member is harmless to users of the
// quoted name; changing the quoted text is not.
void AdsManagerRefined::reflect(eng::Fields<AdsManagerRefined>& f) {
    f.instance(&AdsManagerRefined::Instance)
        .field("isShowLogs", &AdsManagerRefined::isShowLogs)
        .field("isTestAds", &AdsManagerRefined::isTestAds)
        .field("appId", &AdsManagerRefined::appId)
        .field("BannerAdUnitId", &AdsManagerRefined::BannerAdUnitId)
        .field("bannerAdPosition", &AdsManagerRefined::bannerAdPosition)
        .field("interstitialAdUnitId", &AdsManagerRefined::interstitialAdUnitId)
        .field("interstitialAdUnitIdVideo", &AdsManagerRefined::interstitialAdUnitIdVideo)
        .field("rewardedAdUnitId", &AdsManagerRefined::rewardedAdUnitId)
        .field("isBannerAdLoaded", &AdsManagerRefined::isBannerAdLoaded)
        .field("isRewardedVideoRequested", &AdsManagerRefined::isRewardedVideoRequested)
        .field("isRewardedRequestedOnce", &AdsManagerRefined::isRewardedRequestedOnce)
        .field("isIntlRequested_Menu", &AdsManagerRefined::isIntlRequested_Menu)
        .field("isIntlRequested_Video", &AdsManagerRefined::isIntlRequested_Video)
        .field("isInterstitialVideoReqOnce", &AdsManagerRefined::isInterstitialVideoReqOnce)
        .field("isRewardGranted", &AdsManagerRefined::isRewardGranted)
        .field("_FloatValues", &AdsManagerRefined::FloatValues)
        .field("_StringValues", &AdsManagerRefined::StringValues)
        .field("_BoleanValues", &AdsManagerRefined::BoleanValues)
        .field("bannerBackGround", &AdsManagerRefined::bannerBackGround)
        .op("RequestLoadBanner", &AdsManagerRefined::RequestLoadBanner)
        .op("ShowBanner", &AdsManagerRefined::ShowBanner)
        .op("HideBanner", &AdsManagerRefined::HideBanner)
        .op("RequestLoadInterstitial_Menu", &AdsManagerRefined::RequestLoadInterstitial_Menu)
        .op("isInterstitialLoaded", &AdsManagerRefined::isInterstitialLoaded)
        .op("ShowInterstitialMenu", &AdsManagerRefined::ShowInterstitialMenu)
        .op("RequestLoadInterstitialVideo", &AdsManagerRefined::RequestLoadInterstitialVideo)
        .op("Only_LoadInterstitialVideo", &AdsManagerRefined::Only_LoadInterstitialVideo)
        .op("isInterstitialLoadedVideo", &AdsManagerRefined::isInterstitialLoadedVideo)
        .op("ShowInterstitialVideo", &AdsManagerRefined::ShowInterstitialVideo)
        .op("RequestLoadRewardedAd", &AdsManagerRefined::RequestLoadRewardedAd)
        .op("Only_LoadRewardedAd", &AdsManagerRefined::Only_LoadRewardedAd)
        .op("isRewardedAdLoaded", &AdsManagerRefined::isRewardedAdLoaded)
        .op("ShowRewardedAd", &AdsManagerRefined::ShowRewardedAd)
        .op("GrantReward", &AdsManagerRefined::GrantReward)
        .op("getRemoteValueBool", &AdsManagerRefined::getRemoteValueBool)
        .op("getRemoteValueFloat", &AdsManagerRefined::getRemoteValueFloat)
        .op("LogEvent", &AdsManagerRefined::LogEvent);
}
ENG_REGISTER_COMPONENT(AdsManagerRefined)

namespace {

// The labels the network counts shows under (the driver reads them back).
constexpr const char* kBannerLabel = "banner";
// With test ads both interstitial slots use the same unit identifier, so only this label and the
// next tell their shows apart.
constexpr const char* kMenuLabel = "menu";
constexpr const char* kVideoLabel = "video";
constexpr const char* kRewardedLabel = "rewarded";

// Looked up on each call rather than stored, so it follows the current engine; there must be one.
eng::AdNetwork& network() { return eng::Engine::current().ads(); }
eng::RemoteConfig& remote() { return eng::Engine::current().remoteConfig(); }

// Shortest text that reads back as the same number: 1 -> "1", 2.5 -> "2.5".
std::string numberText(double v) {
    // The shortest form of a double needs at most 24 characters, so the fallback to six decimals
    // is only a precaution.
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return ec == std::errc() ? std::string(buf, end) : std::to_string(v);
}

// The switch is a parameter because worker-thread code passes the copy held in the link, while the
// rest passes the component's own field.
void logIf(bool on, const std::string& line) {
    if (on) eng::Log::info(line);
}

} // namespace

AdsManagerRefined::~AdsManagerRefined() {
    // Normally onDestroy ran already; this covers a component that never reached the scene.
    std::lock_guard lock(link_->mutex);
    // Clearing it a second time after onDestroy() is harmless. The lock makes a running
    // continuation finish before the object disappears.
    link_->owner = nullptr;
}

// Order matters here: the instance is claimed first, identifiers are settled before the network
// and the slots use them, and remote set-up comes last so that its failure cannot stop the ads.
void AdsManagerRefined::start() {
    // 1. One live service; later copies remove themselves and start nothing.
    if (!Instance) {
        Instance = this;
    } else if (Instance.get() != this) {
        // Removes the whole game object. Returning at once keeps the surplus copy from starting
        // the network or the remote chain a second time.
        eng::scene().destroy(gameObject());
        return;
    }
    eng::scene().dontDestroyOnLoad(gameObject());
    // The worker thread reads this copy instead of the component's field; update() renews it every
    // frame.
    link_->showLogs = isShowLogs;

    // 2. Development builds never touch the real units.
    if (isTestAds) {
        // Replaces the configured identifiers before any slot is made, since a slot is given its
        // identifier when it is created.
        appId = eng::AdNetwork::kTestAppId;
        BannerAdUnitId = eng::AdNetwork::kTestBannerUnitId;
        interstitialAdUnitId = eng::AdNetwork::kTestInterstitialUnitId;
        interstitialAdUnitIdVideo = eng::AdNetwork::kTestInterstitialUnitId;
        rewardedAdUnitId = eng::AdNetwork::kTestRewardedUnitId;
    }

    // 3. A network that cannot start is reported; the slots are still requested below.
    try {
        // An empty identifier takes the same route as a failing network. The text starts with a
        // colon because it is joined to the prefix below, giving "Exception Generated: no
        // application identifier is set (appId is empty)".
        if (appId.empty()) throw std::invalid_argument(": no application identifier is set (appId is empty)");
        // The callback is empty, so nothing here waits for the network to finish starting.
        network().initialize([] {});
    } catch (const std::exception& e) {
        eng::Log::error(std::string("Exception Generated") + e.what());
    }

    // 4.
    isRewardedVideoRequested = false;
    isRewardedRequestedOnce = false;
    isIntlRequested_Video = false;
    isInterstitialVideoReqOnce = false;
    isIntlRequested_Menu = true;

    // 5.
    try {
        startRemoteConfig();
    } catch (const std::exception& e) {
        if (isShowLogs) eng::Log::error(std::string("Exception Generated") + e.what());
    }
}

// Turns raised flags into calls. A flag is cleared after its call, so raising it several times
// between two frames still makes one request. A surplus copy waiting to be destroyed does nothing.
void AdsManagerRefined::update() {
    if (Instance.get() != this) return;
    link_->showLogs = isShowLogs;
    if (isRewardedVideoRequested) {
        // The first request creates the slot; later ones only reload it, which keeps an ad that is
        // already loaded.
        if (isRewardedRequestedOnce) Only_LoadRewardedAd();
        else RequestLoadRewardedAd();
        isRewardedVideoRequested = false;
    }
    if (isIntlRequested_Menu) {
        RequestLoadInterstitial_Menu();
        isIntlRequested_Menu = false;
    }
    if (isIntlRequested_Video) {
        if (isInterstitialVideoReqOnce) Only_LoadInterstitialVideo();
        else RequestLoadInterstitialVideo();
        isIntlRequested_Video = false;
    }
    if (isRewardGranted) {
        GrantReward();
        isRewardGranted = false;
    }
}

// Cuts the link to the worker thread first and then drops the slots. Their callbacks capture this
// object by plain pointer, so they must not outlive it.
void AdsManagerRefined::onDestroy() {
    {
        // Waits for a continuation that is running; the ones after it find no owner.
        std::lock_guard lock(link_->mutex);
        link_->owner = nullptr;
    }
    // Dropping the slots drops their pending events too.
    bannerView.reset();
    interstitial.reset();
    interstitialVideo.reset();
    rewardedAd.reset();
}

// --- Banner ---

void AdsManagerRefined::RequestLoadBanner() {
    // A loaded banner is kept, even while hidden. A request made while one is still loading drops
    // it and starts again.
    if (isBannerAdLoaded) return;
    // Without this the old banner would live until the new one had been built, and two with the
    // same label would exist for a moment. The other slots do the same.
    bannerView.reset();
    bannerView = std::make_unique<eng::BannerAd>(network(), BannerAdUnitId, eng::AdSize::Banner, bannerAdPosition,
                                                 kBannerLabel);
    bannerView->onLoaded = [this] { OnBannerAdLoaded(); };
    bannerView->onFailedToLoad = [this](const eng::AdError&) { OnBannerAdFailedToLoad(); };
    bannerView->load();
}

// A call before the banner has loaded has no effect and is not remembered, so the caller has to
// ask again later.
void AdsManagerRefined::ShowBanner() {
    if (bannerView && isBannerAdLoaded) bannerView->show();
}

void AdsManagerRefined::HideBanner() {
    if (!bannerView) return;
    bannerView->hide();
    if (bannerBackGround) bannerBackGround->setActive(false);
}

// Only marks the banner as loaded and may turn on its background; it does not call show(). The
// remote switch is read at this moment, so a value that arrives later counts from the next load.
void AdsManagerRefined::OnBannerAdLoaded() {
    isBannerAdLoaded = true;
    if (getRemoteValueBool(remotekeys::is_Show_Banner_Background) && bannerBackGround)
        bannerBackGround->setActive(true);
}

// Opens the way for another RequestLoadBanner(); nothing retries by itself.
void AdsManagerRefined::OnBannerAdFailedToLoad() { isBannerAdLoaded = false; }

// --- Start-up interstitial: used once, then it hands over to the video slot ---

void AdsManagerRefined::RequestLoadInterstitial_Menu() {
    interstitial.reset();
    interstitial = std::make_unique<eng::InterstitialAd>(network(), interstitialAdUnitId, kMenuLabel);
    interstitial->onFailedToLoad = [this](const eng::AdError&) { interstitial.reset(); };
    interstitial->onClosed = [this] {
        interstitial.reset();
        // Only raises the flag; the video slot is made in the next pass of update().
        isIntlRequested_Video = true;
    };
    interstitial->load();
}

bool AdsManagerRefined::isInterstitialLoaded() const { return interstitial && interstitial->isLoaded(); }

// When there is nothing to show, because the load failed or has not finished, the slot is given up
// and the video slot is requested, just as after a close. The player is never kept waiting for
// this ad.
void AdsManagerRefined::ShowInterstitialMenu() {
    if (isInterstitialLoaded()) {
        interstitial->show();
        return;
    }
    interstitial.reset();
    isIntlRequested_Video = true;
}

// --- Video interstitial: reloads after every close ---

void AdsManagerRefined::RequestLoadInterstitialVideo() {
    // Tells update() that the slot exists, so later requests reload it instead of building
    // another.
    isInterstitialVideoReqOnce = true;
    interstitialVideo.reset();
    interstitialVideo = std::make_unique<eng::InterstitialAd>(network(), interstitialAdUnitIdVideo, kVideoLabel);
    interstitialVideo->onClosed = [this] { Only_LoadInterstitialVideo(); };
    interstitialVideo->load();
}

// Does nothing before RequestLoadInterstitialVideo() has made the slot, and leaves a loaded ad
// alone so that it is not thrown away unseen.
void AdsManagerRefined::Only_LoadInterstitialVideo() {
    if (interstitialVideo && !interstitialVideo->isLoaded()) interstitialVideo->load();
}

bool AdsManagerRefined::isInterstitialLoadedVideo() const { return interstitialVideo && interstitialVideo->isLoaded(); }

// Shows nothing when no ad is ready but starts a load for the next call. This is also how a failed
// load gets another try.
void AdsManagerRefined::ShowInterstitialVideo() {
    if (isInterstitialLoadedVideo()) interstitialVideo->show();
    else Only_LoadInterstitialVideo();
}

// --- Rewarded: reloads after every close and after a failed show ---

void AdsManagerRefined::RequestLoadRewardedAd() {
    isRewardedRequestedOnce = true;
    rewardedAd.reset();
    rewardedAd = std::make_unique<eng::RewardedAd>(network(), rewardedAdUnitId, kRewardedLabel);
    rewardedAd->onLoaded = [this] { logIf(isShowLogs, "RewardedAdLoaded event received"); };
    rewardedAd->onFailedToShow = [this](const eng::AdError&) { Only_LoadRewardedAd(); };
    rewardedAd->onEarnedReward = [this](double amount, const std::string& type) {
        // Handed on by the per-frame step, so a pay-out and a close in one frame grant once.
        isRewardGranted = true;
        eng::Log::info("RewardedAdRewarded event received for " + numberText(amount) + " " + type);
    };
    rewardedAd->onClosed = [this] {
        Only_LoadRewardedAd();
        eng::Log::info("RewardedAdClosed event received");
    };
    rewardedAd->load();
}

// Same rule as for the video slot: it needs an existing slot and spares an ad that is ready.
void AdsManagerRefined::Only_LoadRewardedAd() {
    if (rewardedAd && !rewardedAd->isLoaded()) rewardedAd->load();
}

bool AdsManagerRefined::isRewardedAdLoaded() const { return rewardedAd && rewardedAd->isLoaded(); }

// Gives no sign of whether an ad was shown, so callers that need to know should ask
// isRewardedAdLoaded() first.
void AdsManagerRefined::ShowRewardedAd() {
    if (isRewardedAdLoaded()) rewardedAd->show();
    else Only_LoadRewardedAd();
}

// Called from update() rather than from the ad's callback. Without a live myAdsManager it does
// nothing.
void AdsManagerRefined::GrantReward() {
    if (myAdsManager::instance) myAdsManager::instance->videowatched();
}

// --- Remote values and analytics ---

bool AdsManagerRefined::getRemoteValueBool(const std::string& myKey) const { return remote().getBool(myKey); }

// The service holds numbers as doubles; narrowing keeps about seven significant digits.
float AdsManagerRefined::getRemoteValueFloat(const std::string& myKey) const {
    return static_cast<float>(remote().getDouble(myKey));
}

// A failure in analytics must not disturb the game code that reports the event, so it stops here
// and is logged only when logs are on.
void AdsManagerRefined::LogEvent(const std::string& name) {
    try {
        eng::Engine::current().analytics().logEvent(name);
        logIf(isShowLogs, "Logging an Event: " + name);
    } catch (const std::exception& e) {
        if (isShowLogs) eng::Log::error(std::string("Exception Generated") + e.what());
    }
}

// Returns a copy made under the lock, because the worker thread may be rewriting the list; a
// reference would be used after the lock was gone. The next two do the same.
std::vector<FloatValuesRefined> AdsManagerRefined::floatValues() const {
    std::lock_guard lock(link_->mutex);
    return FloatValues;
}

std::vector<StringValuesRefined> AdsManagerRefined::stringValues() const {
    std::lock_guard lock(link_->mutex);
    return StringValues;
}

std::vector<BoleanValuesRefined> AdsManagerRefined::boleanValues() const {
    std::lock_guard lock(link_->mutex);
    return BoleanValues;
}

// --- Remote configuration set-up (continuations on the service's worker thread) ---

void AdsManagerRefined::startRemoteConfig() {
    eng::RemoteConfig& service = remote();
    {
        // Released before the service is called, since the continuation takes the same mutex and
        // would lock up if it ran at once on this thread.
        std::lock_guard lock(link_->mutex);
        link_->owner = this;
        link_->service = &service;
    }
    // The continuation holds its own share of the link and not this object, so the mutex and owner
    // pointer still exist if the component is destroyed first.
    service.checkAndFixDependencies(
        [link = link_](eng::DependencyStatus status) { DependenciesChecked(link, status); });
}

// First step on the worker thread. It holds the lock to its end, so the component cannot be
// destroyed halfway through; if it is already gone, the chain ends here.
void AdsManagerRefined::DependenciesChecked(const std::shared_ptr<RemoteLink>& link, eng::DependencyStatus status) {
    std::lock_guard lock(link->mutex);
    AdsManagerRefined* self = link->owner;
    if (!self) return;
    eng::RemoteConfig& service = *link->service;
    const bool logs = link->showLogs;

    self->dependencyStatus = status;
    // Without the dependencies neither defaults nor a fetch follow, and the records keep the
    // values they have. This error is logged even with logs off.
    if (status != eng::DependencyStatus::Available) {
        eng::Log::error("Could not resolve all Nimbra dependencies: " + std::string(eng::dependencyStatusName(status)));
        return;
    }

    // Floats, then strings, then flags; a name listed twice keeps its first default.
    std::map<std::string, eng::RemoteValue> defaults;
    // All three lists share one set of names: a name listed as a float and again as a string keeps
    // the float, because emplace leaves an existing entry alone and reports false.
    auto put = [&defaults](const std::string& name, eng::RemoteValue v) {
        if (!defaults.emplace(name, std::move(v)).second)
            eng::Log::error("Remote default \"" + name + "\" is listed more than once; the first one is used");
    };
    for (const auto& r : self->FloatValues) put(r.Name, static_cast<double>(r.defaultValue));
    for (const auto& r : self->StringValues) put(r.Name, r.defaultValue);
    for (const auto& r : self->BoleanValues) put(r.Name, r.defaultValue);
    // Set before the fetch starts, so the defaults are already in place while it runs and if it
    // fails.
    service.setDefaults(std::move(defaults));
    logIf(logs, "RemoteConfig configured and ready!");

    // A cache age of zero: always ask the server afresh.
    service.fetch(0.0, [link](const eng::TaskResult& task) { FetchComplete(link, task); });
}

// Last step on the worker thread, under the same lock and owner check as the one before.
void AdsManagerRefined::FetchComplete(const std::shared_ptr<RemoteLink>& link, const eng::TaskResult& task) {
    std::lock_guard lock(link->mutex);
    AdsManagerRefined* self = link->owner;
    if (!self) return;
    eng::RemoteConfig& service = *link->service;
    const bool logs = link->showLogs;

    // The task's outcome only chooses a log line, with cancelled and faulted taking precedence
    // over completed. Whether the records change depends on the service's own status below.
    if (task.isCancelled()) logIf(logs, "Fetch canceled.");
    else if (task.isFaulted()) logIf(logs, "Fetch encountered an error.");
    else if (task.isCompleted()) logIf(logs, "Fetch completed successfully!");

    const eng::FetchInfo info = service.info();
    switch (info.lastFetchStatus) {
    case eng::LastFetchStatus::Success:
        // The records are refreshed at once, not after the activation.
        service.activate();
        self->RefreshRecords(service);
        logIf(logs, "Remote data loaded and ready (last fetch time " + eng::formatRemoteTime(info.fetchTime) + ").");
        break;
    // The records are left as they were; the reason only decides what is logged, for example the
    // time until which fetches are throttled.
    case eng::LastFetchStatus::Failure:
        switch (info.failureReason) {
        case eng::FetchFailureReason::Throttled:
            logIf(logs, "Fetch throttled until " + eng::formatRemoteTime(info.throttledEndTime));
            break;
        case eng::FetchFailureReason::Error: logIf(logs, "Fetch failed for unknown reason"); break;
        case eng::FetchFailureReason::None: break;
        }
        break;
    case eng::LastFetchStatus::Pending: logIf(logs, "Latest Fetch call still pending."); break;
    }
}

// The caller must hold the link's mutex, as this rewrites the lists that floatValues() and its
// siblings copy from other threads. It takes no lock itself.
void AdsManagerRefined::RefreshRecords(eng::RemoteConfig& service) {
    if (dependencyStatus != eng::DependencyStatus::Available) return;
    // An exception partway leaves the records before it updated and the rest with their earlier
    // values.
    try {
        for (auto& r : FloatValues) r.value = static_cast<float>(service.getDouble(r.Name));
        for (auto& r : StringValues) r.value = service.getString(r.Name);
        for (auto& r : BoleanValues) r.value = service.getBool(r.Name);
    } catch (const std::exception& e) {
        if (link_->showLogs) eng::Log::error(std::string("Exception Generated") + e.what());
    }
}
