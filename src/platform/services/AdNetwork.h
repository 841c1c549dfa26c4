#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace eng {

// The local stand-in for a mobile ad network. There is no server: how each slot kind answers
// (loads after a delay, fails, never answers) comes from a settings file and from whoever drives
// the game. Everything here runs on the main loop; nothing is thread-safe.
enum class AdKind { Banner, Interstitial, Rewarded };
enum class AdBehaviour { Loads, Fails, Never };
enum class AdSize { Banner, LargeBanner, MediumRectangle, Leaderboard };
enum class AdPosition { Top, Bottom, TopLeft, TopRight, BottomLeft, BottomRight, Center };

struct AdError {
    int code = 0;
    std::string message;
};

struct AdReward {
    double amount = 1;
    std::string type = "coins";
};

struct AdPixelSize {
    int width = 0;
    int height = 0;
};

// Names as used in the settings file and by the driver: "banner", "interstitial", "rewarded";
// "loads", "fails", "never".
std::string_view adKindName(AdKind kind);
std::optional<AdKind> parseAdKind(std::string_view name);
std::string_view adBehaviourName(AdBehaviour behaviour);
std::optional<AdBehaviour> parseAdBehaviour(std::string_view name);
// Size in screen pixels at scale 1 (320x50, 320x100, 300x250, 728x90).
AdPixelSize adPixelSize(AdSize size);

class AdNetwork {
public:
    // Conventional name of the settings file in the data directory.
    static constexpr const char* kSettingsFileName = "ads.json";

    // The network's published test identifiers: they answer like any other unit here, and a game
    // switches to them so development builds never touch its real units.
    static constexpr const char* kTestAppId = "test-app-0000000000";
    static constexpr const char* kTestBannerUnitId = "test-banner-0000000001";
    static constexpr const char* kTestInterstitialUnitId = "test-interstitial-0000000002";
    static constexpr const char* kTestRewardedUnitId = "test-rewarded-0000000003";

    // Error codes carried by failed-to-load and failed-to-show events.
    static constexpr int kErrorNotReady = 1;       // show: the ad has not loaded
    static constexpr int kErrorNetwork = 2;        // load: offline
    static constexpr int kErrorNoFill = 3;         // load: behaviour "fails"
    static constexpr int kErrorAlreadyShowing = 4; // show: another ad covers the screen

    AdNetwork();
    ~AdNetwork();
    AdNetwork(const AdNetwork&) = delete;
    AdNetwork& operator=(const AdNetwork&) = delete;

    // `done` runs from the next update(). Ads may be loaded before initialisation completes.
    void initialize(std::function<void()> done);
    bool isInitialized() const { return initialized_; }

    // Called once per frame with the real (unscaled) time in seconds. Every ad event and the
    // initialisation callback are delivered from in here, in the order (due time, request order).
    // Events raised by callbacks during this call are delivered from the next call.
    void update(double realNow);
    double now() const { return now_; }

    // Behaviour is read when a load is requested; a request already in flight keeps its answer.
    void setBehaviour(AdKind kind, AdBehaviour behaviour);
    AdBehaviour behaviour(AdKind kind) const;
    void setLoadDelay(AdKind kind, double seconds);
    void setLoadDelay(double seconds); // every kind
    double loadDelay(AdKind kind) const;
    // Offline, every load fails (after its delay) whatever the slot's behaviour.
    void setOffline(bool offline) { settings_.offline = offline; }
    bool isOffline() const { return settings_.offline; }
    // A full-screen ad closes by itself this long after it was shown (headless runs); 0 or less
    // means it stays until closeOnScreen() (the window, where the player closes it).
    void setAutoCloseSeconds(double seconds);
    double autoCloseSeconds() const { return settings_.autoCloseSeconds; }
    // How long the window waits before it offers the close button.
    void setCloseButtonSeconds(double seconds);
    double closeButtonSeconds() const { return settings_.closeButtonSeconds; }
    void setReward(AdReward reward);
    const AdReward& reward() const { return settings_.reward; }

