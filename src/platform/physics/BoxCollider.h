#pragma once
#include "platform/physics/Collider.h"

namespace eng {

// A box of `size` around `center`, both in the object's local space.
class BoxCollider : public Collider {
    ENG_TYPE(BoxCollider)
public:
    const Vec3& center() const { return center_; }
    void setCenter(const Vec3& c);
    const Vec3& size() const { return size_; }
    void setSize(const Vec3& s);

    std::unique_ptr<btCollisionShape> createShape(const Vec3& scale, bool convex) override;
    Vec3 shapeCenter() const override { return center_; }
    float volume(const Vec3& scale) const override;

private:
    Vec3 center_{0.0f};
    Vec3 size_{1.0f};
};

} // namespace eng
