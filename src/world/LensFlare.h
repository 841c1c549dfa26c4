#pragma once
#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/TypeRegistry.h"

// A sun flare sprite: after everything has moved it stands `distance` metres from the camera
// that draws, in the direction of its sky's sun, and faces that camera.
class LensFlare : public eng::Component {
    ENG_TYPE(LensFlare)
public:
    eng::Vec3 sunDirection{0.0f, 0.3f, 1.0f}; // towards the sun, world space
    float distance = 120.0f;

    void lateUpdate() override;
};
