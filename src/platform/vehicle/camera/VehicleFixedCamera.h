#pragma once
#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/core/TypeRegistry.h"

namespace eng {

class Transform;

// A roadside camera post: while a camera rig sits on it (canTrackNow), it stands still and turns
// to watch the car; once the car is farther than maxDistance it jumps to a new spot ahead of the
// car, beside the road. A chase camera parents its rig to this object's transform.
class VehicleFixedCamera : public Component {
    ENG_TYPE(VehicleFixedCamera)
public:
    bool canTrackNow = false;  // a rig uses this post: follow the car
    float maxDistance = 50.0f; // m; beyond this the post moves ahead
    float distanceAhead = 30.0f; // m ahead of the car, along its travel
    float sideDistance = 8.0f;   // m beside its path, to a random side
    float minHeight = 1.5f;
    float maxHeight = 5.0f;
    Ref<GameObject> target; // the watched car; empty: the player's car

    // The car watched now: `target`, else the player's car; null when there is none.
    Transform* currentTarget() const;
    // Moves the post to a new spot ahead of the car and turns it towards the car.
    void ChangePosition();

    void update() override;
};

} // namespace eng
