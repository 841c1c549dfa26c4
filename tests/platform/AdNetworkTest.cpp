/*
 * Drives an AdNetwork and its interstitial, rewarded and banner ads on a clock that the tests move
 * by hand, and checks which events come out, in what order and from which call. Callbacks are
 * expected from a later update(), not from inside load(), show() or closeOnScreen(), so a typical
 * case acts, checks that nothing was reported yet, then advances the clock. The recorded callbacks
 * append text to one shared log, which is compared with the full expected sequence. A second
 * fixture feeds settings files to loadSettings() and checks that a rejected file leaves the
 * network as it was.
 */
#include "platform/core/Log.h"
#include "platform/services/AdNetwork.h"
#include "platform/services/BannerAd.h"
#include "platform/services/InterstitialAd.h"
#include "platform/services/RewardedAd.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace eng {
namespace {

// A network on a real clock that starts far from zero, with every event written to `log`.
class AdNetworkTest : public ::testing::Test {
protected:
    // The first update sets the base of the clock at 1000, so a delay wrongly counted from zero
    // would already be over and show up as an early event.
    void SetUp() override { network.update(now); }
    // Runs exactly one update however long the step is: advance(60) is a single late frame, not
    // many short ones, and whatever fell due on the way has to come out of that one call.
    void advance(double seconds) {
        now += seconds;
        network.update(now);
    }
    // Each callback takes its own copy of the name, so one log can hold the events of several ads.
    // Failures are logged by code rather than message, which lets the tests compare them with the
    // kError constants.
    void record(InterstitialAd& ad, const std::string& name) {
        ad.onLoaded = [this, name] { log.push_back(name + ":loaded"); };
        ad.onFailedToLoad = [this, name](const AdError& e) { log.push_back(name + ":failedToLoad:" + std::to_string(e.code)); };
        ad.onOpened = [this, name] { log.push_back(name + ":opened"); };
        ad.onFailedToShow = [this, name](const AdError& e) { log.push_back(name + ":failedToShow:" + std::to_string(e.code)); };
        ad.onClosed = [this, name] { log.push_back(name + ":closed"); };
    }
    void record(RewardedAd& ad, const std::string& name) {
        ad.onLoaded = [this, name] { log.push_back(name + ":loaded"); };
        ad.onFailedToLoad = [this, name](const AdError& e) { log.push_back(name + ":failedToLoad:" + std::to_string(e.code)); };
        ad.onOpened = [this, name] { log.push_back(name + ":opened"); };
        ad.onFailedToShow = [this, name](const AdError& e) { log.push_back(name + ":failedToShow:" + std::to_string(e.code)); };
        ad.onClosed = [this, name] { log.push_back(name + ":closed"); };
        // The amount is cut to a whole number for the log: 1.0 reads as "earned:1", and a fraction
        // would be lost.
        ad.onEarnedReward = [this, name](double amount, const std::string& type) {
            log.push_back(name + ":earned:" + std::to_string(static_cast<int>(amount)) + ":" + type);
        };
    }
    // Loads `ad` and lets the answer arrive.
    template <class Ad> void loadNow(Ad& ad) {
        // Adds up the delays of all three kinds because the template does not know which kind it
        // was given; the sum is long enough for each of them. The extra 0.01 keeps rounding from
        // leaving the answer just short of its due time.
        ad.load();
        advance(network.loadDelay(AdKind::Banner) + network.loadDelay(AdKind::Interstitial) +
                network.loadDelay(AdKind::Rewarded) + 0.01);
    }

