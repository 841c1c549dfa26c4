/*
 * Serves key-value settings from two layers, activated remote values over defaults, and runs
 * fetches, activations and dependency checks as jobs on one worker thread, in request order. A
 * fetch only fills fetched_; activate() copies that to active_, where the getters look first,
 * converting the stored type on each read. mutex_ guards the shared state but is released while a
 * job runs, so a callback may call back into this object. Callbacks run on the worker thread, not
 * on the thread that made the request.
 */
#include "platform/services/RemoteConfig.h"

#include "platform/core/Log.h"
#include "platform/util/DataFile.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <ctime>
#include <exception>
#include <stdexcept>
#include <nlohmann/json.hpp>

namespace eng {
namespace {

// The server's JSON holds flags, numbers and strings; anything nested is kept as its JSON text,
// the way remote configuration consoles store structured values.
std::optional<RemoteValue> fromJson(const nlohmann::json& value) {
    if (value.is_boolean()) return RemoteValue{value.get<bool>()};
    if (value.is_number()) return RemoteValue{value.get<double>()};
    if (value.is_string()) return RemoteValue{value.get<std::string>()};
    // Null means no value: a fetch leaves the key out, and setServerValues() drops it from the
    // overlay.
    if (value.is_null()) return std::nullopt;
    return RemoteValue{value.dump()};
}

std::string lower(std::string_view text) {
    std::string out(text);
    // Takes unsigned char because std::tolower is undefined for negative values, which bytes above
    // 127 can be as plain char.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Text is true only for the four words below, in either case. The number 2 is therefore true while
// the string "2" is false.
bool asBool(const RemoteValue& value) {
    if (auto* flag = std::get_if<bool>(&value)) return *flag;
    if (auto* number = std::get_if<double>(&value)) return *number != 0;
    const std::string text = lower(std::get<std::string>(value));
    return text == "true" || text == "1" || text == "yes" || text == "on";
}

double asDouble(const RemoteValue& value) {
    if (auto* flag = std::get_if<bool>(&value)) return *flag ? 1.0 : 0.0;
    if (auto* number = std::get_if<double>(&value)) return *number;
    const std::string& text = std::get<std::string>(value);
    double number = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, number);
    // The whole string has to be a finite number: "1.5" gives 1.5, while "1.5x", " 1.5" and "inf"
    // give 0.
    if (ec != std::errc() || ptr != end || !std::isfinite(number)) return 0;
    return number;
}

std::string asString(const RemoteValue& value) {
    if (auto* flag = std::get_if<bool>(&value)) return *flag ? "true" : "false";
    if (auto* number = std::get_if<double>(&value)) {
        char buffer[64];
        // Writes the shortest text that reads back as the same double, so 3.0 becomes "3" and 0.1
        // becomes "0.1".
        auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, *number);
        return ec == std::errc() ? std::string(buffer, ptr) : std::string();
    }
    return std::get<std::string>(value);
}

// Exceptions have to stop here: one that left the worker thread's function would terminate the
// program.
void runCallback(const char* what, const std::function<void()>& callback) {
    try {
        callback();
    } catch (const std::exception& e) {
        Log::error(std::string("Remote config ") + what + " callback failed: " + e.what());
    } catch (...) {
        Log::error(std::string("Remote config ") + what + " callback failed with an unknown exception");
    }
}

} // namespace

std::string_view dependencyStatusName(DependencyStatus status) {
    switch (status) {
    case DependencyStatus::Available: return "Available";
    case DependencyStatus::UnavailableDisabled: return "UnavailableDisabled";
    case DependencyStatus::UnavailableInvalid: return "UnavailableInvalid";
    case DependencyStatus::UnavailableMissing: return "UnavailableMissing";
    case DependencyStatus::UnavailablePermission: return "UnavailablePermission";
    case DependencyStatus::UnavailableUpdateRequired: return "UnavailableUpdateRequired";
    case DependencyStatus::UnavailableUpdating: return "UnavailableUpdating";
    case DependencyStatus::UnavailableOther: return "UnavailableOther";
    }
    // Reached only by a value that is none of the enumerators.
    return "UnavailableOther";
}

std::string formatRemoteTime(std::chrono::system_clock::time_point time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm utc{};
    // Fills a caller-owned struct, unlike gmtime, whose shared buffer would be a race between
    // threads.
    gmtime_r(&seconds, &utc);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return buffer;
}

