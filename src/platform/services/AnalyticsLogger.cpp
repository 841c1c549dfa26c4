/*
 * Turns each event name into one JSON line, with a UTC time and a session id fixed at
 * construction, and appends it to a file. logEvent() builds the line before it takes the mutex,
 * then stores the name in memory and hands the line to writeLine(), which opens the file on first
 * use and keeps the descriptor for later events. A failed write closes the descriptor, so the next
 * event tries a fresh open. failing_ limits the error log to the first failure in a row.
 */
#include "platform/services/AnalyticsLogger.h"

#include "platform/core/Log.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace eng {
namespace {

// The clock is mixed in so that ids can still differ between runs where random_device is
// deterministic.
std::string newSessionId() {
    std::random_device device;
    std::mt19937_64 random((static_cast<std::uint64_t>(device()) << 32) ^ device() ^
                           static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    // Sixteen hex digits and the terminating null; the zero padding keeps every id the same
    // length.
    char buffer[17];
    std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(random()));
    return buffer;
}

std::string isoNow() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // Keeps only the part below one second: 1714564800123 % 1000 = 123, printed as ".123Z".
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char buffer[40];
    const std::size_t length = std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S", &utc);
    // strftime's length leaves out the null, so this overwrites it and continues the same string.
    std::snprintf(buffer + length, sizeof buffer - length, ".%03dZ", static_cast<int>(millis));
    return buffer;
}

} // namespace

AnalyticsLogger::AnalyticsLogger(std::filesystem::path file) : file_(std::move(file)), session_(newSessionId()) {}

AnalyticsLogger::~AnalyticsLogger() {
    if (fd_ >= 0) ::close(fd_);
}

void AnalyticsLogger::logEvent(std::string_view name) {
    try {
        nlohmann::json entry;
        entry["event"] = std::string(name);
        entry["time"] = isoNow();
        entry["session"] = session_;
        // Names come from game code; a broken byte must not lose the event.
        const std::string line = entry.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";

        std::lock_guard lock(mutex_);
        // Stored under the lock that also covers the write, so events() and the file keep the same
        // order.
        events_.emplace_back(name);
        if (file_.empty()) return;
        std::string problem;
        if (writeLine(line, problem)) {
            failing_ = false;
        } else if (!failing_) {
            failing_ = true;
            Log::error("Analytics: cannot write to " + file_.string() + ": " + problem);
        }
    } catch (const std::exception& e) {
        Log::error(std::string("Analytics: event \"") + std::string(name) + "\" not logged: " + e.what());
    }
}

bool AnalyticsLogger::writeLine(const std::string& line, std::string& problem) {
    if (fd_ < 0) {
        std::error_code ec;
        if (file_.has_parent_path()) std::filesystem::create_directories(file_.parent_path(), ec);
        // Non-blocking, so that a FIFO in the file's place cannot hold the game up.
        fd_ = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644);
        if (fd_ < 0) {
            problem = std::strerror(errno);
            return false;
        }
        struct stat info{};
        // A FIFO that has a reader opens without error, so the file type has to be checked as
        // well.
        if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
            problem = "it is not a regular file";
            ::close(fd_);
            fd_ = -1;
            return false;
        }
    }
    // One write per line, so each line reaches the file as soon as it is logged; a short write is
    // cut back off so the file never holds half a line.
    struct stat before{};
    // The size to return to if the write stops midway: a 100-byte file that took 30 of 80 new
    // bytes is cut back to 100.
    const bool sized = ::fstat(fd_, &before) == 0 && S_ISREG(before.st_mode);
    std::size_t written = 0;
    while (written < line.size()) {
        const ssize_t n = ::write(fd_, line.data() + written, line.size() - written);
        // Interrupted by a signal before any byte was written, so the same range is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            problem = n < 0 ? std::strerror(errno) : "nothing written";
            if (written > 0 && sized && ::ftruncate(fd_, before.st_size) != 0) problem += " (a partial line remains)";
            ::close(fd_);
            fd_ = -1; // reopen on the next event
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    return true;
}

std::vector<std::string> AnalyticsLogger::events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

} // namespace eng
