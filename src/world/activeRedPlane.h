#pragma once
#include "world/AppearanceTrigger.h"

// Shows the scene's red plane when the player's car passes, and takes it and itself away later.
class activeRedPlane : public AppearanceTrigger {
    ENG_TYPE(activeRedPlane)

protected:
    void show(bool status) override;
};