std::string_view fetchModeName(FetchMode mode) {
    switch (mode) {
    case FetchMode::Success: return "success";
    case FetchMode::Failure: return "failure";
    case FetchMode::Throttled: return "throttled";
    case FetchMode::Pending: return "pending";
    }
    return "success";
}

std::optional<FetchMode> parseFetchMode(std::string_view name) {
    // Compares against fetchModeName(), so the spellings live in one place. The match is exact,
    // including case.
    for (FetchMode mode : {FetchMode::Success, FetchMode::Failure, FetchMode::Throttled, FetchMode::Pending})
        if (fetchModeName(mode) == name) return mode;
    return std::nullopt;
}

// The thread may enter run() before this constructor returns, so every member run() uses has to be
// declared ahead of worker_.
RemoteConfig::RemoteConfig() : worker_([this] { run(); }) {}

// Queued jobs are dropped without their callbacks, while a job already running is waited for. It
// must not run on the worker thread, since a thread cannot join itself.
RemoteConfig::~RemoteConfig() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        jobs_.clear();
    }
    workReady_.notify_all();
    // Cuts short a fetch that is sitting in simulateLatency(), so join() does not wait out the
    // delay.
    stopping_.notify_all();
    worker_.join();
}

void RemoteConfig::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        workReady_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
        // Checked before the queue, so stopping wins over jobs that are still waiting.
        if (stop_) return;
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        // Set under the same lock as the pop; otherwise waitIdle() could see an empty queue while
        // this job had yet to run.
        busy_ = true;
        // Jobs and their callbacks lock mutex_ themselves, so holding it here would deadlock.
        lock.unlock();
        job();
        lock.lock();
        busy_ = false;
        idle_.notify_all();
    }
}

void RemoteConfig::enqueue(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        // A job that arrives during shutdown is discarded, and its callback never runs.
        if (stop_) return;
        jobs_.push_back(std::move(job));
    }
    workReady_.notify_one();
}

bool RemoteConfig::simulateLatency() {
    std::unique_lock lock(mutex_);
    const auto wait = std::chrono::duration<double>(latencySeconds_);
    // wait_for returns the predicate's value, so the result is true after the full delay and false
    // when the destructor ended it early. The lock is released during the wait, so getters are not
    // held up.
    return !stopping_.wait_for(lock, wait, [this] { return stop_; });
}

void RemoteConfig::waitIdle() {
    // busy_ stays true until the callback returns, so waiting for it from inside that callback
    // would never end.
    if (onWorkerThread()) {
        Log::error("RemoteConfig::waitIdle called from one of its own callbacks; not waiting");
        return;
    }
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return stop_ || (jobs_.empty() && !busy_); });
}

void RemoteConfig::dropPendingCallbacks() {
    std::unique_lock lock(mutex_);
    jobs_.clear();
    // The running callback is the caller itself, so only the queued jobs can be dropped.
    if (onWorkerThread()) return;
    // A running callback may queue more; those are dropped too.
    idle_.wait(lock, [this] {
        // The predicate runs with the lock held at each wake-up, which makes clearing the queue
        // here sound.
        jobs_.clear();
        return !busy_;
    });
}

void RemoteConfig::checkAndFixDependencies(std::function<void(DependencyStatus)> done) {
    DependencyStatus status;
    {
        std::lock_guard lock(mutex_);
        // Read at the time of the request, so a later setDependencyStatus() does not change an
        // answer already queued.
        status = dependencyStatus_;
    }
    enqueue([status, done = std::move(done)] {
        if (done) runCallback("dependency check", [&] { done(status); });
    });
}

void RemoteConfig::setDefaults(std::map<std::string, RemoteValue> defaults) {
    std::lock_guard lock(mutex_);
    // Replaces the whole set, so a key absent from the new map loses its default. Values are
    // moved, but keys are const inside a map and get copied.
    defaults_ = Values(std::make_move_iterator(defaults.begin()), std::make_move_iterator(defaults.end()));
}

