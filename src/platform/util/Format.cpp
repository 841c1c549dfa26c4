/*
 * Turns numbers into display text by working on strings of decimal digits instead of scaling the
 * value in binary. A value goes from its shortest decimal form through rounding at a chosen digit
 * to padding, grouping and the sign, and the fixed-decimal conversions share that path. The digit
 * steps see only the magnitude; the sign is put back at the end. Minute and second texts use whole
 * numbers instead. The one thing remembered between calls is the lock-guarded set of format
 * strings already warned about.
 */
#include "platform/util/Format.h"

#include "platform/core/Log.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <set>

namespace eng {
namespace {

constexpr int kMaxDecimals = 20;

// The decimal digits of |value| (no leading zeros) and the power of ten of the first digit.
struct Decimal {
    std::string digits;
    // 1234.5 is held as "12345" with exponent 3, and 0.05 as "5" with exponent -2.
    int exponent = 0;
};

Decimal shortestDecimal(double value) {
    char buffer[64];
    std::to_chars_result result;
    const double magnitude = std::fabs(value);
    // A float widened to double has a long binary tail in decimal; the float's own shortest form
    // is the number the game meant. Whole numbers are exact either way and keep all their digits.
    if (magnitude <= std::numeric_limits<float>::max() && magnitude != std::trunc(magnitude) &&
        static_cast<double>(static_cast<float>(magnitude)) == magnitude)
        result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(magnitude),
                               std::chars_format::scientific);
    else
        result = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific);
    const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    const std::size_t e = text.find('e');
    Decimal out;
    for (char c : text.substr(0, e))
        if (c != '.') out.digits += c;
    // atoi accepts the plus sign in exponents such as "+03", which from_chars would refuse; the
    // copy gives it a terminated string.
    out.exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
    return out;
}

// round(|value| * 10^decimals), half away from zero, as decimal digits ("0" for zero).
std::string scaledRounded(double value, int decimals) {
    if (value == 0) return "0";
    Decimal d = shortestDecimal(value);
    // For 0.125 with two decimals the digits are "125" and the exponent -1, so two digits are kept
    // and the third, '5', rounds "12" up to "13".
    const long long keep = static_cast<long long>(d.exponent) + 1 + decimals; // digits left of the cut
    // Below zero, the value is under a tenth of the last place and vanishes. At exactly zero the
    // first digit decides alone: 0.5 without decimals becomes "1".
    if (keep < 0) return "0";
    if (keep == 0) return d.digits[0] >= '5' ? "1" : "0";
    const auto k = static_cast<std::size_t>(keep);
    // The cut lies past the known digits, so nothing is rounded: 1500 is held as "15" and gets two
    // zeros.
    if (k >= d.digits.size()) return d.digits + std::string(k - d.digits.size(), '0');
    const bool up = d.digits[k] >= '5';
    std::string kept = d.digits.substr(0, k);
    if (up) {
        // The carry runs left through nines. 9.995 with two decimals keeps "999", which turns to
        // "000" and needs a new leading 1, giving "1000" and later "10.00".
        std::size_t i = kept.size();
        while (i > 0 && kept[i - 1] == '9') kept[--i] = '0';
        if (i == 0) kept.insert(kept.begin(), '1');
        else ++kept[i - 1];
    }
    return kept;
}

std::string nonFinite(double value) {
    if (std::isnan(value)) return "NaN";
    return value > 0 ? "Infinity" : "-Infinity";
}

std::string fixed(double value, int decimals, bool separators) {
    if (!std::isfinite(value)) return nonFinite(value);
    decimals = std::clamp(decimals, 0, kMaxDecimals);
    std::string digits = scaledRounded(value, decimals);
    const auto places = static_cast<std::size_t>(decimals);
    // At least one digit must stand before the point: "5" with two decimals becomes "005", read as
    // "0.05".
    if (digits.size() < places + 1) digits.insert(0, places + 1 - digits.size(), '0');
    std::string whole = digits.substr(0, digits.size() - places);
    if (separators)
        for (std::size_t i = whole.size(); i > 3; i -= 3) whole.insert(i - 3, ",");
    // Judged on the rounded digits, so -0.004 with two decimals gives "0.00" without a minus sign.
    const bool zero = digits.find_first_not_of('0') == std::string::npos;
    std::string out = (value < 0 && !zero) ? "-" : "";
    out += whole;
    if (places > 0) out += "." + digits.substr(digits.size() - places);
    return out;
}

// The zero is added before the sign, so -5 gives "-05". Taking a long long lets even the lowest
// int be negated without overflow.
std::string twoDigits(long long n) {
    std::string digits = std::to_string(n < 0 ? -n : n);
    if (digits.size() < 2) digits.insert(0, 1, '0');
    return (n < 0 ? "-" : "") + digits;
}

} // namespace

std::string Format::formatN0(double value) { return fixed(value, 0, true); }

std::string Format::formatFixed(double value, int decimals) { return fixed(value, decimals, false); }

std::string Format::formatMinSec(int minutes, int seconds) {
    return twoDigits(minutes) + ":" + twoDigits(seconds);
}

std::string Format::formatMinSecFromSeconds(double seconds) {
    // Far beyond any race, but keeps the conversion to an integer defined.
    constexpr double kLimit = 1e15;
    // NaN fails the comparison and so counts as zero, while infinity is cut to the limit.
    const long long total = seconds > 0 ? static_cast<long long>(std::min(seconds, kLimit)) : 0;
    return twoDigits(total / 60) + ":" + twoDigits(total % 60);
}

std::string Format::formatNumber(double value, std::string_view format) {
    if (!format.empty()) {
        const char kind = format[0];
        const std::string_view count = format.substr(1);
        int decimals = 2;
        bool ok = count.empty();
        // Two characters are enough for the largest count. The whole remainder must parse, so
        // "n2x" is refused, as is "n-1" by the range check.
        if (!ok && count.size() <= 2) {
            auto [end, ec] = std::from_chars(count.data(), count.data() + count.size(), decimals);
            ok = ec == std::errc() && end == count.data() + count.size() && decimals >= 0 &&
                 decimals <= kMaxDecimals;
        }
        if (ok && (kind == 'n' || kind == 'N')) return fixed(value, decimals, true);
        if (ok && (kind == 'F' || kind == 'f')) return fixed(value, decimals, false);
    }
    {
        static std::mutex mutex;
        static std::set<std::string, std::less<>> reported;
        std::lock_guard lock(mutex);
        if (reported.insert(std::string(format)).second)
            Log::warning("Format: unknown number format \"" + std::string(format) + "\"; using the plain form");
    }
    if (!std::isfinite(value)) return nonFinite(value);
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

} // namespace eng
