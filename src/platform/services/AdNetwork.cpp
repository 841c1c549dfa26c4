/*
 * Plays the part of an ad service: loads and shows are answered from settings rather than by real
 * ads. Each registered ad has a Record; requests put a Pending event in a queue ordered by due
 * time and then sequence number, and update() passes the due ones to deliver(), which updates the
 * record and calls the ad's dispatch function. Requests never call back directly. At most one ad
 * is on screen, held in screen_. The owner must keep calling update() with a running clock, or no
 * event arrives.
 */
#include "platform/services/AdNetwork.h"

#include "platform/core/Log.h"
#include "platform/util/DataFile.h"

#include <cmath>
#include <exception>
#include <nlohmann/json.hpp>

namespace eng {
namespace {

// Parsing, setLoadDelay(seconds) and loadSettings all walk this list, so a kind left out of it
// cannot be set from a file.
constexpr AdKind kKinds[] = {AdKind::Banner, AdKind::Interstitial, AdKind::Rewarded};

// The enum value is the index into the per-kind settings arrays, which must have a place for each
// kind.
std::size_t slot(AdKind kind) { return static_cast<std::size_t>(kind); }

// Negative or non-finite times make no sense for a delay; treat them as "at once".
double sanitiseSeconds(double seconds) { return std::isfinite(seconds) && seconds > 0 ? seconds : 0.0; }

// Thrown while reading the settings file; the whole file is then rejected.
struct SettingsError {
    std::string problem;
};

double readSeconds(const nlohmann::json& value, const std::string& key) {
    if (!value.is_number()) throw SettingsError{"\"" + key + "\" must be a number of seconds"};
    const double seconds = value.get<double>();
    if (!std::isfinite(seconds) || seconds < 0)
        throw SettingsError{"\"" + key + "\" must be zero or more seconds"};
    return seconds;
}

AdBehaviour readBehaviour(const nlohmann::json& value, const std::string& key) {
    if (value.is_string())
        if (auto behaviour = parseAdBehaviour(value.get<std::string>())) return *behaviour;
    throw SettingsError{"\"" + key + "\" must be \"loads\", \"fails\" or \"never\""};
}

} // namespace

// These names are also the keys loadSettings accepts, so renaming one changes the file format.
std::string_view adKindName(AdKind kind) {
    switch (kind) {
    case AdKind::Banner: return "banner";
    case AdKind::Interstitial: return "interstitial";
    case AdKind::Rewarded: return "rewarded";
    }
    return "banner";
}

std::optional<AdKind> parseAdKind(std::string_view name) {
    for (AdKind kind : kKinds)
        if (adKindName(kind) == name) return kind;
    return std::nullopt;
}

std::string_view adBehaviourName(AdBehaviour behaviour) {
    switch (behaviour) {
    case AdBehaviour::Loads: return "loads";
    case AdBehaviour::Fails: return "fails";
    case AdBehaviour::Never: return "never";
    }
    return "loads";
}

std::optional<AdBehaviour> parseAdBehaviour(std::string_view name) {
    for (AdBehaviour behaviour : {AdBehaviour::Loads, AdBehaviour::Fails, AdBehaviour::Never})
        if (adBehaviourName(behaviour) == name) return behaviour;
    return std::nullopt;
}

AdPixelSize adPixelSize(AdSize size) {
    switch (size) {
    case AdSize::Banner: return {320, 50};
    case AdSize::LargeBanner: return {320, 100};
    case AdSize::MediumRectangle: return {300, 250};
    case AdSize::Leaderboard: return {728, 90};
    }
    return {320, 50};
}

AdNetwork::AdNetwork() : self_(std::make_shared<AdNetwork* const>(this)) {}

// Ad objects still alive hold only a weak handle; once self_ goes they become inert.
AdNetwork::~AdNetwork() = default;

// deliver() treats ad 0 as the initialization notice, so `done` runs from an update, not from
// here.
void AdNetwork::initialize(std::function<void()> done) {
    Pending pending;
    pending.done = std::move(done);
    schedule(now_, std::move(pending));
}

void AdNetwork::update(double realNow) {
    if (!clockStarted_) {
        // Requests made before the first frame were timed from zero; move them onto the real clock.
        clockStarted_ = true;
        // Keys cannot be edited in place, so the queue is rebuilt. A load due at 2 s with a first
        // frame at 100 becomes due at 102; sequence numbers stay, and so does the order.
        std::map<Key, Pending> rebased;
        for (auto& [key, pending] : pending_)
            rebased.emplace(Key{key.first + realNow, key.second}, std::move(pending));
        pending_ = std::move(rebased);
        if (screen_) screen_->info.shownAt += realNow;
    }
    now_ = realNow;

    // Runs before the limit below is taken, so the close events go out in this same update. With
    // an ad shown at 12 and 5 s set, it closes on the first update at 17 or later; 0 turns this
    // off.
    if (screen_ && settings_.autoCloseSeconds > 0 && now_ >= screen_->info.shownAt + settings_.autoCloseSeconds)
        closeScreen(true);

    // Only what was due before this frame's callbacks ran; their own requests wait a frame so a
    // callback that reloads on failure cannot spin inside one update.
    const std::uint64_t limit = nextSeq_;
    for (;;) {
        // Starts again from the front each time because a callback may add or erase entries and
        // invalidate an iterator kept across it. Entries due but numbered at or past the limit are
        // stepped over.
        auto it = pending_.begin();
        while (it != pending_.end() && it->first.first <= now_ && it->first.second >= limit) ++it;
        if (it == pending_.end() || it->first.first > now_) break;
        // Taken out before the call, so a callback that cancels or unregisters cannot touch the
        // entry being delivered.
        Pending pending = std::move(it->second);
        pending_.erase(it);
        deliver(std::move(pending));
    }
}

// Updates the state first, then calls out, so a callback already sees isLoaded() or the
// initialized flag in its new state. Exceptions stop here and the rest of the queue still runs.
void AdNetwork::deliver(Pending pending) {
    std::function<void()> call;
    if (pending.ad == 0) {
        initialized_ = true;
        call = std::move(pending.done);
    } else {
        auto it = ads_.find(pending.ad);
        if (it == ads_.end()) return;
        Record& record = it->second;
        if (pending.event.type == EventType::Loaded) {
            record.loaded = true;
            // A banner shows itself by loading, so this counts as a showing; a hidden one is
            // counted when setBannerHidden() reveals it.
            if (record.kind == AdKind::Banner && !record.hidden) countShown(record.label);
        } else if (pending.event.type == EventType::FailedToLoad) {
            record.loaded = false;
        }
        // A copy: the callback may destroy the ad object, which erases the record.
        Dispatch dispatch = record.dispatch;
        if (dispatch) call = [dispatch = std::move(dispatch), event = std::move(pending.event)] { dispatch(event); };
    }
    if (!call) return;
    try {
        call();
    } catch (const std::exception& e) {
        Log::error(std::string("Ad callback failed: ") + e.what());
    } catch (...) {
        Log::error("Ad callback failed with an unknown exception");
    }
}

// The sequence number keeps keys unique and gives events with the same due time first-in,
// first-out order.
void AdNetwork::schedule(double due, Pending pending) {
    pending_.emplace(Key{due, nextSeq_++}, std::move(pending));
}

void AdNetwork::setBehaviour(AdKind kind, AdBehaviour behaviour) { settings_.behaviour[slot(kind)] = behaviour; }
AdBehaviour AdNetwork::behaviour(AdKind kind) const { return settings_.behaviour[slot(kind)]; }
void AdNetwork::setLoadDelay(AdKind kind, double seconds) { settings_.loadDelay[slot(kind)] = sanitiseSeconds(seconds); }
void AdNetwork::setLoadDelay(double seconds) {
    for (AdKind kind : kKinds) setLoadDelay(kind, seconds);
}
double AdNetwork::loadDelay(AdKind kind) const { return settings_.loadDelay[slot(kind)]; }
void AdNetwork::setAutoCloseSeconds(double seconds) { settings_.autoCloseSeconds = sanitiseSeconds(seconds); }
void AdNetwork::setCloseButtonSeconds(double seconds) { settings_.closeButtonSeconds = sanitiseSeconds(seconds); }
void AdNetwork::setReward(AdReward reward) { settings_.reward = std::move(reward); }

// Builds a complete new Settings and puts it in place only when the whole file has passed, so a
// bad file changes nothing. Returns false only for a bad file; a missing one restores the defaults
// and returns true.
bool AdNetwork::loadSettings(const std::filesystem::path& file) {
    const std::string name = file.string();
    nlohmann::json json;
    std::string problem;
    switch (readJsonFile(file, json, problem)) {
    case FileRead::Missing: settings_ = Settings{}; return true;
    case FileRead::Bad:
        Log::error("Ad settings " + name + ": " + problem + "; keeping the current settings");
        return false;
    case FileRead::Ok: break;
    }

    // Starts from defaults, not the current settings: keys left out of the file go back to their
    // default values.
    Settings next;
    try {
        if (!json.is_object()) throw SettingsError{"the top level must be an object"};
        // Read before the kinds so a kind's own delay wins wherever it stands in the file:
        // "loadDelay": 2 with "banner": {"delay": 0} gives the banner 0 and the others 2.
        if (auto it = json.find("loadDelay"); it != json.end()) {
            const double seconds = readSeconds(*it, "loadDelay");
            for (double& delay : next.loadDelay) delay = seconds;
        }
        for (AdKind kind : kKinds) {
            const std::string key(adKindName(kind));
            auto it = json.find(key);
            if (it == json.end()) continue;
            if (it->is_object()) {
                for (const auto& [field, value] : it->items()) {
                    if (field == "behaviour") next.behaviour[slot(kind)] = readBehaviour(value, key + ".behaviour");
                    else if (field == "delay") next.loadDelay[slot(kind)] = readSeconds(value, key + ".delay");
                    else throw SettingsError{"unknown key \"" + key + "." + field + "\""};
                }
            } else {
                // Short form: "rewarded": "fails" sets the behaviour and leaves the delay alone.
                next.behaviour[slot(kind)] = readBehaviour(*it, key);
            }
        }
        if (auto it = json.find("autoClose"); it != json.end()) next.autoCloseSeconds = readSeconds(*it, "autoClose");
        if (auto it = json.find("closeButton"); it != json.end())
            next.closeButtonSeconds = readSeconds(*it, "closeButton");
        if (auto it = json.find("offline"); it != json.end()) {
            if (!it->is_boolean()) throw SettingsError{"\"offline\" must be true or false"};
            next.offline = it->get<bool>();
        }
        if (auto it = json.find("reward"); it != json.end()) {
            if (!it->is_object()) throw SettingsError{"\"reward\" must be an object with \"amount\" and \"type\""};
            if (auto amount = it->find("amount"); amount != it->end()) {
                if (!amount->is_number() || !std::isfinite(amount->get<double>()))
                    throw SettingsError{"\"reward.amount\" must be a number"};
                next.reward.amount = amount->get<double>();
            }
            if (auto type = it->find("type"); type != it->end()) {
                if (!type->is_string()) throw SettingsError{"\"reward.type\" must be a string"};
                next.reward.type = type->get<std::string>();
            }
        }
        // A misspelt key is an error, not a silent default. The list must grow with each top-level
        // key read above.
        for (const auto& [key, value] : json.items()) {
            (void)value;
            if (key != "loadDelay" && key != "autoClose" && key != "closeButton" && key != "reward" && key != "offline" &&
                !parseAdKind(key))
                throw SettingsError{"unknown key \"" + key + "\""};
        }
    } catch (const SettingsError& e) {
        Log::error("Ad settings " + name + ": " + e.problem + "; keeping the current settings");
        return false;
    }
    settings_ = std::move(next);
    return true;
}

std::optional<std::string> AdNetwork::onScreen() const {
    if (!screen_) return std::nullopt;
    return screen_->info.label;
}

std::optional<AdNetwork::ScreenAd> AdNetwork::screenAd() const {
    if (!screen_) return std::nullopt;
    return screen_->info;
}

// Shown at 20 with 3 s set, the button is ready from 23 on. With 0 it is ready at once.
bool AdNetwork::closeButtonReady() const {
    return screen_ && now_ >= screen_->info.shownAt + settings_.closeButtonSeconds;
}

bool AdNetwork::closeOnScreen(bool reward) {
    if (!screen_) return false;
    closeScreen(reward);
    return true;
}

// Needs an ad on screen. The screen is freed at once, while the events wait for update().
void AdNetwork::closeScreen(bool reward) {
    const Screen screen = *screen_;
    screen_.reset();
    if (!ads_.count(screen.ad)) return;
    if (screen.info.kind == AdKind::Rewarded && reward) {
        // Queued before Closed with the same due time, so the lower sequence number delivers the
        // reward first. The reward is the one set at closing time, not at showing.
        Pending paid;
        paid.ad = screen.ad;
        paid.event.type = EventType::EarnedReward;
        paid.event.reward = settings_.reward;
        schedule(now_, std::move(paid));
    }
    Pending closed;
    closed.ad = screen.ad;
    closed.event.type = EventType::Closed;
    schedule(now_, std::move(closed));
}

// Counts go by label, so ads sharing a label share a count; a label never shown gives 0.
int AdNetwork::shownCount(std::string_view label) const {
    auto it = shown_.find(label);
    return it == shown_.end() ? 0 : it->second;
}

bool AdNetwork::bannerVisible() const {
    for (const auto& [id, record] : ads_)
        if (record.kind == AdKind::Banner && record.loaded && !record.hidden) return true;
    return false;
}

std::vector<AdNetwork::BannerView> AdNetwork::visibleBanners() const {
    std::vector<BannerView> views;
    for (const auto& [id, record] : ads_)
        if (record.kind == AdKind::Banner && record.loaded && !record.hidden)
            views.push_back({record.unitId, record.label, record.size, record.position});
    return views;
}

AdNetwork::Id AdNetwork::registerAd(AdKind kind, std::string unitId, std::string label, AdSize size,
                                    AdPosition position, Dispatch dispatch) {
    const Id id = nextId_++;
    Record record;
    record.kind = kind;
    record.unitId = std::move(unitId);
    record.label = std::move(label);
    record.size = size;
    record.position = position;
    record.dispatch = std::move(dispatch);
    ads_.emplace(id, std::move(record));
    return id;
}

void AdNetwork::unregisterAd(Id id) {
    ads_.erase(id);
    // Dropping its queued events means update() will not call its dispatch function again, and an
    // ad on screen goes without a Closed event.
    for (auto it = pending_.begin(); it != pending_.end();)
        it = it->second.ad == id ? pending_.erase(it) : std::next(it);
    if (screen_ && screen_->ad == id) screen_.reset();
}

void AdNetwork::cancelLoads(Id id) {
    for (auto it = pending_.begin(); it != pending_.end();) {
        const bool load = it->second.ad == id &&
                          (it->second.event.type == EventType::Loaded || it->second.event.type == EventType::FailedToLoad);
        it = load ? pending_.erase(it) : std::next(it);
    }
}

void AdNetwork::requestLoad(Id id) {
    auto it = ads_.find(id);
    if (it == ads_.end()) return;
    Record& record = it->second;
    // A new request replaces the previous one, answered or not.
    cancelLoads(id);
    // A banner on display vanishes here until the new load is answered.
    record.loaded = false;
    const double due = now_ + settings_.loadDelay[slot(record.kind)];
    // Offline wins over the behaviour, Never included: the failure still arrives after the delay.
    if (settings_.offline) {
        schedule(due, Pending{id, {EventType::FailedToLoad, {kErrorNetwork, "Network error: offline."}, {}}, {}});
        return;
    }
    switch (settings_.behaviour[slot(record.kind)]) {
    case AdBehaviour::Loads: schedule(due, Pending{id, {EventType::Loaded, {}, {}}, {}}); break;
    case AdBehaviour::Fails:
        schedule(due, Pending{id, {EventType::FailedToLoad, {kErrorNoFill, "No fill."}, {}}, {}});
        break;
    case AdBehaviour::Never: break;
    }
}

bool AdNetwork::isLoaded(Id id) const {
    auto it = ads_.find(id);
    return it != ads_.end() && it->second.loaded;
}

void AdNetwork::requestShow(Id id) {
    auto it = ads_.find(id);
    if (it == ads_.end()) return;
    Record& record = it->second;
    // Checked before the screen, so an unloaded ad reports not ready even while another ad is
    // showing.
    if (!record.loaded) {
        schedule(now_, Pending{id, {EventType::FailedToShow, {kErrorNotReady, "The ad is not ready to be shown."}, {}}, {}});
        return;
    }
    // The loaded flag is left on, so this ad can be shown once the screen is free.
    if (screen_) {
        schedule(now_, Pending{id, {EventType::FailedToShow, {kErrorAlreadyShowing, "Another ad is on screen."}, {}}, {}});
        return;
    }
    record.loaded = false; // each load is good for one show
    // The screen is taken at once, so a second show in the same frame fails; only the Opened event
    // waits for update().
    screen_ = Screen{id, ScreenAd{record.kind, record.label, record.unitId, now_}};
    countShown(record.label);
    schedule(now_, Pending{id, {EventType::Opened, {}, {}}, {}});
}

void AdNetwork::setBannerHidden(Id id, bool hidden) {
    auto it = ads_.find(id);
    if (it == ads_.end()) return;
    Record& record = it->second;
    // Counts only a real change from hidden to visible on a loaded banner; repeating the call adds
    // nothing.
    if (record.hidden && !hidden && record.loaded) countShown(record.label);
    record.hidden = hidden;
}

} // namespace eng
