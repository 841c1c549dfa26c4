#pragma once
#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Ref.h"
#include "platform/core/TypeRegistry.h"

// An automatic orbit round a target (showcase cameras). The yaw grows by a fixed amount every
// frame, fixed from the frame time seen when the component was created, so the orbit's speed
// follows the frame rate.
class CameraMove : public eng::Component {
    ENG_TYPE(CameraMove)
public:
    eng::Ref<eng::GameObject> target;
    float distance = 1.5f;
    int cameraSpeed = 5; // lerp factor towards the orbit point (clamped to 1)
    int yMinLimit = 10;
    int yMaxLimit = 80;
    bool canDrag = false; // the orbit runs only while set
    float xOffset = 0.0f, yOffset = 0.0f, zOffset = 0.0f;

    // Runtime.
    float x = 0.0f;             // yaw, degrees
    float y = 0.0f;             // pitch, degrees
    float tempValueSign = 0.0f; // frame time at creation x 5; the yaw step is twice this

    void awake() override;
    void start() override;
    void update() override;

    // Pitch folded once into -360..360, then clamped to the limits.
    static float clampAngle(float angle, float min, float max);
};
