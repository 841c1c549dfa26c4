#pragma once
#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/core/TypeRegistry.h"
#include "platform/physics/Rigidbody.h"

// Turns a rigid body steadily through the physics (so what rests on it is carried along):
// `velocity` in degrees per second about each axis, scaled by 0.7.
class RigidbodyRotator : public eng::Component {
    ENG_TYPE(RigidbodyRotator)
public:
    eng::Ref<eng::Rigidbody> rb;
    eng::Vec3 velocity{0, 0, 0};
    eng::Quat dr{1, 0, 0, 0}; // the last step's increment
    void fixedUpdate() override;
};
