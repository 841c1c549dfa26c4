/*
 * Builds Bullet capsules from a radius, a full height and an axis. createShape() and volume() both
 * take their measures from dimensions(), so the mass weighting matches the shape that collides.
 * Setters store the raw value and call shapeChanged(); clamping happens when the value is used.
 */
#include "platform/physics/CapsuleCollider.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <btBulletCollisionCommon.h>

#include "platform/core/FieldChecks.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"

namespace eng {

void CapsuleCollider::reflect(Fields<CapsuleCollider>& f) {
    f.inherit<Collider>()
        .field("center", &CapsuleCollider::center_)
        .field("radius", &CapsuleCollider::radius_, checks::nonNegative)
        .field("height", &CapsuleCollider::height_, checks::nonNegative)
        .field("direction", &CapsuleCollider::direction_);
}
ENG_REGISTER_COMPONENT(CapsuleCollider)

void CapsuleCollider::setCenter(const Vec3& c) {
    center_ = c;
    shapeChanged();
}
void CapsuleCollider::setRadius(float r) {
    radius_ = r;
    shapeChanged();
}
void CapsuleCollider::setHeight(float h) {
    height_ = h;
    shapeChanged();
}
void CapsuleCollider::setDirection(int axis) {
    direction_ = axis;
    shapeChanged();
}

void CapsuleCollider::dimensions(const Vec3& scale, float& radius, float& straight) const {
    const int axis = std::clamp(direction_, 0, 2);
    const Vec3 s = glm::abs(scale);
    const float across = axis == 0 ? std::max(s.y, s.z) : axis == 1 ? std::max(s.x, s.z) : std::max(s.x, s.y);
    radius = std::max(std::abs(radius_) * across, 1e-4f);
    // A height shorter than the two caps leaves no straight part, so the capsule becomes a sphere.
    straight = std::max(std::abs(height_) * s[axis] - 2.0f * radius, 0.0f);
}

std::unique_ptr<btCollisionShape> CapsuleCollider::createShape(const Vec3& scale, bool) {
    if (direction_ < 0 || direction_ > 2)
        Log::warning(gameObject().path() + ": CapsuleCollider direction " + std::to_string(direction_) +
                     " is not 0, 1 or 2; using the nearest axis");
    float r = 0, straight = 0;
    dimensions(scale, r, straight);
    switch (std::clamp(direction_, 0, 2)) {
    case 0: return std::make_unique<btCapsuleShapeX>(r, straight);
    case 2: return std::make_unique<btCapsuleShapeZ>(r, straight);
    // Bullet's plain capsule runs along y, which is axis 1.
    default: return std::make_unique<btCapsuleShape>(r, straight);
    }
}

float CapsuleCollider::volume(const Vec3& scale) const {
    float r = 0, straight = 0;
    dimensions(scale, r, straight);
    const float pi = std::numbers::pi_v<float>;
    // A cylinder plus the two caps, which together make one full sphere.
    return pi * r * r * straight + 4.0f / 3.0f * pi * r * r * r;
}

} // namespace eng
