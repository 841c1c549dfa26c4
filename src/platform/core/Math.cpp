/*
 * Supplies the rotation, stepping and smoothing arithmetic used with the glm types. Euler angles
 * go in and out in degrees, with the rotation built as y * x * z, and eulerFromQuat reads the
 * angles back from a matrix of that same order, so the two must change together. The scalar
 * helpers carry the vector and quaternion ones: clamp01 bounds the blend factors and the vector
 * smoothDamp runs the scalar one per axis.
 */
#include "platform/core/Math.h"

#include <algorithm>
#include <cmath>

namespace eng {

namespace {
// glm::angleAxis without the sine and cosine of a zero angle (wheels, cameras and chassis turn
// about one or two axes): cos(±0) is 1 and sin(±0) is the angle itself, so the quaternion is the
// one angleAxis makes, signed zeros included.
Quat turn(float radians, const Vec3& axis) {
    const float half = radians * 0.5f;
    if (half == 0.0f) return Quat(1.0f, axis * half);
    return glm::angleAxis(radians, axis);
}
} // namespace

Quat quatFromEuler(const Vec3& degrees) {
    const Vec3 r = glm::radians(degrees);
    const Quat qx = turn(r.x, kRight);
    const Quat qy = turn(r.y, kUp);
    const Quat qz = turn(r.z, kForward);
    return glm::normalize(qy * qx * qz);
}

Vec3 eulerFromQuat(const Quat& qIn) {
    const Mat4 m = glm::mat4_cast(glm::normalize(qIn));
    // m = Ry * Rx * Rz; element (row 1, col 2) is -sin(x).
    const float sx = std::clamp(-m[2][1], -1.0f, 1.0f);
    float x = std::asin(sx);
    float y, z;
    // Above 0.9999 (x beyond about 89.2 degrees) cos(x) is near zero and the terms for y and z
    // vanish together. Both then turn about the same axis, so z is fixed at 0 and y takes the
    // whole turn.
    if (std::abs(sx) < 0.9999f) {
        y = std::atan2(m[2][0], m[2][2]);
        z = std::atan2(m[0][1], m[1][1]);
    } else {
        y = std::atan2(-m[0][2], m[0][0]);
        z = 0;
    }
    Vec3 deg = glm::degrees(Vec3(x, y, z));
    for (int i = 0; i < 3; ++i)
        if (deg[i] < 0) deg[i] += 360.0f;
    return deg;
}

float moveTowards(float current, float target, float maxDelta) {
    if (std::abs(target - current) <= maxDelta) return target;
    return current + (target > current ? maxDelta : -maxDelta);
}

Vec3 moveTowards(const Vec3& current, const Vec3& target, float maxDelta) {
    const Vec3 d = target - current;
    const float len = glm::length(d);
    // The zero test matters for a negative maxDelta, where equal points would otherwise divide by
    // zero.
    if (len <= maxDelta || len == 0.0f) return target;
    return current + d / len * maxDelta;
}

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
float lerpClamped(float a, float b, float t) { return a + (b - a) * clamp01(t); }
// Also works for a falling range: a = 10, b = 0, v = 2.5 gives -7.5 / -10 = 0.75.
float inverseLerp(float a, float b, float v) { return a == b ? 0.0f : clamp01((v - a) / (b - a)); }

float deltaAngle(float current, float target) {
    // The shortest signed turn: from 350 to 10, fmod gives -340 and adding 360 gives 20.
    float d = std::fmod(target - current, 360.0f);
    if (d > 180.0f) d -= 360.0f;
    if (d < -180.0f) d += 360.0f;
    return d;
}

float smoothDamp(float current, float target, float& velocity, float smoothTime, float dt,
                 float maxSpeed) {
    smoothTime = std::max(0.0001f, smoothTime);
    const float omega = 2.0f / smoothTime;
    const float x = omega * dt;
    const float e = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    const float maxChange = maxSpeed * smoothTime;
    const float change = std::clamp(current - target, -maxChange, maxChange);
    const float t = current - change;
    const float temp = (velocity + omega * change) * dt;
    velocity = (velocity - omega * temp) * e;
    float out = t + (change + temp) * e;
    // True when the step passed the target: going from 9 to 10, an out of 10.2 is cut to 10 and
    // the velocity drops to 0.
    if ((target - current > 0.0f) == (out > target)) {
        out = target;
        velocity = dt > 0 ? (out - target) / dt : 0.0f;
    }
    return out;
}

Vec3 smoothDamp(const Vec3& current, const Vec3& target, Vec3& velocity, float smoothTime,
                float dt, float maxSpeed) {
    Vec3 out;
    // Each axis is limited separately, so maxSpeed bounds the components and not the length of the
    // motion.
    for (int i = 0; i < 3; ++i) out[i] = smoothDamp(current[i], target[i], velocity[i], smoothTime, dt, maxSpeed);
    return out;
}

Quat slerpShortest(const Quat& a, const Quat& b, float t) {
    // b and -b are the same rotation; a negative dot product means the other sign is nearer.
    Quat bb = glm::dot(a, b) < 0.0f ? -b : b;
    return glm::normalize(glm::slerp(a, bb, clamp01(t)));
}

Quat lookRotation(const Vec3& forward, const Vec3& up) {
    const float len = glm::length(forward);
    if (len < 1e-6f) return Quat(1, 0, 0, 0);
    const Vec3 f = forward / len;
    Vec3 r = glm::cross(up, f);
    // With up parallel to f the cross product vanishes, so another axis stands in: looking along
    // +Y with the default up gives r = (-1, 0, 0).
    if (glm::length(r) < 1e-6f) r = glm::cross(Vec3(0, 0, 1) == f ? kUp : kForward, f);
    r = glm::normalize(r);
    const Vec3 u = glm::cross(f, r);
    glm::mat3 m(r, u, f);
    return glm::normalize(glm::quat_cast(m));
}

} // namespace eng
