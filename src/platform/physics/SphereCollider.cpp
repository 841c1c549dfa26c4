/*
 * Turns a centre and a radius into a Bullet sphere; the shape and the volume both take their size
 * from scaledRadius, so they agree under any scale.
 */
#include "platform/physics/SphereCollider.h"
#include "platform/core/FieldChecks.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <btBulletCollisionCommon.h>

namespace eng {

void SphereCollider::reflect(Fields<SphereCollider>& f) {
    f.inherit<Collider>().field("center", &SphereCollider::center_).field("radius", &SphereCollider::radius_, checks::nonNegative);
}
ENG_REGISTER_COMPONENT(SphereCollider)

void SphereCollider::setCenter(const Vec3& c) {
    center_ = c;
    shapeChanged();
}

void SphereCollider::setRadius(float r) {
    radius_ = r;
    shapeChanged();
}

// Absolute values let mirrored scales and negative radii work, and the 1e-4 floor keeps a zero
// radius or scale from giving an empty sphere. Radius 0.5 under scale (1, -3, 2) gives 1.5.
float SphereCollider::scaledRadius(const Vec3& scale) const {
    const Vec3 s = glm::abs(scale);
    return std::max(std::abs(radius_) * std::max({s.x, s.y, s.z}), 1e-4f);
}

std::unique_ptr<btCollisionShape> SphereCollider::createShape(const Vec3& scale, bool) {
    return std::make_unique<btSphereShape>(scaledRadius(scale));
}

float SphereCollider::volume(const Vec3& scale) const {
    const float r = scaledRadius(scale);
    return 4.0f / 3.0f * std::numbers::pi_v<float> * r * r * r;
}

} // namespace eng
