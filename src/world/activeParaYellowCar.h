#pragma once
#include "world/AppearanceTrigger.h"

// Shows the scene's yellow parachuting car when the player's car passes, and takes it and itself away later.
class activeParaYellowCar : public AppearanceTrigger {
    ENG_TYPE(activeParaYellowCar)

protected:
    void show(bool status) override;
};
