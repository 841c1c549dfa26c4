// The ad service, the placement service and the toast, driven through the engine's stand-in ad
// network and remote configuration service.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ads/AdsManagerRefined.h"
#include "ads/myAdsManager.h"
#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "platform/device/Screen.h"
#include "platform/services/AnalyticsLogger.h"
#include "platform/ui/Text.h"
#include "state/Prefs.h"
#include "support/EngineFixture.h"
#include "world/selfDestroy.h"

namespace {

using Strings = std::vector<std::string>;

// Receivers of the reward dispatch: the tests point each reward kind at these probes.
struct RewardCounts {
    int watched = 0;
    int skipped = 0;
};

// Counts the calls that the reward dispatch makes by operation name. The names published in
// reflect must match those that RewardProbes writes into its table, or the dispatch finds nothing
// to call.
class RaceControllerStandIn : public eng::Component {
public:
    RewardCounts counts;
    void videoWatched() { ++counts.watched; }
    void skipLevelGranted() { ++counts.skipped; }
    static void reflect(eng::Fields<RaceControllerStandIn>& f) {
        f.op("videoWatched", &RaceControllerStandIn::videoWatched)
            .op("skipLevelGranted", &RaceControllerStandIn::skipLevelGranted);
    }
};

// Reached through its class-wide instance rather than a scene search.
class DailyRewardStandIn : public eng::Component {
public:
    static eng::Ref<DailyRewardStandIn> instance;
    RewardCounts counts;
    // The instance is set on waking, so the dispatch can reach this probe as soon as it has been
    // added. Publishing the reference in reflect is what lets the dispatch find it without
    // searching the scene.
    void awake() override { instance = this; }
    void videoWatched() { ++counts.watched; }
    static void reflect(eng::Fields<DailyRewardStandIn>& f) {
        f.instance(&DailyRewardStandIn::instance).op("videoWatched", &DailyRewardStandIn::videoWatched);
    }
};
eng::Ref<DailyRewardStandIn> DailyRewardStandIn::instance;

// Registers the probes once and points the reward kinds at them for the test's lifetime.
class RewardProbes {
public:
    RewardProbes() {
        // The fixture builds a RewardProbes for each test, but the type registry outlives them. A
        // function-local static runs its initialiser once per process, so the names are not
        // registered again.
        static const bool registered = [] {
            eng::TypeRegistry::instance().addComponent<RaceControllerStandIn>("RaceRewardProbe");
            eng::TypeRegistry::instance().addComponent<DailyRewardStandIn>("DailyRewardProbe");
            return true;
        }();
        (void)registered;
        // The table is shared by the whole process, so it is copied before being overwritten and
        // put back by the destructor. Swapping these two steps would save the probes as if they
        // were the original targets.
        saved_ = myAdsManager::rewardTargets();
        myAdsManager::rewardTargets() = {{myAdsManager::kRevive, "RaceRewardProbe", "videoWatched"},
                                         {myAdsManager::kLevelSkip, "RaceRewardProbe", "skipLevelGranted"},
                                         {myAdsManager::kDoubleReward, "DailyRewardProbe", "videoWatched"}};
    }
    ~RewardProbes() { myAdsManager::rewardTargets() = saved_; }
    // A copy would carry the saved table too, and its destructor would put that table back while
    // the first object still needs the probes in place.
    RewardProbes(const RewardProbes&) = delete;
    RewardProbes& operator=(const RewardProbes&) = delete;

private:
    std::vector<myAdsManager::RewardTarget> saved_;
};

// Length of one test frame in seconds. All waits below are whole numbers of these frames: 0.6 s is
// 12 frames.
constexpr double kDt = 0.05;

class AdsTest : public enginetest::EngineTest {
protected:
    // The base class goes first because prepareServices needs its engine. The screen state is not
    // part of the engine, so it is reset here; the never-sleep test relies on starting from a
    // clear flag.
    void SetUp() override {
        EngineTest::SetUp();
        eng::Screen::reset();
        prepareServices();
    }
    // A failed ASSERT leaves a test at once, possibly while the game is paused. Putting the time
    // scale back here keeps such a failure from stopping game time in the tests that follow.
    void TearDown() override {
        eng::Time::setTimeScale(1.0f);
        EngineTest::TearDown();
    }

