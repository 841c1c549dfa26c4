/*
 * Exercises RemoteConfig from fetch through activation to typed reads, with a JSON file and
 * in-memory values standing for the server. A fetch only stages values, activation makes them
 * readable, and defaults answer until then. Requests and their callbacks run on a worker thread,
 * so the fixture's helpers queue a request and wait for idle before looking at the result. The
 * later tests drop that lockstep: they chain requests from inside callbacks while the main thread
 * reads, and they drop or destroy a config with work still queued.
 */
#include "platform/core/Log.h"
#include "platform/services/RemoteConfig.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace eng {
namespace {

class RemoteConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The running test's name is part of the path, so two different tests don't read or delete
        // each other's server file.
        dir = std::filesystem::temp_directory_path() /
              ("skyramp-remote-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::create_directories(dir);
        server = dir / RemoteConfig::kServerFileName;
        config.serverFile(server);
        config.setLatency(0);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    // The temporary stream is closed at the end of the statement, so the text is on disk before a
    // following fetch opens the file. Opening it this way also truncates what an earlier call
    // wrote.
    void writeServer(const std::string& text) { std::ofstream(server) << text; }
    // Fetches and waits for the answer.
    TaskResult fetchNow(double cacheAge = 0) {
        std::optional<TaskResult> result;
        // The callback writes a local by reference from the worker, so waitIdle() must come before
        // the read and before this function returns. If the callback is skipped, the optional
        // stays empty, the expectation fails, and a Cancelled result is returned instead of
        // reading an empty optional.
        config.fetch(cacheAge, [&](const TaskResult& r) { result = r; });
        config.waitIdle();
        EXPECT_TRUE(result.has_value()) << "fetch never completed";
        return result.value_or(TaskResult{TaskState::Cancelled, "none"});
    }
    bool activateNow() {
        std::optional<bool> activated;
        config.activate([&](bool a) { activated = a; });
        config.waitIdle();
        EXPECT_TRUE(activated.has_value());
        return activated.value_or(false);
    }

    std::filesystem::path dir;
    std::filesystem::path server;
    RemoteConfig config;
};

TEST_F(RemoteConfigTest, DefaultsUntilFetchedValuesAreActivated) {
    config.setDefaults({{"is_show_banner", true}, {"interstitial_show_time", 30.0}, {"name", std::string("x")}});
    writeServer(R"({"is_show_banner": false, "interstitial_show_time": 45, "popup_cross_time": 2.5})");
    // A config that has not fetched yet already reports Failure, so the reason None is what tells
    // it apart from a fetch that went wrong.
    EXPECT_EQ(config.info().lastFetchStatus, LastFetchStatus::Failure);
    EXPECT_EQ(config.info().failureReason, FetchFailureReason::None) << "no fetch yet reads as no given reason";

    EXPECT_TRUE(fetchNow().isCompleted());
    EXPECT_EQ(config.lastFetchStatus(), LastFetchStatus::Success);
    EXPECT_GT(config.info().fetchTime.time_since_epoch().count(), 0);
    EXPECT_TRUE(config.getBool("is_show_banner")) << "fetched values must wait for activation";
    EXPECT_DOUBLE_EQ(config.getDouble("interstitial_show_time"), 30);

    EXPECT_TRUE(activateNow());
    EXPECT_FALSE(config.getBool("is_show_banner"));
    EXPECT_DOUBLE_EQ(config.getDouble("interstitial_show_time"), 45);
    EXPECT_DOUBLE_EQ(config.getDouble("popup_cross_time"), 2.5);
    EXPECT_EQ(config.getString("name"), "x") << "a key the server lacks keeps its default";
    EXPECT_EQ(config.source("popup_cross_time"), ValueSource::Remote);
    EXPECT_EQ(config.source("name"), ValueSource::Default);
    EXPECT_EQ(config.source("missing"), ValueSource::Static);
    EXPECT_FALSE(config.getBool("missing"));
    EXPECT_DOUBLE_EQ(config.getDouble("missing"), 0);
    EXPECT_EQ(config.getString("missing"), "");
    EXPECT_FALSE(activateNow()) << "nothing new to activate";
}

TEST_F(RemoteConfigTest, ValuesConvertBetweenTypes) {
    struct Case {
        RemoteValue value;
        bool asBool;
        double asDouble;
        std::string asString;
    };
    // The table fixes the parsing rules. A string is true for "true", "1" or "yes", with "TRUE"
    // showing that case is ignored, so "12.5" is false although the number 0.25 is true. A string
    // gives a number only if the whole text is one: "12abc" reads 0, not 12, and "nan" reads 0
    // too.
    const Case cases[] = {
        {std::string("true"), true, 0, "true"},   {std::string("TRUE"), true, 0, "TRUE"},
        {std::string("1"), true, 1, "1"},         {std::string("yes"), true, 0, "yes"},
        {std::string("false"), false, 0, "false"}, {std::string("0"), false, 0, "0"},
        {std::string("12.5"), false, 12.5, "12.5"}, {std::string("12abc"), false, 0, "12abc"},
        {std::string(""), false, 0, ""},          {std::string("nan"), false, 0, "nan"},
        {true, true, 1, "true"},                  {false, false, 0, "false"},
        {30.0, true, 30, "30"},                   {0.25, true, 0.25, "0.25"},
        {0.0, false, 0, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asString);
        // Each pass overwrites the same key, and nothing is fetched, so the reads come straight
        // from the default.
        config.setDefaults({{"k", c.value}});
        EXPECT_EQ(config.getBool("k"), c.asBool);
        EXPECT_DOUBLE_EQ(config.getDouble("k"), c.asDouble);
        EXPECT_EQ(config.getString("k"), c.asString);
    }
}

TEST_F(RemoteConfigTest, FetchModesReportTheirStatusAndKeepValues) {
    config.setDefaults({{"flag", false}});
    config.setServerValues({{"flag", true}});
    struct Case {
        FetchMode mode;
        TaskState task;
        LastFetchStatus status;
        FetchFailureReason reason;
    };
    // Pending is the odd row: the task itself faults, yet the recorded status is Pending and not
    // Failure.
    const Case cases[] = {
        {FetchMode::Failure, TaskState::Faulted, LastFetchStatus::Failure, FetchFailureReason::Error},
        {FetchMode::Throttled, TaskState::Faulted, LastFetchStatus::Failure, FetchFailureReason::Throttled},
        {FetchMode::Pending, TaskState::Faulted, LastFetchStatus::Pending, FetchFailureReason::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(fetchModeName(c.mode)));
        config.setFetchMode(c.mode);
        // Taken before the fetch, so a throttle end computed during it has to lie strictly later.
        const auto before = std::chrono::system_clock::now();
        const TaskResult result = fetchNow();
        EXPECT_EQ(result.state, c.task);
        EXPECT_FALSE(result.error.empty());
        const FetchInfo info = config.info();
        EXPECT_EQ(info.lastFetchStatus, c.status);
        // The reason is compared for failures alone, so the None in the Pending row is not checked
        // against the config.
        if (c.status == LastFetchStatus::Failure) {
            EXPECT_EQ(info.failureReason, c.reason);
        }
        if (c.reason == FetchFailureReason::Throttled) {
            EXPECT_GT(info.throttledEndTime, before);
        }
        EXPECT_FALSE(activateNow());
        EXPECT_FALSE(config.getBool("flag"));
    }
    // The same config now succeeds with the server values set before the loop. That shows flag
    // stayed false above because of the modes, not because the server had nothing to give.
    config.setFetchMode(FetchMode::Success);
    EXPECT_TRUE(fetchNow().isCompleted());
    EXPECT_TRUE(activateNow());
    EXPECT_TRUE(config.getBool("flag"));
}

TEST_F(RemoteConfigTest, FreshCacheSkipsTheServer) {
    config.setServerValues({{"n", 1}});
    ASSERT_TRUE(fetchNow().isCompleted());
    config.setServerValues({{"n", 2}});
    // The first fetch is far younger than 3600, so this one completes without asking the server.
    // The activation after it therefore publishes n = 1, although the server already holds 2. A
    // cache age of 0 then forces a real fetch and brings the 2.
    EXPECT_TRUE(fetchNow(3600).isCompleted());
    activateNow();
    EXPECT_DOUBLE_EQ(config.getDouble("n"), 1);
    EXPECT_TRUE(fetchNow(0).isCompleted());
    activateNow();
    EXPECT_DOUBLE_EQ(config.getDouble("n"), 2);
}

TEST_F(RemoteConfigTest, ServerValuesOverlayTheFileKeyByKey) {
    writeServer(R"({"a": 1, "b": "file", "nested": {"x": 1}})");
    EXPECT_TRUE(config.setServerValues({{"b", "driver"}, {"c", true}}));
    // Null takes a key out of the overlay, so c ends with no value at all and its source is
    // Static. The call merges into the earlier one instead of replacing it, which is why b still
    // reads "driver" afterwards.
    EXPECT_TRUE(config.setServerValues({{"c", nullptr}}));
    LogCapture capture;
    EXPECT_FALSE(config.setServerValues(nlohmann::json::array({1, 2})));
    EXPECT_TRUE(capture.contains("must be a JSON object"));
    fetchNow();
    activateNow();
    EXPECT_DOUBLE_EQ(config.getDouble("a"), 1);
    EXPECT_EQ(config.getString("b"), "driver");
    EXPECT_EQ(config.source("c"), ValueSource::Static);
    // A nested object is served as its JSON text. Parsing it back compares the content, so spacing
    // does not matter.
    EXPECT_EQ(nlohmann::json::parse(config.getString("nested")), nlohmann::json({{"x", 1}}));
}

TEST_F(RemoteConfigTest, MalformedServerFileFailsTheFetchNamingIt) {
    config.setDefaults({{"n", 7.0}});
    // The deep one would overflow the worker's stack when its nested value is kept as text.
    const std::string deep = R"({"n": )" + std::string(100000, '[') + std::string(100000, ']') + "}";
    // Four ways to be unusable: text cut off mid-object, a root that is no object, a number too
    // large for a double, and nesting 100000 levels deep. Each must fault the fetch and leave the
    // default 7 in place.
    for (const std::string& text : {std::string(R"({"n": )"), std::string(R"([1, 2])"), std::string(R"({"n": 1e400})"), deep}) {
        // Cut to 40 characters because the deep text is about 200000 long and would swamp a
        // failure message.
        SCOPED_TRACE(text.substr(0, 40));
        writeServer(text);
        LogCapture capture;
        const TaskResult result = fetchNow();
        EXPECT_TRUE(result.isFaulted());
        EXPECT_EQ(config.info().lastFetchStatus, LastFetchStatus::Failure);
        EXPECT_EQ(config.info().failureReason, FetchFailureReason::Error);
        EXPECT_TRUE(capture.contains(server.string()));
        EXPECT_FALSE(activateNow());
        EXPECT_DOUBLE_EQ(config.getDouble("n"), 7);
    }
    std::filesystem::remove(server);
    config.setServerValues({{"n", 8}});
    EXPECT_TRUE(fetchNow().isCompleted()) << "a missing file serves no values, it is no error";
    activateNow();
    EXPECT_DOUBLE_EQ(config.getDouble("n"), 8);
}

TEST_F(RemoteConfigTest, ContinuationsRunOnTheWorkerWithTheDependencyStatus) {
    for (DependencyStatus status : {DependencyStatus::Available, DependencyStatus::UnavailableOther}) {
        config.setDependencyStatus(status);
        std::optional<DependencyStatus> seen;
        std::thread::id thread;
        config.checkAndFixDependencies([&](DependencyStatus s) {
            seen = s;
            thread = std::this_thread::get_id();
        });
        config.waitIdle();
        // This check also guards the next one: a default-constructed thread id differs from the
        // caller's id, so the thread comparison alone would pass even if the callback had not run.
        EXPECT_EQ(seen, status);
        EXPECT_NE(thread, std::this_thread::get_id());
    }
    EXPECT_EQ(dependencyStatusName(DependencyStatus::UnavailableOther), "UnavailableOther");
    EXPECT_EQ(static_cast<int>(DependencyStatus::Available), 0);
}

// The start-up chain a game runs from its continuations (check, defaults, fetch, activate, read),
// round after round, while the test's own main loop reads values and changes the server.
TEST_F(RemoteConfigTest, ContinuationChainIsSafeAgainstTheMainLoop) {
    config.setLatency(0.0005);
    std::atomic<int> roundsDone{0};
    std::atomic<bool> allOnWorker{true};
    std::mutex recordMutex;
    std::vector<double> recorded;
    const auto mainThread = std::this_thread::get_id();
    constexpr int kRounds = 40;

    // Each round's continuation starts the next fetch, as a game retrying from its callback would.
    std::function<void()> nextRound = [&] {
        config.fetch(0, [&](const TaskResult&) {
            if (!config.onWorkerThread()) allOnWorker = false;
            if (config.lastFetchStatus() == LastFetchStatus::Success) config.activate();
            {
                // The value is recorded before roundsDone goes up, so by the time the counter
                // reaches 40 there are 40 entries. The pre-increment lets rounds 1 to 39 start a
                // successor and stops the 40th from doing so.
                std::lock_guard lock(recordMutex);
                recorded.push_back(config.getDouble("interstitial_show_time"));
            }
            if (++roundsDone < kRounds) nextRound();
        });
    };
    config.checkAndFixDependencies([&](DependencyStatus status) {
        if (std::this_thread::get_id() == mainThread) allOnWorker = false;
        // The main loop ends on roundsDone alone, so the chain has to get past this check for the
        // test to finish.
        if (status != DependencyStatus::Available) return;
        config.setDefaults({{"interstitial_show_time", 30.0}, {"is_show_banner", false}});
        nextRound();
    });

    int reads = 0;
    std::vector<double> seen;
    for (int frame = 0; roundsDone < kRounds; ++frame) {
        // Frame 9, for example, serves 100 + 9 % 7 = 102, so served values stay within 100 to 106.
        // Each fifth frame switches to failing fetches, which makes the chain meet both outcomes.
        config.setServerValues({{"interstitial_show_time", 100 + frame % 7}, {"is_show_banner", frame % 2 == 0}});
        config.setFetchMode(frame % 5 == 0 ? FetchMode::Failure : FetchMode::Success);
        seen.push_back(config.getDouble("interstitial_show_time"));
        config.getBool("is_show_banner");
        config.getString("interstitial_show_time");
        config.info();
        ++reads;
        std::this_thread::yield();
    }
    config.waitIdle();
    EXPECT_TRUE(allOnWorker);
    EXPECT_GT(reads, 0);
    std::lock_guard lock(recordMutex);
    EXPECT_EQ(recorded.size(), static_cast<std::size_t>(kRounds));
    // Every value anybody read is the default or one the server really served.
    seen.insert(seen.end(), recorded.begin(), recorded.end());
    // Zero is allowed because the main loop may read before the worker has set the defaults. Any
    // other number outside the list would mean a torn or mixed-up read.
    for (double value : seen) EXPECT_TRUE(value == 0 || value == 30 || (value >= 100 && value <= 106)) << value;
}

TEST_F(RemoteConfigTest, QueuedCallbacksNeverRunAfterDropOrDestruction) {
    std::atomic<int> ran{0};
    std::atomic<int> slowRan{0};
    {
        // Both callbacks refer to slowRan, which is declared outside this block so that it
        // outlives the config. The closing brace destroys the config with the fetch and the
        // activation still outstanding.
        RemoteConfig slow;
        slow.setLatency(30); // destruction must not wait this out
        slow.fetch(0, [&](const TaskResult&) { ++slowRan; });
        slow.activate([&](bool) { ++slowRan; });
    }
    EXPECT_EQ(slowRan, 0);
    config.setLatency(0.01);
    config.fetch(0, [&](const TaskResult&) { ++ran; });
    config.fetch(0, [&](const TaskResult&) { ++ran; });
    config.dropPendingCallbacks();
    // Read right after the drop and compared again once idle: a callback that was still counting
    // after the drop returned would make the two differ.
    const int afterDrop = ran;
    config.waitIdle();
    EXPECT_EQ(ran, afterDrop);
    EXPECT_LE(afterDrop, 1) << "only a request already running may finish";
}

TEST(RemoteNames, FetchModesParseWhatTheyPrint) {
    for (FetchMode mode : {FetchMode::Success, FetchMode::Failure, FetchMode::Throttled, FetchMode::Pending})
        EXPECT_EQ(parseFetchMode(fetchModeName(mode)), mode);
    EXPECT_FALSE(parseFetchMode("ok"));
    // The clock's epoch gives a known text that pins the format and shows the time is printed in
    // UTC, whatever the machine's zone.
    EXPECT_EQ(formatRemoteTime(std::chrono::system_clock::time_point{}), "1970-01-01T00:00:00Z");
}

} // namespace
} // namespace eng
