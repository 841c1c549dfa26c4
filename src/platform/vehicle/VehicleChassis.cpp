/*
 * Leans a car's body by turning this object's local rotation according to the acceleration of its
 * Rigidbody. The resting rotation is captured on the first enable, and each fixed step applies the
 * eased roll and pitch on top of it. Acceleration comes from the velocity change between steps, so
 * one step must pass before any lean appears.
 */
#include "platform/vehicle/VehicleChassis.h"

#include <algorithm>
#include <cmath>

#include "platform/core/GameObject.h"
#include "platform/core/Time.h"
#include "platform/physics/Rigidbody.h"

namespace eng {

Ref<VehicleChassis> VehicleChassis::instance;

void VehicleChassis::reflect(Fields<VehicleChassis>& f) {
    f.instance(&VehicleChassis::instance)
        .field("horizontalLeanLimit", &VehicleChassis::horizontalLeanLimit)
        .field("verticalLeanLimit", &VehicleChassis::verticalLeanLimit)
        .field("leanPerG", &VehicleChassis::leanPerG)
        .field("leanSmoothing", &VehicleChassis::leanSmoothing)
        .op("setHorizontalLeanLimit", &VehicleChassis::setHorizontalLeanLimit);
}
ENG_REGISTER_COMPONENT(VehicleChassis)

void VehicleChassis::onEnable() {
    instance = this;
    body_ = gameObject().getComponentInParent<Rigidbody>();
    if (!restTaken_) {
        rest_ = transform().localRotation();
        restTaken_ = true;
    }
    // Drops the old velocity, which would otherwise read as a huge jolt after a pause.
    haveLast_ = false;
}

void VehicleChassis::onDisable() {
    // Another chassis enabled later may own the instance by now; leave that one in place.
    if (instance.get() == this) instance.reset();
    if (restTaken_) transform().setLocalRotation(rest_);
    roll_ = pitch_ = 0.0f;
}

void VehicleChassis::fixedUpdate() {
    const float dt = Time::deltaTime();
    Rigidbody* body = body_.get();
    if (!body || !(dt > 0.0f)) return;
    const Vec3 v = body->velocity();
    if (!haveLast_) {
        lastVelocity_ = v;
        haveLast_ = true;
        return;
    }
    const Vec3 accel = body->transform().inverseTransformDirection((v - lastVelocity_) / dt);
    lastVelocity_ = v;
    constexpr float g = 9.81f;
    // The body rolls out of the turn and squats under throttle (nose up), dives under braking.
    const float hLimit = std::max(0.0f, horizontalLeanLimit), vLimit = std::max(0.0f, verticalLeanLimit);
    float targetRoll = std::clamp(accel.x / g * leanPerG, -hLimit, hLimit);
    float targetPitch = std::clamp(-accel.z / g * leanPerG, -vLimit, vLimit);
    // A NaN passes through clamp, and once added to roll_ it would never leave.
    if (!std::isfinite(targetRoll)) targetRoll = 0.0f;
    if (!std::isfinite(targetPitch)) targetPitch = 0.0f;
    // Exponential easing keeps the response alike at different step lengths: smoothing 5 with a
    // 0.02 s step closes about 9.5% of the gap.
    const float k = 1.0f - std::exp(-leanSmoothing * dt);
    roll_ += (targetRoll - roll_) * k;
    pitch_ += (targetPitch - pitch_) * k;
    transform().setLocalRotation(rest_ * quatFromEuler(Vec3(pitch_, 0.0f, roll_)));
}

} // namespace eng
