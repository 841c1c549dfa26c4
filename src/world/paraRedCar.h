#pragma once
#include "world/PropHolder.h"

// Keeps the red parachuting car of the scene for its appearance triggers.
class paraRedCar : public PropHolder<paraRedCar> {
    ENG_TYPE(paraRedCar)
public:
    void activeCar(bool status) { show(status); }
};