// Copies mode, overlay and file path at the time of the request; changes made while the job waits
// in the queue apply to later fetches only.
void RemoteConfig::fetch(double cacheAgeSeconds, std::function<void(const TaskResult&)> done) {
    FetchMode mode;
    Values overlay;
    std::filesystem::path file;
    {
        std::lock_guard lock(mutex_);
        mode = mode_;
        overlay = serverOverlay_;
        file = serverFile_;
    }
    // Mutable so that the job, which runs once, can move its captured overlay and path into
    // fetchNow().
    enqueue([this, mode, overlay = std::move(overlay), file = std::move(file), cacheAgeSeconds,
             done = std::move(done)]() mutable {
        // False means the object is being destroyed, so the fetch ends without calling done.
        if (!simulateLatency()) return;
        const TaskResult result = fetchNow(mode, std::move(overlay), std::move(file), cacheAgeSeconds);
        if (done) runCallback("fetch", [&] { done(result); });
    });
}

// Tries the cache, then the simulated mode, then reads the file and lays the overlay on top.
// mutex_ is taken in short sections and not held during the file read, so getters stay responsive.
// Each failing path returns before fetched_ is replaced, so earlier values survive.
TaskResult RemoteConfig::fetchNow(FetchMode mode, Values overlay, std::filesystem::path file, double cacheAge) {
    const auto now = std::chrono::system_clock::now();
    {
        std::lock_guard lock(mutex_);
        // With a cache age of 60, a success 20 seconds ago is reused, even in a failing mode. A
        // zero, negative or non-finite age, or a last fetch that did not succeed, goes on to a new
        // fetch.
        const bool cached = info_.lastFetchStatus == LastFetchStatus::Success && std::isfinite(cacheAge) &&
                            cacheAge > 0 && now - info_.fetchTime < std::chrono::duration<double>(cacheAge);
        if (cached) return {};
        switch (mode) {
        case FetchMode::Success: break;
        case FetchMode::Failure:
            info_.lastFetchStatus = LastFetchStatus::Failure;
            info_.failureReason = FetchFailureReason::Error;
            return {TaskState::Faulted, "The remote configuration server could not be reached."};
        case FetchMode::Throttled:
            info_.lastFetchStatus = LastFetchStatus::Failure;
            info_.failureReason = FetchFailureReason::Throttled;
            // The sum counts in fractional seconds, so it is cast to the clock's own tick to fit
            // the field.
            info_.throttledEndTime = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
                now + std::chrono::duration<double>(throttleSeconds_));
            return {TaskState::Faulted, "Fetch throttled."};
        case FetchMode::Pending:
            info_.lastFetchStatus = LastFetchStatus::Pending;
            return {TaskState::Faulted, "The fetch is still pending."};
        }
    }

    Values served;
    if (!file.empty()) {
        const std::string name = file.string();
        nlohmann::json json;
        std::string problem;
        const FileRead read = readJsonFile(file, json, problem);
        // A missing file is not a failure: the fetch goes on and delivers just the overlay.
        if (read == FileRead::Missing) {
            bool firstTime;
            {
                std::lock_guard lock(mutex_);
                // Remembers only the last missing path, so the warning is not repeated on each
                // fetch but returns after a different path was missing in between.
                firstTime = warnedMissing_ != file;
                warnedMissing_ = file;
            }
            if (firstTime) Log::warning("Remote config server file " + name + " not found; it serves no values");
        } else {
            if (read == FileRead::Ok && !json.is_object()) problem = "the top level must be an object";
            if (problem.empty())
                for (const auto& [key, value] : json.items())
                    if (auto converted = fromJson(value)) served[key] = std::move(*converted);
            // Logged before the lock is taken, then recorded as a failed fetch; nothing from the
            // file is kept.
            if (!problem.empty()) {
                const std::string message = "Remote config server file " + name + ": " + problem;
                Log::error(message);
                std::lock_guard lock(mutex_);
                info_.lastFetchStatus = LastFetchStatus::Failure;
                info_.failureReason = FetchFailureReason::Error;
                return {TaskState::Faulted, message};
            }
        }
    }
    // Applied last so that it wins: with 1 in the file and 2 in the overlay for the same key, 2 is
    // served.
    for (auto& [key, value] : overlay) served[key] = std::move(value);

    std::lock_guard lock(mutex_);
    // Replaces the previous fetch as a whole, so a key no longer served disappears at the next
    // activation.
    fetched_ = std::move(served);
    fetchedUnactivated_ = true;
    info_.lastFetchStatus = LastFetchStatus::Success;
    info_.failureReason = FetchFailureReason::None;
    // Taken when fetchNow() began, after the latency; the cache age is measured from this moment.
    info_.fetchTime = now;
    return {};
}

