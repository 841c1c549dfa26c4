/*
 * Checks date-time text, calendar arithmetic and the settable clock. The first two tests need no
 * engine: they parse text into a LocalDateTime, shift it by seconds and compare what iso() writes
 * back. The last one uses the engine fixture, because a set clock moves on with the frames the
 * engine runs.
 */
#include <gtest/gtest.h>

#include "platform/device/WallClock.h"
#include "support/EngineFixture.h"

using eng::LocalDateTime;
using eng::WallClock;

TEST(LocalDateTime, ReadsOnlyTheOneFixedFormWithRealDates) {
    struct Case {
        const char* text;
        bool ok;
    };
    // Leap years follow the Gregorian rule: 2000 divides by 400 and keeps 29 February, while 2100
    // divides by 100 but not by 400 and has none.
    const Case cases[] = {
        {"2026-12-31T23:50:00", true},  {"2028-02-29T00:00:00", true},  {"2027-02-29T00:00:00", false},
        {"2100-02-29T12:00:00", false}, {"2000-02-29T12:00:00", true},  {"2026-13-01T00:00:00", false},
        {"2026-04-31T00:00:00", false}, {"2026-01-01T24:00:00", false}, {"2026-01-01T23:60:00", false},
        {"12/31/2026 11:50:00 PM", false}, {"31.12.2026 23:50:00", false}, {"2026-12-31 23:50:00", false},
        {"2026-12-31T23:50:00Z", false}, {"2026-1a-31T23:50:00", false}, {"", false},
    };
    for (const Case& c : cases) {
        const auto v = LocalDateTime::parseIso(c.text);
        EXPECT_EQ(v.has_value(), c.ok) << c.text;
        if (v) {
            EXPECT_EQ(v->iso(), c.text) << "written back the same";
        }
    }
}

TEST(LocalDateTime, ArithmeticCrossesMidnightMonthsYearsAndLeapDays) {
    const LocalDateTime eve = *LocalDateTime::parseIso("2026-12-31T23:50:00");
    EXPECT_EQ(eve.plusSeconds(11 * 60).iso(), "2027-01-01T00:01:00");
    EXPECT_EQ(eve.plusSeconds(86400).iso(), "2027-01-01T23:50:00");
    // Day numbers count calendar days, not spans of 24 hours: eleven minutes after 23:50 is
    // already the next day.
    EXPECT_EQ(eve.plusSeconds(11 * 60).dayNumber() - eve.dayNumber(), 1);
    EXPECT_EQ(LocalDateTime::parseIso("2028-02-28T12:00:00")->plusSeconds(86400).iso(), "2028-02-29T12:00:00");
    EXPECT_EQ(LocalDateTime::parseIso("1970-01-01T00:00:00")->toSeconds(), 0);
    // Counts below zero must round down to the day before; C++ division truncates, so -1 / 86400
    // alone would give day 0.
    EXPECT_EQ(LocalDateTime::fromSeconds(-1).iso(), "1969-12-31T23:59:59");
}

class WallClockTest : public enginetest::EngineTest {};

TEST_F(WallClockTest, ASetClockRunsOnWithTheEnginesRealTimeAndAdvances) {
    WallClock::set(*LocalDateTime::parseIso("2026-12-31T23:59:58"));
    frames(60, 1.0 / 30.0); // two seconds of real time
    EXPECT_EQ(WallClock::now().iso(), "2027-01-01T00:00:00");
    WallClock::advance(3600);
    EXPECT_EQ(WallClock::now().iso(), "2027-01-01T01:00:00");
    WallClock::advance(-7200);
    EXPECT_EQ(WallClock::now().iso(), "2026-12-31T23:00:00");
    // A new engine starts on the machine's clock again.
    engine.reset();
    engine = std::make_unique<eng::Engine>();
    EXPECT_GE(WallClock::now().year, 2024);
}