    // Between cases of one test: a new engine (new network, remote service and analytics).
    void freshEngine() {
        // The old engine is destroyed before the new one is built; assigning over it would have
        // both alive for a moment. Pointers taken from the old scene or services are dangling
        // afterwards, so each case fetches its own.
        engine.reset();
        eng::Engine::Config c;
        c.seed = 1;
        engine = std::make_unique<eng::Engine>(c);
        prepareServices();
    }
    void prepareServices() {
        // The waits in the tests are chosen round this half second: 0.4 s after the first frame a
        // slot is still loading, while 0.6 s after its request was taken up it has had time to
        // load.
        engine->ads().setLoadDelay(0.5);
        engine->ads().setAutoCloseSeconds(0); // ads stay until a test closes them
        engine->remoteConfig().setLatency(0.01);
    }

    // The services object as scenes get it, from its prefab; fields can be changed before the
    // first frame.
    struct Services {
        eng::GameObject* object = nullptr;
        AdsManagerRefined* ads = nullptr;
        myAdsManager* placement = nullptr;
    };
    // Runs no frame, so the caller can still change fields that the start-up reads, such as appId.
    // The log switch is set here for the same reason: lines written during start-up must obey it.
    // If the prefab is missing, the failure is recorded and the pointers stay null.
    Services makeServices(bool showLogs = false) {
        Services s;
        auto* prefab = engine->resources().load<eng::GameObject>("Services/AdServices");
        if (!prefab) {
            ADD_FAILURE() << "Services/AdServices did not load";
            return s;
        }
        s.object = &scene().instantiate(*prefab);
        s.ads = s.object->getComponent<AdsManagerRefined>();
        s.placement = s.object->getComponent<myAdsManager>();
        EXPECT_NE(s.ads, nullptr);
        EXPECT_NE(s.placement, nullptr);
        if (s.ads) s.ads->isShowLogs = showLogs;
        return s;
    }
    // First frame, then the remote set-up finished (defaults in place, fetch answered).
    Services startServices(bool showLogs = false) {
        Services s = makeServices(showLogs);
        frames(1, kDt);
        engine->remoteConfig().waitIdle();
        return s;
    }
    // Rounds instead of truncating, because 0.6 / 0.05 comes out just under 12 in floating point
    // and a plain cast would run 11 frames.
    void runSeconds(double seconds) { frames(static_cast<int>(std::lround(seconds / kDt)), kDt); }

    std::optional<std::string> onScreen() { return engine->ads().onScreen(); }
    int shown(const char* label) { return engine->ads().shownCount(label); }

    // A loaded rewarded slot.
    void loadRewarded(Services& s) {
        // The request only sets a latch. The next frame creates the slot, and 12 more frames carry
        // it past the 0.5 s load delay. The ASSERT returns from this helper alone, so a calling
        // test carries on after a failure.
        s.placement->requestAdmobRewardedVideo();
        frames(1, kDt);
        runSeconds(0.6);
        ASSERT_TRUE(s.ads->isRewardedAdLoaded());
    }

