#pragma once
#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/core/TypeRegistry.h"

namespace eng {

class Transform;

// A slow cinematic orbit around the car: the object rides on the car's position and turns about
// it, its `pivot` child sits behind and above and looks at the car, and the field of view it asks
// for (targetFOV) swings between a tele and a wide shot. A chase camera parents its rig to the
// pivot and takes targetFOV each frame.
class VehicleCinematicCamera : public Component {
    ENG_TYPE(VehicleCinematicCamera)
public:
    Ref<GameObject> pivot;  // the child the rig sits on; a child named "pivot" is made when empty
    Ref<GameObject> target; // the watched car; empty: the player's car
    float distance = 9.0f;  // m behind the car on the orbit
    float height = 2.5f;    // m above it
    float orbitSpeed = 12.0f; // degrees per second about the car
    float minFOV = 30.0f;
    float maxFOV = 55.0f;
    float fovPeriod = 8.0f; // seconds for one tele-wide-tele swing
    float targetFOV = 30.0f; // the field of view a camera on the pivot should use

    // The car watched now: `target`, else the player's car; null when there is none.
    Transform* currentTarget() const;

    void awake() override;
    void update() override;

private:
    float yaw_ = 0.0f;
    float phase_ = 0.0f;
};

} // namespace eng