void RemoteConfig::activate(std::function<void(bool)> done) {
    enqueue([this, done = std::move(done)] {
        bool activated = false;
        {
            std::lock_guard lock(mutex_);
            // Reports true once per completed fetch; a second activate() without a new fetch
            // passes false and leaves active_ as it is.
            if (fetchedUnactivated_) {
                active_ = fetched_;
                fetchedUnactivated_ = false;
                activated = true;
            }
        }
        if (done) runCallback("activation", [&] { done(activated); });
    });
}

// The caller must hold mutex_ for as long as it uses the pointer, since an activation or new
// defaults can replace the map behind it.
const RemoteValue* RemoteConfig::find(std::string_view key) const {
    if (auto it = active_.find(key); it != active_.end()) return &it->second;
    if (auto it = defaults_.find(key); it != defaults_.end()) return &it->second;
    return nullptr;
}

bool RemoteConfig::getBool(std::string_view key) const {
    std::lock_guard lock(mutex_);
    const RemoteValue* value = find(key);
    // An unknown key reads as false here, as 0 in getDouble() and as an empty string in
    // getString().
    return value && asBool(*value);
}

double RemoteConfig::getDouble(std::string_view key) const {
    std::lock_guard lock(mutex_);
    const RemoteValue* value = find(key);
    return value ? asDouble(*value) : 0.0;
}

std::string RemoteConfig::getString(std::string_view key) const {
    std::lock_guard lock(mutex_);
    const RemoteValue* value = find(key);
    return value ? asString(*value) : std::string();
}

// Checks the layers in the same order as find(), so the answer names the layer a getter would
// read; keep the two in step.
ValueSource RemoteConfig::source(std::string_view key) const {
    std::lock_guard lock(mutex_);
    if (active_.find(key) != active_.end()) return ValueSource::Remote;
    if (defaults_.find(key) != defaults_.end()) return ValueSource::Default;
    return ValueSource::Static;
}

FetchInfo RemoteConfig::info() const {
    std::lock_guard lock(mutex_);
    return info_;
}

void RemoteConfig::serverFile(std::filesystem::path file) {
    // Fetches already queued hold their own copy of the path and are not affected.
    std::lock_guard lock(mutex_);
    serverFile_ = std::move(file);
}

std::filesystem::path RemoteConfig::serverFilePath() const {
    std::lock_guard lock(mutex_);
    return serverFile_;
}

// Merges into the overlay: {"a": 1, "b": null} sets a, removes b and leaves other keys alone.
// Anything but an object is refused before the overlay is touched.
bool RemoteConfig::setServerValues(const nlohmann::json& values) {
    if (!values.is_object()) {
        Log::error("Remote config server values must be a JSON object, got: " +
                   values.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        return false;
    }
    std::lock_guard lock(mutex_);
    for (const auto& [key, value] : values.items()) {
        if (auto converted = fromJson(value)) serverOverlay_[key] = std::move(*converted);
        else serverOverlay_.erase(key);
    }
    return true;
}

void RemoteConfig::clearServerValues() {
    std::lock_guard lock(mutex_);
    // Values already fetched or activated stay; the change shows after the next fetch and
    // activation.
    serverOverlay_.clear();
}

void RemoteConfig::setFetchMode(FetchMode mode) {
    std::lock_guard lock(mutex_);
    mode_ = mode;
}

FetchMode RemoteConfig::fetchMode() const {
    std::lock_guard lock(mutex_);
    return mode_;
}

void RemoteConfig::setDependencyStatus(DependencyStatus status) {
    std::lock_guard lock(mutex_);
    dependencyStatus_ = status;
}

void RemoteConfig::setThrottleSeconds(double seconds) {
    std::lock_guard lock(mutex_);
    // NaN, infinity and negative input all become 0, which keeps the time sum in fetchNow()
    // finite.
    throttleSeconds_ = std::isfinite(seconds) && seconds > 0 ? seconds : 0.0;
}

void RemoteConfig::setLatency(double seconds) {
    std::lock_guard lock(mutex_);
    // Read when a fetch job starts its wait, so unlike the mode it also affects fetches already
    // queued.
    latencySeconds_ = std::isfinite(seconds) && seconds > 0 ? seconds : 0.0;
}

} // namespace eng
