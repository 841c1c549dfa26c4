#pragma once
#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/core/TypeRegistry.h"

namespace eng {

class Collider;
class GameObject;
class ParticleSystem;
class Rigidbody;
class VehicleController;

// One wheel of a car: a suspension ray cast down from the wheel object's position (the top of
// the suspension) along the car's down axis, a spring and damper, and tyre grip. The car's
// VehicleController drives it; the wheel object must sit under the car's root but outside any
// leaning chassis part. `wheelModel` (optional) is the visible tyre: it is moved to the wheel
// centre, turned by the steering and spun by the wheel's rolling.
class VehicleWheel : public Component {
    ENG_TYPE(VehicleWheel)
public:
    struct GroundHit {
        Vec3 point{0.0f};
        Vec3 normal{0.0f, 1.0f, 0.0f};
        float distance = 0.0f;       // from the suspension top to the contact
        Collider* collider = nullptr; // valid for the step it was found in
        float forwardSlip = 0.0f;    // m/s of longitudinal slide at the contact
        float sidewaysSlip = 0.0f;   // m/s of sideways slide at the contact
    };

    // Geometry and suspension (metres, N/m, N s/m), at the car's unscaled size.
    float radius = 0.35f;
    float suspensionDistance = 0.25f; // travel from full extension to full compression
    float spring = 23000.0f;
    float damper = 2100.0f;
    // What the wheel does.
    bool canPower = false;
    bool canSteer = false;
    bool canBrake = true;
    float steeringSign = 1.0f;  // -1 for wheels that steer the other way (rear steering)
    // Tyre grip: friction coefficient, and the share of the car's sideways slide a sub-step
    // removes when all four wheels hold it together (the tyre's cornering stiffness).
    float grip = 1.35f;
    float sidewaysStiffness = 0.85f;
    // Visual only: the tyre spins with the rolling while set.
    bool isRotating = true;
    Ref<GameObject> wheelModel;
    // Skids: the emitter switched on while the wheel slides; marks are laid only while enabled.
    Ref<ParticleSystem> skidParticles;
    bool skidMarksEnabled = true;

    // State of the last sub-step.
    bool isGrounded() const { return grounded_; }
    const GroundHit& groundHit() const { return hit_; }
    float compression() const { return compression_; } // 0 fully extended .. 1 fully compressed
    float rpm() const { return rpm_; }
    float steerAngle() const { return steerAngle_; }     // degrees, + to the right
    // The wheel-slide test used for skids: sliding sideways or spinning/locking.
    bool isSliding() const;
    // True while the last step laid a skid mark (sliding, on the ground, marks enabled).
    bool isLayingSkidMark() const { return layingSkid_; }
    // Drops the mark of the current step; step extensions call it from wheelStep to keep a
    // sliding wheel from marking the road.
    void cancelSkidMark() { layingSkid_ = false; }

    VehicleController* vehicle() const;
    void lateUpdate() override;

private:
    friend class VehicleController;
    // Where the suspension top is in the car root's frame (scaled), refreshed every step.
    Vec3 mount_{0.0f};
    float scale_ = 1.0f;
    bool grounded_ = false;
    GroundHit hit_;
    float compression_ = 0.0f;
    float rpm_ = 0.0f;
    float spin_ = 0.0f; // degrees of visual roll
    float steerAngle_ = 0.0f;
    bool layingSkid_ = false;
    Ref<VehicleController> vehicle_;
};

} // namespace eng
