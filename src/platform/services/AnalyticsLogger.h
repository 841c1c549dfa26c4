#pragma once
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

// The local stand-in for an analytics service: each named event becomes one JSON line
//   {"event":"menu_loaded","time":"2024-05-01T12:00:00.123Z","session":"3f9c0a1b2d4e5f60"}
// appended to a file, and its name is kept in memory for the driver. With an empty path the events
// are kept in memory only. Safe to call from any thread.
class AnalyticsLogger {
public:
    // Conventional name of the log file in the data directory.
    static constexpr const char* kFileName = "analytics.jsonl";

    explicit AnalyticsLogger(std::filesystem::path file = {});
    ~AnalyticsLogger();
    AnalyticsLogger(const AnalyticsLogger&) = delete;
    AnalyticsLogger& operator=(const AnalyticsLogger&) = delete;

    // Never throws. A line that cannot be written is logged as an error naming the file (once until
    // writing works again) and left out of the file whole; the name is still kept in memory.
    void logEvent(std::string_view name);

    std::vector<std::string> events() const; // names, in the order logged
    const std::string& sessionId() const { return session_; }
    const std::filesystem::path& file() const { return file_; }

private:
    bool writeLine(const std::string& line, std::string& problem); // caller holds mutex_

    mutable std::mutex mutex_;
    std::filesystem::path file_;
    std::string session_;
    std::vector<std::string> events_;
    int fd_ = -1;
    bool failing_ = false;
};

} // namespace eng
