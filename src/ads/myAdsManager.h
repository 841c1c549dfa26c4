#pragma once
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Ref.h"
#include "platform/core/TypeRegistry.h"

// The ad placement service game code talks to: the remote banner switch, the cooldown between
// video interstitials, the rewarded-video flow with its toast when no video is ready, the dispatch
// of a paid-out reward to whoever asked for it, and analytics events by name.
//
// Callers prepare a rewarded video by setting `r_v_comingFrom` and `toastMessage` on `instance`,
// then call ShowAdmobRewardedVideo(). The kind is cleared only after a pay-out.
class myAdsManager : public eng::Component {
    ENG_TYPE(myAdsManager)
public:
    // Reward kinds (values of r_v_comingFrom).
    static constexpr const char* kRevive = "revive";             // GameManager.videoWatched()
    static constexpr const char* kLevelSkip = "level_skip";      // GameManager.skipLevelGranted()
    static constexpr const char* kDoubleReward = "double_reward"; // DailyBaseStartReward.videoWatched()

    // The live placement service; reads empty once it is destroyed.
    static eng::Ref<myAdsManager> instance;

    // Who receives each reward kind, by registered type and operation name, so the screens that
    // own the rewards need not be known here. Tests point a kind at a probe of their own.
    struct RewardTarget {
        std::string kind;
        std::string type;
        std::string operation;
    };
    static std::vector<RewardTarget>& rewardTargets();

    eng::Ref<eng::GameObject> toastObj; // template copied for each toast
    std::string r_v_comingFrom;         // reward kind of the video being shown; "" when none
    std::string toastMessage;           // text of the next toast
    float intlShowTime = 0.0f;          // remaining interstitial cooldown, game seconds

    void awake() override;
    void fixedUpdate() override;

    void ShowBanner();
    void ShowInterstitialWithoutVideo();
    void ShowAdmobInterstitialVideo();
    bool canShowInterstitial();
    void RequestAdmobInterstitialVideo();
    void requestAdmobRewardedVideo();
    void ShowAdmobRewardedVideo();
    void showToast();
    // Main loop, after a rewarded ad paid out (handed on by AdsManagerRefined).
    void videowatched();
    void myLogEvent(const std::string& name);
    // The stored outcome of the last race ("win"/"fail") while the race scene is open,
    // "not_recognise" anywhere else.
    std::string raceOutcome() const;
};
