/*
 * Copies vectors, rotations and poses component by component between glm and Bullet.
 */
#pragma once
// Conversions between the engine's glm types and Bullet's own.
#include <LinearMath/btQuaternion.h>
#include <LinearMath/btTransform.h>
#include <LinearMath/btVector3.h>

#include "platform/core/Math.h"

namespace eng {

inline btVector3 toBt(const Vec3& v) { return {v.x, v.y, v.z}; }
inline btQuaternion toBt(const Quat& q) { return {q.x, q.y, q.z, q.w}; }
inline btTransform toBt(const Vec3& p, const Quat& q) { return btTransform(toBt(q), toBt(p)); }
inline Vec3 toVec3(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
// The Quat constructor takes w first, while Bullet's takes it last. Normalizing keeps rounding
// drift out of the engine's rotations.
inline Quat toQuat(const btQuaternion& q) { return glm::normalize(Quat(q.w(), q.x(), q.y(), q.z())); }

} // namespace eng
