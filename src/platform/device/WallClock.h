#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace eng {

// A local calendar date and time of day, without a time zone: what the player's wall clock shows.
struct LocalDateTime {
    int year = 1970, month = 1, day = 1;
    int hour = 0, minute = 0, second = 0;

    // Seconds since 1970-01-01 00:00:00 of the same (zone-less) calendar; days are 86400 s.
    std::int64_t toSeconds() const;
    static LocalDateTime fromSeconds(std::int64_t seconds);
    LocalDateTime plusSeconds(std::int64_t seconds) const { return fromSeconds(toSeconds() + seconds); }
    // The calendar date alone, as days since 1970-01-01: later dates give larger numbers.
    std::int64_t dayNumber() const;

    // "2026-12-31T23:50:00": one fixed form, the same under every locale.
    std::string iso() const;
    // Exactly that form with a real date and time; nothing else.
    static std::optional<LocalDateTime> parseIso(std::string_view text);

    bool operator==(const LocalDateTime&) const = default;
};

// The wall clock every reader of the date or the time of day goes through. It follows the
// machine's local time until set; once set (tests, the driver's clock command) it runs on from
// the set value with the engine's real time, so headless runs are repeatable.
class WallClock {
public:
    static LocalDateTime now();
    static void set(const LocalDateTime& at);
    // Moves the clock on (or back, with a negative count) by whole seconds.
    static void advance(std::int64_t seconds);
    // Back to the machine's clock (engine start).
    static void reset();
};

} // namespace eng
