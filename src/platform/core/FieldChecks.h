/*
 * Checks for single field values: each returns an empty string when the value is fine, else a
 * message that shows the offending value.
 */
#pragma once
#include <charconv>
#include <cmath>
#include <string>

#include "platform/core/Math.h"

// Checks for fields whose values must make physical sense (see Fields::field with a check).
namespace eng::checks {

inline std::string shown(float v) {
    char buffer[32];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
    return ec == std::errc() ? std::string(buffer, end) : std::string("?");
}

inline std::string positive(const float& v) { return v > 0.0f && std::isfinite(v) ? "" : "must be above 0 (is " + shown(v) + ")"; }
inline std::string nonNegative(const float& v) {
    return v >= 0.0f && std::isfinite(v) ? "" : "must not be negative (is " + shown(v) + ")";
}
inline std::string nonNegativeVec3(const Vec3& v) {
    // Reports the first bad item, so (1, -2, -3) gives "item 1 is -2". The negated comparison also
    // catches NaN, which a plain "less than 0" would miss.
    for (int i = 0; i < 3; ++i)
        if (!(v[i] >= 0.0f)) return "must not be negative (item " + std::to_string(i) + " is " + shown(v[i]) + ")";
    return "";
}
inline std::string atLeastOne(const int& v) { return v >= 1 ? "" : "must be 1 or more (is " + std::to_string(v) + ")"; }

} // namespace eng::checks
