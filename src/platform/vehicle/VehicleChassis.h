#pragma once
#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/core/TypeRegistry.h"

namespace eng {

class Rigidbody;

// The visible body of a car leaning with its accelerations: rolls out of turns and pitches under
// throttle and brakes, within the lean limits. Sits on a child object of the car (holding the
// body meshes, no colliders) and turns that object's local rotation only; the physics body is
// untouched.
class VehicleChassis : public Component {
    ENG_TYPE(VehicleChassis)
public:
    // The chassis of the car enabled last (the car just activated); empty when it is disabled.
    static Ref<VehicleChassis> instance;

    float horizontalLeanLimit = 4.0f; // degrees of roll
    float verticalLeanLimit = 3.0f;   // degrees of pitch
    float leanPerG = 6.0f;            // degrees per g of acceleration, before the limits
    float leanSmoothing = 6.0f;       // 1/s

    void setHorizontalLeanLimit(float degrees) { horizontalLeanLimit = degrees; }
    float roll() const { return roll_; }
    float pitch() const { return pitch_; }

    void onEnable() override;
    void onDisable() override;
    void fixedUpdate() override;

private:
    Ref<Rigidbody> body_;
    Vec3 lastVelocity_{0.0f};
    bool haveLast_ = false;
    Quat rest_{1.0f, 0.0f, 0.0f, 0.0f};
    bool restTaken_ = false;
    float roll_ = 0.0f, pitch_ = 0.0f;
};

} // namespace eng
