/*
 * Pins the exact text the formatter gives for numbers, for minutes with seconds, and for a plain
 * count of seconds. Tables pair each input with its expected string, and the named functions are
 * compared with the same results as the general one that picks by format string.
 */
#include "platform/util/Format.h"

#include "platform/core/Log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using eng::Format;

namespace {

struct NumberCase {
    double value;
    const char* format;
    const char* expected;
};

TEST(FormatTest, NumberFormatsRoundHalfAwayFromZero) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Halves move away from zero on both sides, 2.5 to 3 and -2.5 to -3. A carry can add a digit
    // and a separator, as 999.5 becomes 1,000. A value that rounds to zero loses its sign, so -0.4
    // gives 0. F without a number means two decimals.
    const std::vector<NumberCase> cases = {
        // thousands separators, no decimals
        {0, "n0", "0"},
        {123, "n0", "123"},
        {1000, "n0", "1,000"},
        {1500, "n0", "1,500"},
        {-1234567, "n0", "-1,234,567"},
        {999.5, "n0", "1,000"},
        {999.4, "n0", "999"},
        {0.5, "n0", "1"},
        {-0.4, "n0", "0"},
        {4294967296.0, "n0", "4,294,967,296"},
        {123456792.0, "n0", "123,456,792"}, // a whole number that is also a float keeps its digits
        {1e21, "n0", "1,000,000,000,000,000,000,000"},
        {1234.5, "N2", "1,234.50"},
        // fixed decimals, no separators
        {12, "F1", "12.0"},
        {1234567.891, "F2", "1234567.89"},
        {2.5, "F0", "3"},
        {-2.5, "F0", "-3"},
        {3.49, "F0", "3"},
        {0.125, "F2", "0.13"},
        {-0.125, "F2", "-0.13"},
        {1.005, "F2", "1.01"},  // rounded as written, although the double is 1.00499999...
        {2.675, "F2", "2.68"},
        {static_cast<double>(1.005f), "F2", "1.01"}, // a float passed in rounds from its own digits
        {static_cast<double>(0.1f), "F3", "0.100"},
        {9.995, "F2", "10.00"},
        {99.96, "F1", "100.0"},
        {0.05, "F1", "0.1"},
        {0.0005, "F3", "0.001"},
        {0.00049, "F3", "0.000"},
        {-0.004, "F2", "0.00"},
        {1e-300, "F2", "0.00"},
        {7, "F3", "7.000"},
        {2.5, "F", "2.50"},
        {nan, "F2", "NaN"},
        {inf, "n0", "Infinity"},
        {-inf, "F1", "-Infinity"},
    };
    for (const auto& c : cases) EXPECT_EQ(Format::formatNumber(c.value, c.format), c.expected) << c.value << " " << c.format;
    // The named entry points agree with the dispatcher.
    EXPECT_EQ(Format::formatN0(-1234567), "-1,234,567");
    EXPECT_EQ(Format::formatFixed(0.125, 2), "0.13");
    EXPECT_EQ(Format::formatFixed(12, 1), "12.0");
}

TEST(FormatTest, UnknownFormatWarnsAndStillShowsTheNumber) {
    eng::LogCapture log;
    // An unrecognised format is named in the log, and the number is still shown in plain form.
    EXPECT_EQ(Format::formatNumber(1.5, "q7"), "1.5");
    EXPECT_TRUE(log.contains("q7"));
}

TEST(FormatTest, MinutesAndSecondsHaveTwoDigitsAtLeast) {
    struct Case {
        int minutes, seconds;
        const char* expected;
    };
    // The two parts are padded separately and not carried over: 5 and 100 stay 05:100. A minus
    // sign stands before the padding, so -1 becomes -01.
    for (const Case& c : std::vector<Case>{{1, 15, "01:15"}, {0, 0, "00:00"}, {100, 5, "100:05"},
                                           {5, 100, "05:100"}, {-1, 5, "-01:05"}})
        EXPECT_EQ(Format::formatMinSec(c.minutes, c.seconds), c.expected);

    struct SecondsCase {
        double seconds;
        const char* expected;
    };
    // Fractions are cut, not rounded, so 59.999 stays 00:59. Minutes do not turn into hours: 3600
    // / 60 is 60:00. Negative and NaN input both give 00:00.
    for (const SecondsCase& c : std::vector<SecondsCase>{{75, "01:15"},
                                                         {75.99, "01:15"},
                                                         {59.999, "00:59"},
                                                         {3600, "60:00"},
                                                         {6000, "100:00"},
                                                         {0, "00:00"},
                                                         {-3, "00:00"},
                                                         {std::nan(""), "00:00"}})
        EXPECT_EQ(Format::formatMinSecFromSeconds(c.seconds), c.expected) << c.seconds;
}

} // namespace
