#pragma once
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/core/Math.h"

// Blends the follow cameras use: clamped linear steps, as per-frame smoothing wants them.
namespace cameramath {

inline float lerp(float a, float b, float t) { return eng::lerpClamped(a, b, t); }
inline eng::Vec3 lerp(const eng::Vec3& a, const eng::Vec3& b, float t) { return a + (b - a) * eng::clamp01(t); }
// Normalised linear blend of two rotations, along the shorter way round.
inline eng::Quat lerp(const eng::Quat& a, const eng::Quat& b, float t) {
    const eng::Quat bb = glm::dot(a, b) < 0.0f ? -b : b;
    const float u = eng::clamp01(t);
    return glm::normalize(a * (1.0f - u) + bb * u);
}
inline eng::Quat angleAxis(float degrees, const eng::Vec3& axis) { return glm::angleAxis(glm::radians(degrees), axis); }
inline bool finite(const eng::Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
inline bool isZero(const eng::Vec3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

} // namespace cameramath
