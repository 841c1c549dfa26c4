#pragma once
#include "platform/physics/Collider.h"

namespace eng {

// A sphere of `radius` around `center` (object space); the largest axis of the object's scale
// scales the radius.
class SphereCollider : public Collider {
    ENG_TYPE(SphereCollider)
public:
    const Vec3& center() const { return center_; }
    void setCenter(const Vec3& c);
    float radius() const { return radius_; }
    void setRadius(float r);

    std::unique_ptr<btCollisionShape> createShape(const Vec3& scale, bool convex) override;
    Vec3 shapeCenter() const override { return center_; }
    float volume(const Vec3& scale) const override;

private:
    float scaledRadius(const Vec3& scale) const;
    Vec3 center_{0.0f};
    float radius_ = 0.5f;
};

} // namespace eng
