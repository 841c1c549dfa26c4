#pragma once
#include "world/PropHolder.h"

// Keeps the red plane of the scene for its appearance triggers.
class redPlane : public PropHolder<redPlane> {
    ENG_TYPE(redPlane)
public:
    void activePlane(bool status) { show(status); }
};
