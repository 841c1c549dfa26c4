#pragma once
#include "world/AppearanceTrigger.h"

// Shows the scene's red parachuting car when the player's car passes, and takes it and itself away later.
class activeParaRedCar : public AppearanceTrigger {
    ENG_TYPE(activeParaRedCar)

protected:
    void show(bool status) override;
};
