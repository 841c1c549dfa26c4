#pragma once
#include "world/PropHolder.h"

// Keeps an airbus of the scene for its appearance triggers.
class airBusPlane : public PropHolder<airBusPlane> {
    ENG_TYPE(airBusPlane)
public:
    void activePlane(bool status) { show(status); }
};
