#pragma once
#include "platform/core/Component.h"
#include "platform/core/TypeRegistry.h"

// On the plane of intro 7: its animation's events reach the intro through these.
class H_animCam7 : public eng::Component {
    ENG_TYPE(H_animCam7)
public:
    void placePlayerInPlane();
    void allowPlayerReverse();
};