    // Tests create their ads as locals, so those are destroyed before this network.
    // AdsOutlivingTheNetworkAreInert covers the opposite order with a network of its own.
    AdNetwork network;
    double now = 1000.0;
    std::vector<std::string> log;
};

using Strings = std::vector<std::string>;

TEST_F(AdNetworkTest, LoadIsAnsweredOnlyFromUpdateAfterTheDelayAsTheBehaviourSays) {
    struct Case {
        AdBehaviour behaviour;
        Strings expected;
        bool loaded;
        bool offline = false;
    };
    // In the last row the behaviour is Loads but the network is offline, and offline wins: the ad
    // fails with kErrorNetwork. Never means no event at all, not a failure.
    const Case cases[] = {
        {AdBehaviour::Loads, {"menu:loaded"}, true},
        {AdBehaviour::Fails, {"menu:failedToLoad:" + std::to_string(AdNetwork::kErrorNoFill)}, false},
        {AdBehaviour::Never, {}, false},
        {AdBehaviour::Loads, {"menu:failedToLoad:" + std::to_string(AdNetwork::kErrorNetwork)}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(adBehaviourName(c.behaviour)) + (c.offline ? " offline" : ""));
        log.clear();
        network.setBehaviour(AdKind::Interstitial, c.behaviour);
        network.setOffline(c.offline);
        network.setLoadDelay(AdKind::Interstitial, 0.5);
        InterstitialAd ad(network, "unit-menu", "menu");
        record(ad, "menu");
        ad.load();
        EXPECT_TRUE(log.empty()) << "answered from inside load()";
        advance(0.4);
        EXPECT_TRUE(log.empty()) << "answered before the delay";
        EXPECT_FALSE(ad.isLoaded());
        advance(0.2);
        // The long wait shows that an answer is not repeated, and that Never stays silent instead
        // of being merely slow.
        advance(60);
        EXPECT_EQ(log, c.expected);
        EXPECT_EQ(ad.isLoaded(), c.loaded);
    }
}

// The calls are made in the order first, second, rewarded, but rewarded is due at 0.2 s and the
// two interstitials at 0.5 s. All three fall into the single update at 1.0 s, so the log order has
// to come from the due times, and the tie between first and second from the order of their load()
// calls.
TEST_F(AdNetworkTest, EventsAreDeliveredByDueTimeThenRequestOrder) {
    network.setLoadDelay(AdKind::Interstitial, 0.5);
    network.setLoadDelay(AdKind::Rewarded, 0.2);
    InterstitialAd first(network, "a", "menu");
    InterstitialAd second(network, "b", "video");
    RewardedAd rewarded(network, "c", "rewarded");
    record(first, "first");
    record(second, "second");
    record(rewarded, "rewarded");
    first.load();
    second.load();
    rewarded.load();
    advance(1.0);
    EXPECT_EQ(log, (Strings{"rewarded:loaded", "first:loaded", "second:loaded"}));
}

// A request made before any update() has no clock to measure from. With the first frame at 5000, a
// delay counted from 0 would be long over and the ad would load at once; instead it has to wait
// until 5000 plus the delay.
TEST_F(AdNetworkTest, RequestsBeforeTheFirstFrameAreTimedFromThatFrame) {
    AdNetwork fresh;
    bool initialised = false;
    int loaded = 0;
    // The initialise callback waits for update() as well, which is why the flag is still false
    // after the load() below.
    fresh.initialize([&] { initialised = true; });
    InterstitialAd ad(fresh, "a", "menu");
    ad.onLoaded = [&] { ++loaded; };
    ad.load();
    EXPECT_FALSE(initialised);
    fresh.update(5000.0);
    EXPECT_TRUE(initialised);
    EXPECT_TRUE(fresh.isInitialized());
    EXPECT_EQ(loaded, 0) << "the delay was counted from time zero instead of the first frame";
    // Lands exactly on the due time with no margin added, so an event counts as due when the clock
    // equals its time.
    fresh.update(5000.0 + fresh.loadDelay(AdKind::Interstitial));
    EXPECT_EQ(loaded, 1);
}

// Covers both ways out: destroy() followed by the destructor, and the destructor alone. The first
// ad still has a load pending at that moment, the second is on screen.
TEST_F(AdNetworkTest, DestroyMakesPendingEventsVanish) {
    auto ad = std::make_unique<InterstitialAd>(network, "a", "menu");
    record(*ad, "menu");
    ad->load();
    ad->destroy();
    ad->load(); // inert after destroy
    ad.reset();
    advance(5);
    EXPECT_TRUE(log.empty());

    // Destroyed while on screen: it leaves the screen and never reports closing.
    auto shown = std::make_unique<RewardedAd>(network, "r", "rewarded");
    record(*shown, "rewarded");
    loadNow(*shown);
    shown->show();
    ASSERT_EQ(network.onScreen(), "rewarded");
    shown.reset();
    EXPECT_FALSE(network.onScreen());
    advance(10);
    EXPECT_EQ(log, (Strings{"rewarded:loaded"}));
}

TEST_F(AdNetworkTest, CallbackMayDestroyItsAdAndReloadsWaitForTheNextFrame) {
    // With no delay a request is due as soon as it is made, so only the frame boundary can hold
    // its answer back.
    network.setLoadDelay(0);
    auto ad = std::make_unique<InterstitialAd>(network, "a", "menu");
    // Resetting the pointer deletes the ad that holds this very callback. The push_back after it
    // still reads the lambda's captures, so this works only if the callable is kept alive until
    // the call returns.
    ad->onClosed = [&] {
        ad.reset(); // the owner drops the slot from inside its own callback, then goes on
        log.push_back("closed");
    };
    ad->onLoaded = [&] { log.push_back("loaded"); };
    loadNow(*ad);
    ad->show();
    ASSERT_TRUE(network.closeOnScreen());
    advance(0.01);
    EXPECT_EQ(log, (Strings{"loaded", "closed"}));
    EXPECT_EQ(ad, nullptr);

    // A slot that reloads on every failure must not spin inside one update.
    network.setBehaviour(AdKind::Interstitial, AdBehaviour::Fails);
    InterstitialAd retrying(network, "b", "video");
    int failures = 0;
    retrying.onFailedToLoad = [&](const AdError&) {
        ++failures;
        retrying.load();
    };
    // Two updates must give exactly two failures. The load() made inside the first callback is due
    // at once, yet its answer belongs to the second update; delivering it in the same one would
    // make the failures repeat without end.
    retrying.load();
    advance(0.01);
    advance(0.01);
    EXPECT_EQ(failures, 2);
}

// With auto-close at 3 s the ad is still up 2.9 s after show() and gone at 3.1 s. The reward is
// logged before the close, and the further 10 s show that neither comes twice. The test sets no
// reward, so "1:coins" is the network's default.
TEST_F(AdNetworkTest, RewardedPaysThenClosesExactlyOnceWhenItClosesByItself) {
    network.setAutoCloseSeconds(3);
    RewardedAd ad(network, "r", "rewarded");
    record(ad, "r");
    loadNow(ad);
    ASSERT_TRUE(ad.isLoaded());
    ad.show();
    EXPECT_FALSE(ad.isLoaded()) << "a show must use up the load";
    EXPECT_EQ(network.onScreen(), "rewarded");
    EXPECT_EQ(network.shownCount("rewarded"), 1);
    advance(2.9);
    EXPECT_EQ(network.onScreen(), "rewarded");
    advance(0.2);
    EXPECT_FALSE(network.onScreen());
    advance(10);
    EXPECT_EQ(log, (Strings{"r:loaded", "r:opened", "r:earned:1:coins", "r:closed"}));

    // The first show used up the load. The refusal is reported by the next update, the shown count
    // stays at 1 and nothing covers the screen.
    ad.show(); // not loaded again
    advance(0.01);
    EXPECT_EQ(log.back(), "r:failedToShow:" + std::to_string(AdNetwork::kErrorNotReady));
    EXPECT_EQ(network.shownCount("rewarded"), 1);
    EXPECT_FALSE(network.onScreen());
}

TEST_F(AdNetworkTest, ClosingTheAdOnScreenPaysOnlyWhenAsked) {
    // Zero turns auto-close off, which is why the ad is still up after 100 s.
    network.setAutoCloseSeconds(0); // the window: stays until closed
    network.setReward({5, "gems"});
    struct Case {
        bool reward;
        Strings expected;
    };
    const Case cases[] = {
        {true, {"r:opened", "r:earned:5:gems", "r:closed"}},
        {false, {"r:opened", "r:closed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reward);
        RewardedAd ad(network, "r", "rewarded");
        record(ad, "r");
        loadNow(ad);
        // Drops "r:loaded" so that the expected lists cover the show alone.
        log.clear();
        ad.show();
        advance(100);
        EXPECT_EQ(network.onScreen(), "rewarded") << "closed by itself with auto-close off";
        EXPECT_TRUE(network.closeButtonReady());
        EXPECT_TRUE(network.closeOnScreen(c.reward));
        // closeOnScreen() tells whether there was an ad to close, so the second call in the same
        // frame gets false. It asks for the reward in both rows, so a payment slipping through
        // would show up in the row that expects none.
        EXPECT_FALSE(network.closeOnScreen(true)) << "closed twice";
        EXPECT_EQ(log, Strings{"r:opened"}) << "events delivered outside update";
        advance(0.01);
        // A second frame would reveal an event that stayed queued and was delivered again.
        advance(0.01);
        EXPECT_EQ(log, c.expected);
    }
}

TEST_F(AdNetworkTest, CloseButtonWaitsItsDelay) {
    network.setCloseButtonSeconds(2);
    InterstitialAd ad(network, "a", "video");
    loadNow(ad);
    ad.show();
    EXPECT_FALSE(network.closeButtonReady());
    advance(1.9);
    EXPECT_FALSE(network.closeButtonReady());
    advance(0.2);
    EXPECT_TRUE(network.closeButtonReady());
}

TEST_F(AdNetworkTest, ShowingWhenNotLoadedOrCoveredFailsAndShowsNothing) {
    InterstitialAd menu(network, "a", "menu");
    InterstitialAd video(network, "b", "video");
    record(menu, "menu");
    record(video, "video");
    menu.show();
    EXPECT_FALSE(network.onScreen());
    EXPECT_TRUE(log.empty()) << "failed-to-show raised from inside show()";
    advance(0.01);
    EXPECT_EQ(log, Strings{"menu:failedToShow:" + std::to_string(AdNetwork::kErrorNotReady)});
    EXPECT_EQ(network.shownCount("menu"), 0);

    // Both ads are loaded before either is shown, so the refusal of `video` can only come from the
    // screen being taken.
    loadNow(menu);
    loadNow(video);
    log.clear();
    menu.show();
    video.show();
    advance(0.01);
    EXPECT_EQ(log, (Strings{"menu:opened", "video:failedToShow:" + std::to_string(AdNetwork::kErrorAlreadyShowing)}));
    EXPECT_EQ(network.onScreen(), "menu");
    EXPECT_TRUE(video.isLoaded()) << "a refused show must keep the load";
    // Comparing the whole map also shows that the refused ad has no entry, not even one with a
    // zero.
    EXPECT_EQ(network.shownCounts(), (std::map<std::string, int, std::less<>>{{"menu", 1}}));
}

// A banner appears when its load is answered, without a call to show(). The count follows changes
// from hidden to visible: the load gives the first, hide() then show() the second, and the
// repeated hide() adds nothing.
TEST_F(AdNetworkTest, BannerIsVisibleFromLoadUntilHiddenAndCountsEachAppearance) {
    BannerAd banner(network, "ban", AdSize::Banner, AdPosition::Bottom);
    int loaded = 0;
    banner.onLoaded = [&] { ++loaded; };
    banner.load();
    EXPECT_FALSE(network.bannerVisible());
    // Calls load() again while the first request is still pending; onLoaded is nevertheless
    // expected only once.
    loadNow(banner);
    EXPECT_EQ(loaded, 1);
    EXPECT_TRUE(network.bannerVisible());
    // Ends the test here if the list is empty, since the next check indexes it.
    ASSERT_EQ(network.visibleBanners().size(), 1u);
    EXPECT_EQ(network.visibleBanners()[0].position, AdPosition::Bottom);
    EXPECT_FALSE(network.onScreen()) << "a banner does not cover the screen";
    banner.hide();
    EXPECT_FALSE(network.bannerVisible());
    banner.hide();
    banner.show();
    EXPECT_TRUE(network.bannerVisible());
    EXPECT_EQ(network.shownCount("banner"), 2);
    banner.destroy();
    EXPECT_FALSE(network.bannerVisible());

    // A banner shown before it loads appears when it does; a hidden one stays hidden.
    BannerAd hidden(network, "ban", AdSize::Banner, AdPosition::Top);
    hidden.hide();
    loadNow(hidden);
    // Loading and visibility are separate: the banner is loaded although nothing is on view.
    EXPECT_TRUE(hidden.isLoaded());
    EXPECT_FALSE(network.bannerVisible());

    network.setBehaviour(AdKind::Banner, AdBehaviour::Fails);
    // `hidden` is still alive and loaded here, but being hidden it does not disturb the visibility
    // check at the end.
    BannerAd failing(network, "ban", AdSize::Banner, AdPosition::Top);
    std::string error;
    failing.onFailedToLoad = [&](const AdError& e) { error = e.message; };
    loadNow(failing);
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(network.bannerVisible());
}

// The network is deleted while a load is pending. Later calls on both ads have to notice that it
// is gone: load() and show() do nothing, and isLoaded() answers false.
TEST_F(AdNetworkTest, AdsOutlivingTheNetworkAreInert) {
    auto owned = std::make_unique<AdNetwork>();
    InterstitialAd ad(*owned, "a", "menu");
    BannerAd banner(*owned, "b", AdSize::Banner, AdPosition::Top);
    ad.load();
    owned.reset();
    ad.load();
    ad.show();
    banner.show();
    EXPECT_FALSE(ad.isLoaded());
    EXPECT_FALSE(banner.isLoaded());
}

// Gives each test a directory named after it, so different tests do not share a settings file. The
// network is never updated here, which is enough because these tests only read settings back and
// load no ads.
class AdSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("skyramp-ads-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::create_directories(dir);
        file = dir / AdNetwork::kSettingsFileName;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    // The temporary stream closes at the end of the statement, so the text is written out before
    // loadSettings() reads it. Opening truncates the file, so each call replaces the earlier
    // content.
    void write(const std::string& text) { std::ofstream(file) << text; }

    std::filesystem::path dir;
    std::filesystem::path file;
    AdNetwork network;
};

// A kind takes either a bare behaviour name or an object with its own delay. The interstitial's
// 1.5 s wins over the shared loadDelay of 0.25 s, although that key comes later in the file; the
// banner gets the shared value.
TEST_F(AdSettingsTest, FileSetsBehaviourDelaysAndReward) {
    write(R"({"banner": "never", "interstitial": {"behaviour": "fails", "delay": 1.5}, "rewarded": "loads",
              "loadDelay": 0.25, "autoClose": 7, "closeButton": 4, "reward": {"amount": 2, "type": "gems"},
              "offline": true})");
    ASSERT_TRUE(network.loadSettings(file));
    EXPECT_EQ(network.behaviour(AdKind::Banner), AdBehaviour::Never);
    EXPECT_EQ(network.behaviour(AdKind::Interstitial), AdBehaviour::Fails);
    EXPECT_EQ(network.behaviour(AdKind::Rewarded), AdBehaviour::Loads);
    EXPECT_DOUBLE_EQ(network.loadDelay(AdKind::Interstitial), 1.5);
    EXPECT_DOUBLE_EQ(network.loadDelay(AdKind::Banner), 0.25);
    EXPECT_DOUBLE_EQ(network.autoCloseSeconds(), 7);
    EXPECT_DOUBLE_EQ(network.closeButtonSeconds(), 4);
    EXPECT_EQ(network.reward().type, "gems");
    EXPECT_DOUBLE_EQ(network.reward().amount, 2);
    EXPECT_TRUE(network.isOffline());

    // A missing file counts as success and puts the defaults back instead of keeping what the
    // earlier file set: offline was true and has to be false again.
    std::filesystem::remove(file);
    EXPECT_TRUE(network.loadSettings(file));
    for (AdKind kind : {AdKind::Banner, AdKind::Interstitial, AdKind::Rewarded})
        EXPECT_EQ(network.behaviour(kind), AdBehaviour::Loads) << "a missing file means defaults";
    EXPECT_FALSE(network.isOffline());
}

TEST_F(AdSettingsTest, MalformedFileIsReportedByNameAndChangesNothing) {
    // Besides broken JSON, wrong types, unknown names and a negative delay, the last two texts
    // test limits: 1e400 is beyond the range of a double, and 100000 nested brackets could exhaust
    // the stack of a parser that recurses without a bound.
    const std::string cases[] = {
        R"({"banner": "loads",)",
        R"(["loads"])",
        R"({"banner": "sometimes"})",
        R"({"interstitial": {"behaviour": "fails", "delay": -1}})",
        R"({"rewarded": "never", "interstital": "fails"})",
        R"({"autoClose": "soon"})",
        R"({"reward": {"amount": 1, "type": 3}})",
        R"({"offline": "yes"})",
        R"({"loadDelay": 1e400})",
        R"({"reward": )" + std::string(100000, '[') + std::string(100000, ']') + "}",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        // Known values set before each try reveal a loader that applies keys as it reads them. The
        // fifth text sets rewarded to "never" before its unknown key, and the behaviour must still
        // be Loads afterwards.
        network.setBehaviour(AdKind::Rewarded, AdBehaviour::Loads);
        network.setAutoCloseSeconds(3);
        write(text);
        LogCapture capture;
        EXPECT_FALSE(network.loadSettings(file));
        ASSERT_FALSE(capture.lines().empty());
        EXPECT_EQ(capture.lines()[0].level, LogLevel::Error);
        EXPECT_TRUE(capture.contains(file.string()));
        EXPECT_EQ(network.behaviour(AdKind::Rewarded), AdBehaviour::Loads);
        EXPECT_DOUBLE_EQ(network.autoCloseSeconds(), 3);
    }
}

TEST_F(AdSettingsTest, SomethingOtherThanAFileInItsPlaceIsReportedNotThrown) {
    const std::function<void()> makers[] = {
        [this] { std::filesystem::create_directories(file / "inside"); },
        [this] { ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0); },
    };
    for (const auto& make : makers) {
        // Clears what the previous maker left, since mkfifo() fails when the path exists. The type
        // has to be checked before opening: a plain open of a pipe for reading waits until a
        // writer appears.
        std::filesystem::remove_all(file);
        make();
        network.setAutoCloseSeconds(3);
        LogCapture capture;
        EXPECT_FALSE(network.loadSettings(file));
        EXPECT_TRUE(capture.contains(file.string()));
        EXPECT_TRUE(capture.contains("not a regular file"));
        EXPECT_DOUBLE_EQ(network.autoCloseSeconds(), 3);
    }
}

// Goes from value to name and back. Parsing is case-sensitive, and "video", used above as a
// placement, is not a kind.
TEST(AdNames, ParseWhatTheyPrint) {
    for (AdBehaviour b : {AdBehaviour::Loads, AdBehaviour::Fails, AdBehaviour::Never})
        EXPECT_EQ(parseAdBehaviour(adBehaviourName(b)), b);
    for (AdKind k : {AdKind::Banner, AdKind::Interstitial, AdKind::Rewarded}) EXPECT_EQ(parseAdKind(adKindName(k)), k);
    EXPECT_FALSE(parseAdBehaviour("Loads"));
    EXPECT_FALSE(parseAdKind("video"));
}

} // namespace
} // namespace eng
