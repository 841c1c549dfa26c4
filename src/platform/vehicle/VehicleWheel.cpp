#include "platform/vehicle/VehicleWheel.h"

#include <cmath>

#include "platform/core/GameObject.h"
#include "platform/core/Time.h"
#include "platform/anim/ParticleSystem.h"
#include "platform/vehicle/VehicleController.h"

namespace eng {

void VehicleWheel::reflect(Fields<VehicleWheel>& f) {
    f.field("radius", &VehicleWheel::radius)
        .field("suspensionDistance", &VehicleWheel::suspensionDistance)
        .field("spring", &VehicleWheel::spring)
        .field("damper", &VehicleWheel::damper)
        .field("canPower", &VehicleWheel::canPower)
        .field("canSteer", &VehicleWheel::canSteer)
        .field("canBrake", &VehicleWheel::canBrake)
        .field("steeringSign", &VehicleWheel::steeringSign)
        .field("grip", &VehicleWheel::grip)
        .field("sidewaysStiffness", &VehicleWheel::sidewaysStiffness)
        .field("isRotating", &VehicleWheel::isRotating)
        .field("wheelModel", &VehicleWheel::wheelModel)
        .field("skidParticles", &VehicleWheel::skidParticles)
        .field("skidMarksEnabled", &VehicleWheel::skidMarksEnabled);
}
ENG_REGISTER_COMPONENT(VehicleWheel)

namespace {
// Sliding faster than this (m/s) at the contact counts as a skid.
constexpr float kSlideSpeed = 2.5f;
} // namespace

bool VehicleWheel::isSliding() const {
    return grounded_ && (std::fabs(hit_.sidewaysSlip) > kSlideSpeed || std::fabs(hit_.forwardSlip) > kSlideSpeed);
}

VehicleController* VehicleWheel::vehicle() const {
    if (vehicle_) return vehicle_.get();
    return gameObject().getComponentInParent<VehicleController>();
}

void VehicleWheel::lateUpdate() {
    GameObject* model = wheelModel.get();
    if (!model) return;
    const float dt = Time::deltaTime();
    if (isRotating) {
        spin_ = std::fmod(spin_ + rpm_ * 6.0f * dt, 360.0f);
    }
    // The tyre hangs from the suspension top: at the contact when grounded, fully extended in the
    // air. The wheel object's own frame carries the car's scale, so local units are unscaled.
    const float drop = grounded_ ? hit_.distance / std::max(scale_, 1e-4f) - radius : suspensionDistance;
    Transform& t = model->transform();
    t.setLocalPosition(Vec3(0.0f, -drop, 0.0f));
    t.setLocalRotation(quatFromEuler(Vec3(spin_, steerAngle_, 0.0f)));
}

} // namespace eng
