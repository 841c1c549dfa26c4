#pragma once
#include "platform/physics/Collider.h"

namespace eng {

// A capsule around `center` along the local axis `direction` (0 = x, 1 = y, 2 = z); `height`
// is the full length including both caps.
class CapsuleCollider : public Collider {
    ENG_TYPE(CapsuleCollider)
public:
    const Vec3& center() const { return center_; }
    void setCenter(const Vec3& c);
    float radius() const { return radius_; }
    void setRadius(float r);
    float height() const { return height_; }
    void setHeight(float h);
    int direction() const { return direction_; }
    void setDirection(int axis);

    std::unique_ptr<btCollisionShape> createShape(const Vec3& scale, bool convex) override;
    Vec3 shapeCenter() const override { return center_; }
    float volume(const Vec3& scale) const override;

private:
    // Radius and length of the straight part at the given scale.
    void dimensions(const Vec3& scale, float& radius, float& straight) const;
    Vec3 center_{0.0f};
    float radius_ = 0.5f;
    float height_ = 2.0f;
    int direction_ = 1;
};

} // namespace eng
