/*
 * Sends log lines to one process-wide sink, or to standard error while no sink is set. The level
 * helpers go through write, which takes the same mutex as setSink, so a sink is never swapped in
 * the middle of a line. LogCapture installs itself through setSink and puts the earlier sink back
 * when it is destroyed.
 */
#include "platform/core/Log.h"

#include <cstdio>
#include <mutex>

namespace eng {
namespace {
std::mutex& sinkMutex() { static std::mutex m; return m; }
Log::Sink& currentSink() { static Log::Sink s; return s; }
const char* prefix(LogLevel level) {
    switch (level) {
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
    }
    return "log";
}
} // namespace

// Remote-configuration continuations may log from another thread, hence the lock.
void Log::write(LogLevel level, std::string_view message) {
    // The lock is held while the sink runs and the mutex is not recursive, so a sink must not log
    // or call setSink itself.
    std::lock_guard lock(sinkMutex());
    if (currentSink()) {
        currentSink()(level, message);
        return;
    }
    std::fprintf(stderr, "[%s] %.*s\n", prefix(level), static_cast<int>(message.size()), message.data());
}
void Log::info(std::string_view message) { write(LogLevel::Info, message); }
void Log::warning(std::string_view message) { write(LogLevel::Warning, message); }
void Log::error(std::string_view message) { write(LogLevel::Error, message); }

Log::Sink Log::setSink(Sink sink) {
    std::lock_guard lock(sinkMutex());
    Sink previous = std::move(currentSink());
    currentSink() = std::move(sink);
    return previous;
}

LogCapture::LogCapture() {
    // The sink keeps this object's address, so nested captures must end in reverse order of
    // creation.
    previous_ = Log::setSink([this](LogLevel level, std::string_view text) {
        lines_.push_back({level, std::string(text)});
    });
}
LogCapture::~LogCapture() { Log::setSink(std::move(previous_)); }

bool LogCapture::contains(std::string_view fragment) const {
    for (const auto& line : lines_)
        if (line.text.find(fragment) != std::string::npos) return true;
    return false;
}

} // namespace eng
