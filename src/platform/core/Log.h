#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

enum class LogLevel { Info, Warning, Error };

// All engine and game log lines go through here; they reach standard error unless a sink
// (a test, the headless driver) takes them.
class Log {
public:
    using Sink = std::function<void(LogLevel, std::string_view)>;
    static void info(std::string_view message);
    static void warning(std::string_view message);
    static void error(std::string_view message);
    static void write(LogLevel level, std::string_view message);
    // Returns the previous sink so a scope can restore it.
    static Sink setSink(Sink sink);
};

// Captures log lines for the lifetime of the object (tests).
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    struct Line { LogLevel level; std::string text; };
    const std::vector<Line>& lines() const { return lines_; }
    bool contains(std::string_view fragment) const;
    void clear() { lines_.clear(); }
private:
    std::vector<Line> lines_;
    Log::Sink previous_;
};

} // namespace eng
