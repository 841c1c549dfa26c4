/*
 * Converts between calendar dates and zone-less seconds, and runs a clock that has two modes.
 * Until set, now() reads the machine's local time; afterwards it adds the engine's elapsed real
 * time to a stored start value. Date arithmetic goes through day numbers, so month ends and leap
 * years need no special handling in plusSeconds or advance.
 */
#include "platform/device/WallClock.h"

#include <cstdio>
#include <ctime>

#include "platform/core/Time.h"

namespace eng {

namespace {

// Days from 1970-01-01 to a proleptic Gregorian date, and back (the civil-calendar algorithms).
std::int64_t daysFromCivil(std::int64_t y, int m, int d) {
    // Years are counted from March, which puts the leap day last; January and February belong to
    // the year before.
    y -= m <= 2;
    // Division truncates towards zero, so negative years are shifted to round down: year -1 falls
    // in era -1 with yoe 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    // Days since 1 March. The 153 term gives the month starts: 0 for March, 31 for April, 61 for
    // May.
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days. For 1970-01-01, era 4 and doe 135080 sum to 719468, so
    // the result is 0.
    return era * 146097 + doe - 719468;
}

void civilFromDays(std::int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    // Takes the leap days out of the day count first, so that dividing by 365 gives the right year
    // up to the last day of the era.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // Undoes the March start: January and February go back to the following calendar year.
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

// m must be 1 to 12, as it indexes the table. 2000 is a leap year, 1900 is not.
int daysInMonth(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : days[m - 1];
}

struct ClockState {
    bool set = false;
    std::int64_t setSeconds = 0;
    double setAtRealTime = 0.0;
};
ClockState& state() {
    static ClockState s;
    return s;
}

LocalDateTime machineNow() {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    // tm counts years from 1900 and months from 0. A leap second of 60 is held at 59, the highest
    // second parseIso accepts.
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
            local.tm_sec > 59 ? 59 : local.tm_sec};
}

} // namespace

std::int64_t LocalDateTime::dayNumber() const { return daysFromCivil(year, month, day); }

std::int64_t LocalDateTime::toSeconds() const {
    return dayNumber() * 86400 + hour * 3600 + minute * 60 + second;
}

LocalDateTime LocalDateTime::fromSeconds(std::int64_t s) {
    std::int64_t days = s / 86400;
    std::int64_t rest = s % 86400;
    // Keeps the time of day positive before 1970: -1 second becomes day -1 with 86399 left, which
    // is 1969-12-31T23:59:59.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    LocalDateTime out;
    civilFromDays(days, out.year, out.month, out.day);
    out.hour = static_cast<int>(rest / 3600);
    out.minute = static_cast<int>(rest / 60 % 60);
    out.second = static_cast<int>(rest % 60);
    return out;
}

std::string LocalDateTime::iso() const {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", year, month, day, hour, minute, second);
    return buf;
}

std::optional<LocalDateTime> LocalDateTime::parseIso(std::string_view t) {
    // YYYY-MM-DDTHH:MM:SS, digits by position; no locale, no leniency.
    if (t.size() != 19 || t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' || t[16] != ':') return std::nullopt;
    // The length test above keeps these positions inside the text. Signs and spaces fail because
    // each character must be a digit.
    auto number = [&t](std::size_t at, std::size_t len, int& out) {
        out = 0;
        for (std::size_t i = at; i < at + len; ++i) {
            if (t[i] < '0' || t[i] > '9') return false;
            out = out * 10 + (t[i] - '0');
        }
        return true;
    };
    LocalDateTime v;
    if (!number(0, 4, v.year) || !number(5, 2, v.month) || !number(8, 2, v.day) || !number(11, 2, v.hour) ||
        !number(14, 2, v.minute) || !number(17, 2, v.second))
        return std::nullopt;
    // The month range is tested before daysInMonth uses it as an index; the order of these
    // conditions matters.
    if (v.year < 1 || v.month < 1 || v.month > 12 || v.day < 1 || v.day > daysInMonth(v.year, v.month) || v.hour > 23 ||
        v.minute > 59 || v.second > 59)
        return std::nullopt;
    return v;
}

LocalDateTime WallClock::now() {
    const ClockState& s = state();
    if (!s.set) return machineNow();
    const double ran = Time::realtimeSinceStartup() - s.setAtRealTime;
    // Whole seconds only, so 2.9 s elapsed adds 2. If real time reads earlier than at set(), the
    // clock stays at the set value.
    return LocalDateTime::fromSeconds(s.setSeconds + static_cast<std::int64_t>(ran > 0.0 ? ran : 0.0));
}

void WallClock::set(const LocalDateTime& at) {
    state() = {true, at.toSeconds(), Time::realtimeSinceStartup()};
}

// Since it goes through set(), advancing an unset clock also detaches it from the machine's time
// until reset().
void WallClock::advance(std::int64_t seconds) { set(now().plusSeconds(seconds)); }

void WallClock::reset() { state() = ClockState{}; }

} // namespace eng
