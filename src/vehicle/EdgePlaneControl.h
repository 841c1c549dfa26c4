#pragma once
#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Ref.h"
#include "platform/core/TypeRegistry.h"

// Moves a plane prop steadily along its own forward axis (scenery beside the road).
class EdgePlaneControl : public eng::Component {
    ENG_TYPE(EdgePlaneControl)
public:
    bool propRunning = true;
    float speed = 40.0f; // units per second
    eng::Ref<eng::GameObject> plane;
    void update() override;
};
