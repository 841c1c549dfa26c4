#pragma once
#include "world/PropHolder.h"

// Keeps the yellow parachuting car of the scene for its appearance triggers.
class paraYellowCar : public PropHolder<paraYellowCar> {
    ENG_TYPE(paraYellowCar)
public:
    void activeCar(bool status) { show(status); }
};
