/*
 * Sends events through an AnalyticsLogger and checks both places where they end up: a file with
 * one JSON object per line, and the list returned by events(). The file is read back while the
 * logger is still alive, so a line held in a buffer would be missed and fail the test. The other
 * cases show that the list keeps growing when the file cannot be written or no path was given.
 */
#include "platform/core/Log.h"
#include "platform/services/AnalyticsLogger.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace eng {
namespace {

class AnalyticsLoggerTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("skyramp-analytics-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // The logger appends, so leftovers of an aborted run would spoil the line counts.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        file = dir / AnalyticsLogger::kFileName;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::vector<nlohmann::json> readLines() const {
        std::vector<nlohmann::json> lines;
        std::ifstream in(file);
        // parse() throws on a broken or half-written line, so a bad record fails the test instead
        // of being skipped.
        for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
        return lines;
    }

    std::filesystem::path dir;
    std::filesystem::path file;
};

TEST_F(AnalyticsLoggerTest, EachEventIsOneJsonLineWrittenAtOnce) {
    // The last name holds the byte 0xff, which is not valid UTF-8. Its literal is split because
    // the "b" after \xff would be read as another hex digit.
    const std::vector<std::string> names = {"menu_loaded", "mode2_level_5_loaded", "quote\"and\nnewline",
                                            std::string("bad\xff" "byte")};
    AnalyticsLogger logger(file);
    for (std::size_t i = 0; i < names.size(); ++i) {
        logger.logEvent(names[i]);
        EXPECT_EQ(readLines().size(), i + 1) << "line not on disk right after the event";
    }
    const auto lines = readLines();
    ASSERT_EQ(lines.size(), names.size());
    // Leaves out the last name: its invalid byte cannot pass through JSON unchanged, so only the
    // start, "bad", is compared.
    for (std::size_t i = 0; i + 1 < names.size(); ++i) EXPECT_EQ(lines[i]["event"], names[i]);
    EXPECT_EQ(lines.back()["event"].get<std::string>().substr(0, 3), "bad");
    for (const auto& line : lines) {
        EXPECT_EQ(line["session"], logger.sessionId());
        ASSERT_TRUE(line["time"].is_string());
        EXPECT_EQ(line["time"].get<std::string>().size(), std::string("2024-05-01T12:00:00.123Z").size());
    }
    EXPECT_EQ(logger.events(), names);

    // A new run appends under its own session.
    AnalyticsLogger next(file);
    next.logEvent("car_3_selected");
    const auto all = readLines();
    ASSERT_EQ(all.size(), names.size() + 1);
    EXPECT_NE(all.back()["session"], logger.sessionId());
}

TEST_F(AnalyticsLoggerTest, WriteFailureIsLoggedNamingTheFileAndNeverThrows) {
    std::ofstream(dir / "plain") << "not a directory";
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0644), 0); // with no reader, opening it would wait for ever
    // The first path has a plain file as its parent, the second fails on writing as if the disk
    // were full, and the third is a pipe nobody reads.
    for (const std::filesystem::path& bad : {dir / "plain" / "analytics.jsonl", std::filesystem::path("/dev/full"), dir / "pipe"}) {
        SCOPED_TRACE(bad.string());
        if (bad == "/dev/full" && !std::filesystem::exists(bad)) continue;
        AnalyticsLogger logger(bad);
        LogCapture capture;
        EXPECT_NO_THROW(logger.logEvent("menu_loaded"));
        EXPECT_NO_THROW(logger.logEvent("car_0_selected"));
        // Two events fail in a row but give one error line, while both stay in memory.
        ASSERT_EQ(capture.lines().size(), 1u) << "one error per failure streak";
        EXPECT_EQ(capture.lines()[0].level, LogLevel::Error);
        EXPECT_TRUE(capture.contains(bad.string()));
        EXPECT_EQ(logger.events(), (std::vector<std::string>{"menu_loaded", "car_0_selected"}));
    }
}

TEST_F(AnalyticsLoggerTest, EmptyPathKeepsEventsInMemoryOnly) {
    AnalyticsLogger logger;
    LogCapture capture;
    logger.logEvent("menu_loaded");
    EXPECT_EQ(logger.events(), std::vector<std::string>{"menu_loaded"});
    EXPECT_TRUE(capture.lines().empty());
    EXPECT_TRUE(std::filesystem::is_empty(dir));
}

} // namespace
} // namespace eng