    // Reads the settings file. A missing file means defaults (every slot "loads"). A malformed
    // file logs an error naming the file and changes nothing. Returns false only when malformed.
    //   {"banner": "loads", "interstitial": {"behaviour": "fails", "delay": 1.5},
    //    "rewarded": "never", "loadDelay": 0.5, "autoClose": 3, "closeButton": 2,
    //    "reward": {"amount": 1, "type": "coins"}, "offline": false}
    bool loadSettings(const std::filesystem::path& file);

    // The full-screen (interstitial or rewarded) ad covering the screen, if any.
    struct ScreenAd {
        AdKind kind = AdKind::Interstitial;
        std::string label;
        std::string unitId;
        double shownAt = 0; // real time of the show request
    };
    std::optional<std::string> onScreen() const; // label of the ad on screen
    std::optional<ScreenAd> screenAd() const;
    bool closeButtonReady() const;
    // Closes the ad on screen: a rewarded ad first pays when `reward` is true. The events arrive
    // from the next update(). Returns false when nothing was on screen.
    bool closeOnScreen(bool reward = true);

    // Ads that reached the screen so far, by the label their objects were given. A banner counts
    // each time it becomes visible.
    int shownCount(std::string_view label) const;
    const std::map<std::string, int, std::less<>>& shownCounts() const { return shown_; }

    struct BannerView {
        std::string unitId;
        std::string label;
        AdSize size = AdSize::Banner;
        AdPosition position = AdPosition::Bottom;
    };
    bool bannerVisible() const;
    std::vector<BannerView> visibleBanners() const; // in creation order

private:
    friend class BannerAd;
    friend class FullScreenAd;

    enum class EventType { Loaded, FailedToLoad, Opened, FailedToShow, EarnedReward, Closed };
    struct Event {
        EventType type = EventType::Loaded;
        AdError error;
        AdReward reward;
        bool offline = false;
    };
    using Dispatch = std::function<void(const Event&)>;
    using Id = std::uint64_t;

    struct Record {
        AdKind kind = AdKind::Interstitial;
        std::string unitId;
        std::string label;
        AdSize size = AdSize::Banner;
        AdPosition position = AdPosition::Bottom;
        bool loaded = false;
        bool hidden = false;
        Dispatch dispatch;
    };
    struct Pending {
        Id ad = 0; // 0: the initialisation callback
        Event event;
        std::function<void()> done;
    };
    struct Screen {
        Id ad = 0;
        ScreenAd info;
    };
    using Key = std::pair<double, std::uint64_t>; // due time, sequence

    // Used by the ad objects.
    std::weak_ptr<AdNetwork* const> handle() const { return self_; }
    Id registerAd(AdKind kind, std::string unitId, std::string label, AdSize size, AdPosition position,
                  Dispatch dispatch);
    void unregisterAd(Id id);
    void requestLoad(Id id);
    bool isLoaded(Id id) const;
    void requestShow(Id id);
    void setBannerHidden(Id id, bool hidden);

    void schedule(double due, Pending pending);
    void cancelLoads(Id id);
    void closeScreen(bool reward);
    void deliver(Pending pending);
    void countShown(const std::string& label) { ++shown_[label]; }

    std::shared_ptr<AdNetwork* const> self_;
    std::map<Id, Record> ads_;
    std::map<Key, Pending> pending_;
    std::optional<Screen> screen_;
    std::map<std::string, int, std::less<>> shown_;
    struct Settings {
        AdBehaviour behaviour[3] = {AdBehaviour::Loads, AdBehaviour::Loads, AdBehaviour::Loads};
        double loadDelay[3] = {0.5, 0.5, 0.5};
        double autoCloseSeconds = 3.0;
        double closeButtonSeconds = 2.0;
        AdReward reward;
        bool offline = false;
    };
    Settings settings_;
    double now_ = 0;
    bool clockStarted_ = false;
    bool initialized_ = false;
    Id nextId_ = 1;
    std::uint64_t nextSeq_ = 0;
};

} // namespace eng
