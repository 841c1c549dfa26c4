#pragma once
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ads/RemoteValueRecords.h"
#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Ref.h"
#include "platform/core/TypeRegistry.h"
#include "platform/services/AdNetwork.h"
#include "platform/services/BannerAd.h"
#include "platform/services/InterstitialAd.h"
#include "platform/services/RemoteConfig.h"
#include "platform/services/RewardedAd.h"

// The game's single gateway to the ad network (one banner, the start-up "menu" interstitial, the
// video interstitial and the rewarded slot), the remote configuration service and analytics. It
// keeps the slots loaded and answers queries; when an ad is shown is myAdsManager's business.
//
// Ad callbacks arrive on the main loop (from the network's per-frame update) and only set fields,
// replace or reload a slot, or log; the reward is handed on by the per-frame step. The remote
// configuration continuations run on the service's worker thread: they write only
// `dependencyStatus` (atomic) and the records' `value` fields (under the link's mutex), and once this
// component is destroyed they touch nothing of it.
class AdsManagerRefined : public eng::Component {
    ENG_TYPE(AdsManagerRefined)
public:
    AdsManagerRefined() = default;
    ~AdsManagerRefined() override;

    // The live service; reads empty once it is destroyed.
    static eng::Ref<AdsManagerRefined> Instance;

    std::atomic<eng::DependencyStatus> dependencyStatus{eng::DependencyStatus::UnavailableOther};
    std::unique_ptr<eng::BannerAd> bannerView;
    bool isShowLogs = false;
    bool isTestAds = false;
    std::string appId; // the application identifier the network is started with (a setting)
    std::string BannerAdUnitId;
    eng::AdPosition bannerAdPosition = eng::AdPosition::Bottom;
    std::unique_ptr<eng::InterstitialAd> interstitial;      // start-up ("menu") slot
    std::unique_ptr<eng::InterstitialAd> interstitialVideo; // video slot
    std::string interstitialAdUnitId;
    std::string interstitialAdUnitIdVideo;
    std::unique_ptr<eng::RewardedAd> rewardedAd;
    std::string rewardedAdUnitId;
    bool isBannerAdLoaded = false;
    // One-frame latches, consumed by the next per-frame step.
    bool isRewardedVideoRequested = false;
    bool isRewardedRequestedOnce = false;
    bool isIntlRequested_Menu = false;
    bool isIntlRequested_Video = false;
    bool isInterstitialVideoReqOnce = false;
    bool isRewardGranted = false;
    // Data names "_FloatValues", "_StringValues", "_BoleanValues". Written by the worker thread:
    // read them on the main loop through floatValues() / stringValues() / boleanValues().
    std::vector<FloatValuesRefined> FloatValues;
    std::vector<StringValuesRefined> StringValues;
    std::vector<BoleanValuesRefined> BoleanValues;
    eng::Ref<eng::GameObject> bannerBackGround;

    void start() override;
    void update() override;
    void onDestroy() override;

    // Banner.
    void RequestLoadBanner();
    void ShowBanner();
    void HideBanner();
    void OnBannerAdLoaded();
    void OnBannerAdFailedToLoad();
    // Start-up interstitial.
    void RequestLoadInterstitial_Menu();
    bool isInterstitialLoaded() const;
    void ShowInterstitialMenu();
    // Video interstitial.
    void RequestLoadInterstitialVideo();
    void Only_LoadInterstitialVideo();
    bool isInterstitialLoadedVideo() const;
    void ShowInterstitialVideo();
    // Rewarded.
    void RequestLoadRewardedAd();
    void Only_LoadRewardedAd();
    bool isRewardedAdLoaded() const;
    void ShowRewardedAd();
    void GrantReward();

    // Remote values and analytics.
    bool getRemoteValueBool(const std::string& myKey) const;
    float getRemoteValueFloat(const std::string& myKey) const;
    void LogEvent(const std::string& name);

    // Snapshots of the records, safe against the worker thread.
    std::vector<FloatValuesRefined> floatValues() const;
    std::vector<StringValuesRefined> stringValues() const;
    std::vector<BoleanValuesRefined> boleanValues() const;

private:
    // What the remote-configuration continuations hold on to. `owner` is cleared (under `mutex`)
    // when the component is destroyed; a continuation runs only while it is set, holding `mutex`
    // throughout, so destruction waits for a running one and later ones do nothing.
    struct RemoteLink {
        std::mutex mutex;
        AdsManagerRefined* owner = nullptr;
        eng::RemoteConfig* service = nullptr;
        std::atomic<bool> showLogs{false}; // mirror of isShowLogs for the worker thread
    };

    void startRemoteConfig();
    static void DependenciesChecked(const std::shared_ptr<RemoteLink>& link, eng::DependencyStatus status);
    static void FetchComplete(const std::shared_ptr<RemoteLink>& link, const eng::TaskResult& task);
    // Worker thread, with link_->mutex held and the owner alive.
    void RefreshRecords(eng::RemoteConfig& service);

    std::shared_ptr<RemoteLink> link_ = std::make_shared<RemoteLink>();
};
