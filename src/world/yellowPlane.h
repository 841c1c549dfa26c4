#pragma once
#include "world/PropHolder.h"

// Keeps the yellow plane of the scene for its appearance triggers.
class yellowPlane : public PropHolder<yellowPlane> {
    ENG_TYPE(yellowPlane)
public:
    void activePlane(bool status) { show(status); }
};
