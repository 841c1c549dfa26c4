/*
 * Builds a Bullet box from a local size and the scale passed in. The setters store their value and
 * call shapeChanged(), which marks the shape for rebuilding.
 */
#include "platform/physics/BoxCollider.h"

#include <algorithm>

#include <btBulletCollisionCommon.h>

#include "platform/core/FieldChecks.h"
#include "platform/physics/BulletMath.h"

namespace eng {

void BoxCollider::reflect(Fields<BoxCollider>& f) {
    f.inherit<Collider>().field("center", &BoxCollider::center_).field("size", &BoxCollider::size_, checks::nonNegativeVec3);
}
ENG_REGISTER_COMPONENT(BoxCollider)

void BoxCollider::setCenter(const Vec3& c) {
    center_ = c;
    shapeChanged();
}

void BoxCollider::setSize(const Vec3& s) {
    size_ = s;
    shapeChanged();
}

std::unique_ptr<btCollisionShape> BoxCollider::createShape(const Vec3& scale, bool) {
    // Bullet wants half sizes. The absolute value copes with mirrored scales, and the floor keeps
    // a flat box from having zero thickness.
    const Vec3 half = glm::max(glm::abs(size_ * scale) * 0.5f, Vec3(1e-4f));
    auto box = std::make_unique<btBoxShape>(toBt(half));
    // Bullet keeps the margin inside the box; thin boxes need a thinner one to stay boxes.
    const float smallest = std::min({half.x, half.y, half.z});
    // A smallest half size of 0.05 gives a margin of 0.01; from 0.2 upwards it stays 0.04.
    box->setMargin(std::min(0.04f, 0.2f * smallest));
    return box;
}

float BoxCollider::volume(const Vec3& scale) const {
    const Vec3 s = glm::abs(size_ * scale);
    return s.x * s.y * s.z;
}

} // namespace eng