    // Adds the probe by its registered name, as that is the name the dispatch looks for. The cast
    // gives null if the name yields some other type, which callers can check.
    RaceControllerStandIn* raceController() {
        auto& g = scene().createObject("RaceController");
        return dynamic_cast<RaceControllerStandIn*>(g.addComponent("RaceRewardProbe"));
    }
    // As a member of the fixture, it is built before SetUp and destroyed after TearDown, so the
    // probes stay in the table for as long as the test's engine can hand out rewards.
    RewardProbes probes;
};

// Searching backwards from position 0 can match only at the very start, so the rest of the string
// is not scanned.
bool startsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// --- Ad service: slots and latches ---

TEST_F(AdsTest, StartupInterstitialIsRequestedOnTheFirstFrameAndLoadedOnlyWhenTheNetworkSaysSo) {
    struct Case {
        eng::AdBehaviour behaviour;
        bool loadsAtLast;
    };
    // Each case gets its own engine, since a network behaviour has to be in place before the first
    // frame asks for the slot. The check at 0.45 s falls before the 0.5 s delay, the one at 0.75 s
    // after it. A request that never answers and one that fails must both read as not loaded.
    for (const Case c : {Case{eng::AdBehaviour::Loads, true}, Case{eng::AdBehaviour::Never, false},
                         Case{eng::AdBehaviour::Fails, false}}) {
        SCOPED_TRACE(std::string(eng::adBehaviourName(c.behaviour)));
        freshEngine();
        engine->ads().setBehaviour(eng::AdKind::Interstitial, c.behaviour);
        Services s = makeServices();
        EXPECT_EQ(s.ads->interstitial, nullptr);
        frames(1, kDt);
        ASSERT_NE(s.ads->interstitial, nullptr) << "not requested on the first frame";
        EXPECT_FALSE(s.ads->isIntlRequested_Menu);
        runSeconds(0.4);
        EXPECT_FALSE(s.ads->isInterstitialLoaded());
        runSeconds(0.3);
        EXPECT_EQ(s.ads->isInterstitialLoaded(), c.loadsAtLast);
        if (c.behaviour == eng::AdBehaviour::Fails) {
            // A failed start-up slot is dropped and nothing else is asked for.
            EXPECT_EQ(s.ads->interstitial, nullptr);
            EXPECT_EQ(s.ads->interstitialVideo, nullptr);
        }
    }
}

TEST_F(AdsTest, ShowInterstitialMenuBeforeItLoadedRequestsTheVideoSlotAndShowsNothing) {
    Services s = startServices();
    ASSERT_NE(s.ads->interstitial, nullptr);
    ASSERT_FALSE(s.ads->isInterstitialLoaded());
    // Asking too early gives up the start-up slot and sets the latch for the video slot in the
    // same call. The new slot appears only when the next frame reads that latch.
    s.placement->ShowInterstitialWithoutVideo();
    EXPECT_EQ(s.ads->interstitial, nullptr);
    EXPECT_TRUE(s.ads->isIntlRequested_Video);
    frames(1, kDt);
    ASSERT_NE(s.ads->interstitialVideo, nullptr);
    EXPECT_TRUE(s.ads->isInterstitialVideoReqOnce);
    // Long enough for the video slot to finish loading, which shows that the early request is not
    // remembered: the ad becomes ready but does not appear by itself.
    runSeconds(1.0);
    EXPECT_FALSE(onScreen());
    EXPECT_EQ(shown("menu"), 0);
    EXPECT_EQ(shown("video"), 0);
    EXPECT_TRUE(s.ads->isInterstitialLoadedVideo());
}

TEST_F(AdsTest, ClosingTheStartupInterstitialLoadsTheVideoSlotAndItIsNotShownAgain) {
    Services s = startServices();
    runSeconds(0.6);
    ASSERT_TRUE(s.ads->isInterstitialLoaded());
    s.placement->ShowInterstitialWithoutVideo();
    frames(1, kDt);
    ASSERT_EQ(onScreen(), "menu");
    // The argument says whether a reward is paid out before the close; an interstitial has none,
    // so it is false here.
    ASSERT_TRUE(engine->ads().closeOnScreen(false));
    frames(1, kDt);
    EXPECT_EQ(s.ads->interstitial, nullptr);
    ASSERT_NE(s.ads->interstitialVideo, nullptr);
    runSeconds(0.6);
    EXPECT_TRUE(s.ads->isInterstitialLoadedVideo());

    // The start-up slot is used up and the video slot is loaded by now. The unchanged counts prove
    // that this call does not fall back on the video slot.
    s.placement->ShowInterstitialWithoutVideo();
    runSeconds(0.2);
    EXPECT_FALSE(onScreen());
    EXPECT_EQ(shown("menu"), 1);
    EXPECT_EQ(shown("video"), 0);
}

TEST_F(AdsTest, TwoRewardedRequestsInOneFrameCreateTheSlotOnceAndLaterRequestsReuseIt) {
    Services s = startServices();
    s.placement->requestAdmobRewardedVideo();
    s.placement->requestAdmobRewardedVideo();
    EXPECT_EQ(s.ads->rewardedAd, nullptr) << "the request is a latch for the next frame";
    frames(1, kDt);
    const eng::RewardedAd* slot = s.ads->rewardedAd.get();
    ASSERT_NE(slot, nullptr);
    // Two flags with different lives: isRewardedVideoRequested is the latch that a frame clears
    // once it has acted, while isRewardedRequestedOnce stays set and records that the slot exists.
    EXPECT_TRUE(s.ads->isRewardedRequestedOnce);
    EXPECT_FALSE(s.ads->isRewardedVideoRequested);
    runSeconds(0.6);
    ASSERT_TRUE(s.ads->isRewardedAdLoaded());

    // A new object would start loading again; the same one stays loaded.
    s.placement->requestAdmobRewardedVideo();
    s.placement->requestAdmobRewardedVideo();
    frames(1, kDt);
    EXPECT_EQ(s.ads->rewardedAd.get(), slot);
    EXPECT_TRUE(s.ads->isRewardedAdLoaded());
}

// --- Rewards ---

TEST_F(AdsTest, APayOutAndCloseInOneFrameHandOnTheRewardOnceAndASecondPayOutGrantsNothing) {
    Services s = startServices();
    RaceControllerStandIn* race = raceController();
    ASSERT_NE(race, nullptr);
    loadRewarded(s);

    // The kind must be set before the pay-out, as it alone picks the receiver. The toast text is
    // filled in as well, so a toast shown by mistake would be found by the search further down.
    s.placement->r_v_comingFrom = myAdsManager::kRevive;
    s.placement->toastMessage = "Video Not Found!";
    s.placement->ShowAdmobRewardedVideo();
    frames(1, kDt);
    ASSERT_EQ(onScreen(), "rewarded");
    ASSERT_TRUE(engine->ads().closeOnScreen(true)); // earned and closed arrive in the same frame
    frames(1, kDt);
    EXPECT_EQ(race->counts.watched, 1);
    EXPECT_EQ(s.placement->r_v_comingFrom, "");
    EXPECT_FALSE(s.ads->isRewardGranted);
    // Gives the closed slot time to load again and the dispatch several frames in which a repeated
    // grant would show up in the count.
    runSeconds(0.6);
    EXPECT_EQ(race->counts.watched, 1);
    EXPECT_EQ(scene().findObjectOfType<selfDestroy>(), nullptr) << "a toast with a video loaded";

    // The slot reloaded itself after the close; a pay-out without a new request grants nothing.
    ASSERT_TRUE(s.ads->isRewardedAdLoaded());
    // No kind is set this time. The first pay-out cleared it to an empty string, which matches no
    // entry in the target table, so the network pays but no receiver is called.
    s.placement->ShowAdmobRewardedVideo();
    frames(1, kDt);
    ASSERT_TRUE(engine->ads().closeOnScreen(true));
    runSeconds(0.2);
    EXPECT_EQ(race->counts.watched, 1);
    EXPECT_EQ(race->counts.skipped, 0);
}

TEST_F(AdsTest, RewardsGoToTheReceiverOfTheirKindAndTheKindIsClearedAfterwards) {
    Services s = startServices();
    RaceControllerStandIn* race = raceController();
    auto& menu = scene().createObject("DailyReward");
    auto* daily = dynamic_cast<DailyRewardStandIn*>(menu.addComponent("DailyRewardProbe"));
    ASSERT_TRUE(race && daily);

    struct Case {
        const char* kind;
        int raceWatched, raceSkipped, dailyWatched;
    };
    // The kinds are spelled out instead of using the constants, so a changed constant makes this
    // test fail. The last two rows cover an unknown and an empty kind: no receiver is called, yet
    // the kind is still cleared.
    const Case cases[] = {
        {"revive", 1, 0, 0},
        {"level_skip", 0, 1, 0},
        {"double_reward", 0, 0, 1},
        {"something_else", 0, 0, 0},
        {"", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        race->counts = {};
        daily->counts = {};
        s.placement->r_v_comingFrom = c.kind;
        // Calls the pay-out handler directly, without an ad or the network, so only the choice of
        // receiver is tested.
        s.placement->videowatched();
        EXPECT_EQ(race->counts.watched, c.raceWatched);
        EXPECT_EQ(race->counts.skipped, c.raceSkipped);
        EXPECT_EQ(daily->counts.watched, c.dailyWatched);
        EXPECT_EQ(s.placement->r_v_comingFrom, "");
    }

    // With the receiver gone nothing happens and nothing is logged.
    scene().destroy(menu);
    // Lets the destroy take effect, so the dispatch meets an instance reference whose object is
    // really gone.
    frames(1, kDt);
    eng::LogCapture log;
    s.placement->r_v_comingFrom = myAdsManager::kDoubleReward;
    s.placement->videowatched();
    EXPECT_EQ(s.placement->r_v_comingFrom, "");
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(AdsTest, ReviveWithNoVideoShowsTheToastForTwoSecondsOfGameTimeAndGrantsNothing) {
    engine->ads().setBehaviour(eng::AdKind::Rewarded, eng::AdBehaviour::Never);
    Services s = startServices();
    RaceControllerStandIn* race = raceController();
    s.placement->requestAdmobRewardedVideo();
    runSeconds(1.0);
    ASSERT_FALSE(s.ads->isRewardedAdLoaded());

    s.placement->r_v_comingFrom = myAdsManager::kRevive;
    s.placement->toastMessage = "Video Not Found!";
    s.placement->ShowAdmobRewardedVideo();
    frames(1, kDt); // the toast's first frame
    selfDestroy* toast = scene().findObjectOfType<selfDestroy>();
    ASSERT_NE(toast, nullptr);
    // The toast destroys itself, so its raw pointer must not be used after that. The reference
    // turns false once the object is gone and can be asked at any time.
    eng::Ref<eng::GameObject> toastObject(&toast->gameObject());
    ASSERT_TRUE(toast->tostText);
    EXPECT_EQ(toast->tostText->text, "Video Not Found!");
    EXPECT_FALSE(onScreen());

    // Held while the game is paused.
    eng::Time::setTimeScale(0.0f);
    // Three seconds of frames would outlast the toast if it counted real time. After the pause its
    // age is still one frame: 0.05 + 1.8 = 1.85 s keeps it, and 0.3 s more makes 2.15 s, past its
    // two seconds.
    runSeconds(3.0);
    EXPECT_TRUE(toastObject);
    eng::Time::setTimeScale(1.0f);
    runSeconds(1.8);
    EXPECT_TRUE(toastObject);
    runSeconds(0.3);
    EXPECT_FALSE(toastObject);

    EXPECT_EQ(race->counts.watched, 0);
    EXPECT_EQ(s.placement->r_v_comingFrom, myAdsManager::kRevive) << "the kind stays set until a pay-out";
}

// --- Interstitial cooldown ---

TEST_F(AdsTest, CooldownOf30sDropsARequestAt5sAndPassesOneAt31s) {
    Services s = startServices();
    // Guards the numbers below: with no server value set, the default of 30 s applies. If that
    // default changes, the test stops here instead of failing later in a puzzling way.
    ASSERT_FLOAT_EQ(s.ads->getRemoteValueFloat("interstitial_show_time"), 30.0f);
    s.placement->RequestAdmobInterstitialVideo();
    runSeconds(1.0);
    ASSERT_TRUE(s.ads->isInterstitialLoadedVideo());

    s.placement->ShowAdmobInterstitialVideo();
    frames(1, kDt);
    EXPECT_EQ(shown("video"), 1);
    // The cooldown is set to 30 when the ad is shown, and the same frame has already taken its
    // 0.05 s off, leaving 29.95.
    EXPECT_NEAR(s.placement->intlShowTime, 30.0f - kDt, 0.03);
    ASSERT_TRUE(engine->ads().closeOnScreen(false));
    runSeconds(4.9); // 5 s after the first request
    ASSERT_TRUE(s.ads->isInterstitialLoadedVideo()) << "the video slot reloads after a close";
    s.placement->ShowAdmobInterstitialVideo();
    frames(1, kDt);
    EXPECT_EQ(shown("video"), 1) << "dropped during the cooldown";
    EXPECT_FALSE(onScreen());

    // The cooldown runs in game time.
    const float held = s.placement->intlShowTime;
    eng::Time::setTimeScale(0.0f);
    runSeconds(10.0);
    EXPECT_FLOAT_EQ(s.placement->intlShowTime, held);
    eng::Time::setTimeScale(1.0f);

    // About 25 s are left when the pause ends, so 26 s are enough. This also proves that the
    // dropped request did not restart the cooldown: from a new 30 s, some 4 s would remain and the
    // request would be refused.
    runSeconds(26.0); // 31 s of game time after the first request
    s.placement->ShowAdmobInterstitialVideo();
    frames(1, kDt);
    EXPECT_EQ(shown("video"), 2);
}

TEST_F(AdsTest, ARequestWhileTheVideoSlotHasNotLoadedStartsTheCooldownAndShowsNothing) {
    engine->ads().setBehaviour(eng::AdKind::Interstitial, eng::AdBehaviour::Never);
    Services s = startServices();
    s.placement->RequestAdmobInterstitialVideo();
    runSeconds(1.0);
    ASSERT_NE(s.ads->interstitialVideo, nullptr);
    ASSERT_FALSE(s.ads->isInterstitialLoadedVideo());
    s.placement->ShowAdmobInterstitialVideo();
    // Checked before any frame runs, so the value is still the full 30 s. The cooldown starts with
    // the request, whether or not an ad could be shown.
    EXPECT_FLOAT_EQ(s.placement->intlShowTime, 30.0f);
    runSeconds(1.0);
    EXPECT_FALSE(onScreen());
    EXPECT_EQ(shown("video"), 0);
    EXPECT_FALSE(s.placement->canShowInterstitial());
}

// --- Logging and remote configuration ---

TEST_F(AdsTest, WithLogsOffOnlyTheDependencyErrorStartupExceptionAndRewardedEarnedAndClosedLinesAppear) {
    struct Case {
        const char* name;
        bool brokenStart; // no application identifier, remote dependencies missing
        Strings expected;
    };
    // Expected kinds are in alphabetical order because the collected ones are sorted before
    // comparing. The order in which lines arrive is therefore not tested, but a missing, extra or
    // repeated line is.
    const Case cases[] = {
        {"broken start", true, {"closed", "dependency", "earned", "exception"}},
        {"healthy start", false, {"closed", "earned"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshEngine();
        eng::LogCapture log;
        if (c.brokenStart) engine->remoteConfig().setDependencyStatus(eng::DependencyStatus::UnavailableOther);
        engine->remoteConfig().setServerValues({{"is_show_banner", true}});
        Services s = makeServices(false);
        if (c.brokenStart) s.ads->appId.clear();
        frames(1, kDt);
        engine->remoteConfig().waitIdle();
        raceController();

        // Every kind of traffic: banner, both interstitials, a rewarded pay-out, events.
        runSeconds(0.6);
        s.ads->RequestLoadBanner();
        s.placement->ShowInterstitialWithoutVideo();
        frames(1, kDt);
        // What is on screen may differ between the two starts, so an ad is closed only if there is
        // one. Leaving it open would get in the way of the ads that follow.
        if (onScreen()) engine->ads().closeOnScreen(false);
        s.placement->RequestAdmobInterstitialVideo();
        // Besides the rewarded slot, its 0.65 s also give the video slot requested just before
        // time to load, so the next call has something to show.
        loadRewarded(s);
        s.placement->ShowAdmobInterstitialVideo();
        frames(1, kDt);
        if (onScreen()) engine->ads().closeOnScreen(false);
        frames(1, kDt);
        s.placement->r_v_comingFrom = myAdsManager::kRevive;
        s.placement->ShowAdmobRewardedVideo();
        frames(1, kDt);
        ASSERT_TRUE(engine->ads().closeOnScreen(true));
        runSeconds(0.7);
        s.placement->myLogEvent("menu_loaded");
        // An answer still on its way could write a line after the log was read, so the remote
        // service must be idle before the lines are sorted into kinds.
        engine->remoteConfig().waitIdle();

        Strings kinds;
        for (const auto& line : log.lines()) {
            const std::string& t = line.text;
            // Only the start of the exception line is compared, since the rest depends on the
            // exception. Other lines must match in full, and an unknown one keeps its text so that
            // the failure message shows it.
            if (startsWith(t, "Exception Generated")) kinds.push_back("exception");
            else if (t == "Could not resolve all Nimbra dependencies: UnavailableOther") kinds.push_back("dependency");
            else if (t == "RewardedAdRewarded event received for 1 coins") kinds.push_back("earned");
            else if (t == "RewardedAdClosed event received") kinds.push_back("closed");
            else kinds.push_back("unexpected: " + t);
        }
        std::sort(kinds.begin(), kinds.end());
        EXPECT_EQ(kinds, c.expected);
        EXPECT_EQ(engine->analytics().events(), Strings{"menu_loaded"});
    }
}

TEST_F(AdsTest, MissingRemoteDependenciesSetNoDefaultsAndFetchNothing) {
    engine->remoteConfig().setDependencyStatus(eng::DependencyStatus::UnavailableMissing);
    eng::LogCapture log;
    Services s = startServices(true);
    EXPECT_EQ(s.ads->dependencyStatus.load(), eng::DependencyStatus::UnavailableMissing);
    EXPECT_TRUE(log.contains("Could not resolve all Nimbra dependencies: UnavailableMissing"));
    EXPECT_FALSE(log.contains("RemoteConfig configured and ready!"));
    EXPECT_FALSE(log.contains("Fetch"));
    // Without defaults the service answers 0 where a healthy start gives 30, and false for the
    // banner flag. That is why ShowBanner creates no banner here.
    EXPECT_FLOAT_EQ(s.ads->getRemoteValueFloat("interstitial_show_time"), 0.0f);
    EXPECT_FALSE(s.ads->getRemoteValueBool("is_show_banner"));
    s.placement->ShowBanner();
    EXPECT_EQ(s.ads->bannerView, nullptr);
}

TEST_F(AdsTest, FetchStatusesProduceTheirLogLinesWithLogsOn) {
    struct Case {
        eng::FetchMode mode;
        Strings lines; // after "RemoteConfig configured and ready!"; "..." matches a time stamp
        float showTime; // what the service answers afterwards
        bool refreshed;
    };
    // The server offers 12 and the default is 30, so the value read afterwards tells which of them
    // is in force. Only the successful fetch may give 12; the other three must leave the default
    // standing.
    const Case cases[] = {
        {eng::FetchMode::Success, {"Fetch completed successfully!", "Remote data loaded and ready (last fetch time ...)."}, 12.0f, true},
        {eng::FetchMode::Failure, {"Fetch encountered an error.", "Fetch failed for unknown reason"}, 30.0f, false},
        {eng::FetchMode::Throttled, {"Fetch encountered an error.", "Fetch throttled until ..."}, 30.0f, false},
        {eng::FetchMode::Pending, {"Fetch encountered an error.", "Latest Fetch call still pending."}, 30.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(eng::fetchModeName(c.mode)));
        freshEngine();
        auto& rc = engine->remoteConfig();
        rc.setServerValues({{"interstitial_show_time", 12}});
        rc.setFetchMode(c.mode);
        eng::LogCapture log;
        Services s = startServices(true);

        Strings got;
        for (const auto& line : log.lines()) got.push_back(line.text);
        // Has to stop the case on a mismatch, because the loop below indexes got by the expected
        // lines. The extra one is the ready line, which comes first in every case.
        ASSERT_EQ(got.size(), c.lines.size() + 1) << ::testing::PrintToString(got);
        EXPECT_EQ(got[0], "RemoteConfig configured and ready!");
        const eng::FetchInfo info = rc.info();
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            std::string want = c.lines[i];
            if (auto at = want.find("..."); at != std::string::npos) {
                // A throttled fetch reports when it may be tried again, the successful one when it
                // took place. Both go through the same formatter as the expected text, so the
                // comparison does not depend on the clock.
                const auto stamp = c.mode == eng::FetchMode::Throttled ? info.throttledEndTime : info.fetchTime;
                want.replace(at, 3, eng::formatRemoteTime(stamp));
            }
            EXPECT_EQ(got[i + 1], want);
        }
        EXPECT_FLOAT_EQ(s.ads->getRemoteValueFloat("interstitial_show_time"), c.showTime);
        // The records are refreshed only after a successful fetch ("popup_cross_time" starts at 0).
        float popup = -1.0f;
        // Starts from -1, a value neither case expects, so a missing record fails instead of
        // passing as 0. The 3 is not among the server values set above, so a refresh must also
        // pick up keys the server did not send.
        for (const auto& r : s.ads->floatValues())
            if (r.Name == "popup_cross_time") popup = r.value;
        EXPECT_FLOAT_EQ(popup, c.refreshed ? 3.0f : 0.0f);
    }
}

TEST_F(AdsTest, ARemoteContinuationArrivingAfterTheServiceWasDestroyedTouchesNothing) {
    struct Case {
        const char* name;
        bool dependencyCheckLate; // else the fetch answer is the late one
    };
    for (const Case c : {Case{"dependency check", true}, Case{"fetch", false}}) {
        SCOPED_TRACE(c.name);
        freshEngine();
        auto& rc = engine->remoteConfig();
        // A full second per answer leaves ample time to destroy the service while one is
        // outstanding.
        rc.setLatency(1.0);
        if (c.dependencyCheckLate) rc.fetch(0.0, nullptr); // keeps the worker busy while the service goes
        eng::LogCapture log;
        Services s = makeServices(true);
        frames(1, kDt);
        if (!c.dependencyCheckLate) {
            // Wait until the defaults are in, so the fetch is the one in flight.
            for (int i = 0; i < 5000 && rc.source("interstitial_show_time") != eng::ValueSource::Default; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ASSERT_EQ(rc.source("interstitial_show_time"), eng::ValueSource::Default);
        }
        scene().destroy(*s.object);
        frames(1, kDt);
        EXPECT_FALSE(AdsManagerRefined::Instance);
        // The late answer arrives during this wait, with the service already gone. Reading the log
        // any sooner would pass without testing anything.
        rc.waitIdle();
        Strings got;
        for (const auto& line : log.lines()) got.push_back(line.text);
        if (c.dependencyCheckLate) {
            EXPECT_TRUE(got.empty()) << ::testing::PrintToString(got);
            // Static means that neither a default nor a server value was set, so the late
            // dependency check did not go on to fill in the defaults.
            EXPECT_EQ(rc.source("interstitial_show_time"), eng::ValueSource::Static) << "defaults set by a dead service";
        } else {
            // The ready line was written while the service was alive. Being the only line, it
            // shows that the late fetch answer logged nothing.
            EXPECT_EQ(got, Strings{"RemoteConfig configured and ready!"});
        }
    }
}

// --- Placement service plumbing ---

TEST_F(AdsTest, OneLiveServicePairSurvivesSceneLoadsLaterCopiesRemoveThemselvesAndTheScreenNeverSleeps) {
    ASSERT_FALSE(eng::Screen::neverSleeps());
    Services first = makeServices();
    Services second = makeServices();
    // One of the two objects is about to remove itself, so both are watched through references
    // instead of the raw pointers in Services.
    eng::Ref<eng::GameObject> firstObject(first.object), secondObject(second.object);
    frames(1, kDt);
    EXPECT_TRUE(eng::Screen::neverSleeps());
    EXPECT_TRUE(firstObject);
    EXPECT_FALSE(secondObject);
    EXPECT_EQ(AdsManagerRefined::Instance.get(), first.ads);
    EXPECT_EQ(myAdsManager::instance.get(), first.placement);

    scene().clearForLoad("Elsewhere");
    EXPECT_TRUE(firstObject);
    EXPECT_EQ(AdsManagerRefined::Instance.get(), first.ads);
    // The slot requested on the first frame is still held, so the scene load has kept the
    // service's state as well as its object.
    EXPECT_NE(first.ads->interstitial, nullptr);

    scene().destroy(*first.object);
    frames(1, kDt);
    EXPECT_FALSE(AdsManagerRefined::Instance);
    EXPECT_FALSE(myAdsManager::instance);
}

TEST_F(AdsTest, EventsGoThroughTheAdServiceAndStraightToAnalyticsWhenItIsMissing) {
    auto& bare = scene().createObject("Placement");
    auto* placement = bare.addComponent<myAdsManager>();
    placement->myLogEvent("privacy_Accepted");
    EXPECT_EQ(engine->analytics().events(), Strings{"privacy_Accepted"});
    // The bare placement must be gone before the services start: while one is alive, the copy from
    // the prefab would count as the later one and remove itself.
    scene().destroy(bare);
    frames(1, kDt);

    eng::LogCapture log;
    Services s = startServices(true);
    s.placement->myLogEvent("menu_loaded");
    // The engine was not renewed in between, so the first event is still listed and the order
    // shows that each event was sent once.
    EXPECT_EQ(engine->analytics().events(), (Strings{"privacy_Accepted", "menu_loaded"}));
    EXPECT_TRUE(log.contains("Logging an Event: menu_loaded"));
}

TEST_F(AdsTest, RaceOutcomeIsReportedOnlyInTheRaceScene) {
    Services s = startServices();
    // The stored outcome is the same for both scenes, so only the scene name can make the answers
    // differ. The placement pointer stays usable because its object survives clearForLoad.
    state::Prefs::set(state::keys::winorfail, "fail");
    scene().clearForLoad("MainMenu");
    EXPECT_EQ(s.placement->raceOutcome(), "not_recognise");
    scene().clearForLoad("Levels");
    EXPECT_EQ(s.placement->raceOutcome(), "fail");
}

} // namespace
