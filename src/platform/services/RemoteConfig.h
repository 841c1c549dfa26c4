#pragma once
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>

namespace eng {

// The local stand-in for a remote configuration service. The "server" is a JSON object in a file
// (plus values the driver sets); how a fetch ends is chosen with setFetchMode().
//
// Threading: every method may be called from any thread. The completion callbacks of
// checkAndFixDependencies(), fetch() and activate() run on the service's worker thread, one at a
// time, in request order, with no lock held, so they may call back into the service. Whatever else
// they touch must be safe against the main loop. Callbacks still queued when the service is
// destroyed (or when dropPendingCallbacks() runs) never run; a callback already running is waited
// for. Do not destroy the service from inside one of its own callbacks.
using RemoteValue = std::variant<bool, double, std::string>;

enum class DependencyStatus {
    Available = 0,
    UnavailableDisabled,
    UnavailableInvalid,
    UnavailableMissing,
    UnavailablePermission,
    UnavailableUpdateRequired,
    UnavailableUpdating,
    UnavailableOther,
};
std::string_view dependencyStatusName(DependencyStatus status); // "Available", "UnavailableOther", ...

enum class TaskState { Completed, Faulted, Cancelled };
struct TaskResult {
    TaskState state = TaskState::Completed;
    std::string error; // why it faulted
    bool isCompleted() const { return state == TaskState::Completed; } // completed without fault
    bool isFaulted() const { return state == TaskState::Faulted; }
    bool isCancelled() const { return state == TaskState::Cancelled; }
};

enum class LastFetchStatus { Success, Failure, Pending };
enum class FetchFailureReason { None, Throttled, Error }; // None: failure with no given reason

struct FetchInfo {
    // Before any fetch: a failure with no given reason.
    LastFetchStatus lastFetchStatus = LastFetchStatus::Failure;
    FetchFailureReason failureReason = FetchFailureReason::None;
    std::chrono::system_clock::time_point fetchTime{};        // last successful fetch; epoch if none
    std::chrono::system_clock::time_point throttledEndTime{}; // set by a throttled fetch
};
// UTC, ISO-8601 with seconds: "2024-05-01T12:00:00Z".
std::string formatRemoteTime(std::chrono::system_clock::time_point time);

// How the stand-in server answers the next fetch; driver names "success", "failure",
// "throttled", "pending". Every mode but Success faults the fetch task; Pending leaves the last
// fetch status at Pending (the values never arrive).
enum class FetchMode { Success, Failure, Throttled, Pending };
std::string_view fetchModeName(FetchMode mode);
std::optional<FetchMode> parseFetchMode(std::string_view name);

enum class ValueSource { Static, Default, Remote }; // Static: neither fetched nor default

class RemoteConfig {
public:
    // Conventional name of the server file in the data directory.
    static constexpr const char* kServerFileName = "remote_config.json";

    RemoteConfig();
    ~RemoteConfig();
    RemoteConfig(const RemoteConfig&) = delete;
    RemoteConfig& operator=(const RemoteConfig&) = delete;

    // --- The service, as the game sees it ---
    // `done` runs on the worker thread with the status set by setDependencyStatus().
    void checkAndFixDependencies(std::function<void(DependencyStatus)> done);
    // Replaces the defaults.
    void setDefaults(std::map<std::string, RemoteValue> defaults);
    // Asks the server for values; they become visible only after activate(). A successful fetch
    // younger than `cacheAgeSeconds` is reused without asking. `done` runs on the worker thread.
    void fetch(double cacheAgeSeconds, std::function<void(const TaskResult&)> done);
    // Makes the last fetched values the current ones. `done(activated)` runs on the worker thread;
    // false when there was nothing new to activate.
    void activate(std::function<void(bool activated)> done = {});
    // Current value: activated, else default, else false / 0 / "". Strings read as flags are true
    // for "true", "1", "yes", "on" (any case); read as numbers the whole string must be a finite
    // decimal number, else 0.
    bool getBool(std::string_view key) const;
    double getDouble(std::string_view key) const;
    std::string getString(std::string_view key) const;
    ValueSource source(std::string_view key) const;
    FetchInfo info() const;
    LastFetchStatus lastFetchStatus() const { return info().lastFetchStatus; }

    // --- The stand-in's controls (engine, driver, tests) ---
    // The server's values: a JSON object of flags, numbers and strings, read at each fetch. A
    // missing file serves no values; a malformed one makes the fetch fail with an error naming it.
    void serverFile(std::filesystem::path file);
    std::filesystem::path serverFilePath() const;
    // Values laid over the file's, merged key by key; a null value removes a key. Returns false
    // (and logs) when `values` is not an object.
    bool setServerValues(const nlohmann::json& values);
    void clearServerValues();
    // The mode, the server values and the dependency status are taken when a request is made.
    void setFetchMode(FetchMode mode);
    FetchMode fetchMode() const;
    void setDependencyStatus(DependencyStatus status);
    void setThrottleSeconds(double seconds); // how long a throttled fetch says to wait (default 3600)
    void setLatency(double seconds);         // simulated round trip of each fetch (default 0.05)

    // Blocks until no request is queued or running, including the requests that callbacks make.
    // Must not be called from a callback (it logs an error and returns).
    void waitIdle();
    // Forgets queued requests (their callbacks never run) and waits for a running one. From a
    // callback it only forgets the queue.
    void dropPendingCallbacks();
    bool onWorkerThread() const { return std::this_thread::get_id() == worker_.get_id(); }

private:
    using Values = std::map<std::string, RemoteValue, std::less<>>;
    void enqueue(std::function<void()> job);
    void run();
    // Sleeps for the latency; false when the service is shutting down.
    bool simulateLatency();
    const RemoteValue* find(std::string_view key) const; // caller holds mutex_
    TaskResult fetchNow(FetchMode mode, Values overlay, std::filesystem::path file, double cacheAge);

    mutable std::mutex mutex_;
    std::condition_variable workReady_;
    std::condition_variable idle_;
    std::condition_variable stopping_;
    std::deque<std::function<void()>> jobs_;
    bool busy_ = false;
    bool stop_ = false;

    Values defaults_;
    Values fetched_;
    Values active_;
    bool fetchedUnactivated_ = false;
    FetchInfo info_;
    std::filesystem::path serverFile_;
    std::filesystem::path warnedMissing_; // a missing server file is reported once, not per fetch
    Values serverOverlay_;
    FetchMode mode_ = FetchMode::Success;
    DependencyStatus dependencyStatus_ = DependencyStatus::Available;
    double throttleSeconds_ = 3600;
    double latencySeconds_ = 0.05;

    std::thread worker_; // last: starts after everything it reads exists
};

} // namespace eng
