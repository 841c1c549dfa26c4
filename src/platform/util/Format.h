#pragma once
#include <string>
#include <string_view>

namespace eng {

// Number-to-text conversions for the screens: coin balances, speeds, timers.
//
// Rounding is half away from zero on the number as written in decimal: the value's shortest
// round-trip decimal form is rounded, not its binary expansion. So 2.5 -> "3", -2.5 -> "-3",
// 0.125 -> "0.13" and 1.005 -> "1.01" with two decimals, although the double nearest to 1.005 lies
// just below it. A fractional double that holds a float exactly (every float the game passes in)
// is rounded from the float's shortest form, so 1.005f also gives "1.01"; whole numbers keep all
// their digits (123456792 stays "123456792"). Digits beyond the shortest form are
// zeros. A result that rounds to zero has no minus sign. NaN and the infinities read "NaN",
// "Infinity" and "-Infinity".
class Format {
public:
    // Thousands separators, no decimals: 1500 -> "1,500", -1234567 -> "-1,234,567".
    static std::string formatN0(double value);
    // Fixed decimals (clamped to 0..20), no separators: (12, 1) -> "12.0".
    static std::string formatFixed(double value, int decimals);
    // Two digits at least for each part: (1, 15) -> "01:15", (100, 5) -> "100:05", (-1, 5) -> "-01:05".
    static std::string formatMinSec(int minutes, int seconds);
    // Whole seconds (truncated) as minutes and seconds: 75.9 -> "01:15". Negative or NaN -> "00:00".
    static std::string formatMinSecFromSeconds(double seconds);
    // "n0" (and "nK"/"NK": separators with K decimals), "F0".."F3" (any "FK"/"fK"; "F" alone is
    // "F2", as is "N"). An unknown format logs a warning once and gives the shortest plain form.
    static std::string formatNumber(double value, std::string_view format);
};

} // namespace eng
