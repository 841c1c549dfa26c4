#pragma once
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/matrix_transform.hpp>

namespace eng {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;
using Color = glm::vec4;

// Rotations are given in degrees as (x, y, z) Euler angles applied z, then x, then y — the
// order level designers think in (roll, pitch, yaw).
Quat quatFromEuler(const Vec3& degrees);
Vec3 eulerFromQuat(const Quat& q);

inline const Vec3 kForward{0, 0, 1};
inline const Vec3 kUp{0, 1, 0};
inline const Vec3 kRight{1, 0, 0};

float moveTowards(float current, float target, float maxDelta);
Vec3 moveTowards(const Vec3& current, const Vec3& target, float maxDelta);
float lerpClamped(float a, float b, float t);
float inverseLerp(float a, float b, float v);
float deltaAngle(float current, float target);
float clamp01(float v);
float smoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime,
                 float maxSpeed = 1e30f);
Vec3 smoothDamp(const Vec3& current, const Vec3& target, Vec3& velocity, float smoothTime,
                float deltaTime, float maxSpeed = 1e30f);
// Spherical interpolation that never takes the long way round.
Quat slerpShortest(const Quat& a, const Quat& b, float t);
Quat lookRotation(const Vec3& forward, const Vec3& up = kUp);

} // namespace eng
