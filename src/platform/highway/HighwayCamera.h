#pragma once
#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/TypeRegistry.h"

namespace eng {

class Camera;

// The highway chase camera (on the camera's object): behind and above the player's car, looking
// down the road ahead, with `topViewFov` as its field of view (the nitro widens it).
class HighwayCamera : public Component {
    ENG_TYPE(HighwayCamera)
public:
    static Ref<HighwayCamera> instance; // the last one woken

    float topViewFov = 50.0f; // degrees
    float distance = 8.5f;    // m behind the car
    float height = 3.6f;      // m above it
    float lookAhead = 14.0f;  // m ahead of the car the camera looks at
    float follow = 8.0f;      // 1/s: how fast the camera catches up sideways
    Ref<Camera> cam;          // this object's camera when empty

    void awake() override;
    void lateUpdate() override;

private:
    float x_ = 0.0f;
    bool placed_ = false;
};

} // namespace eng
