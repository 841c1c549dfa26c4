#pragma once
#include "world/AppearanceTrigger.h"

// Shows the scene's yellow plane when the player's car passes, and takes it and itself away later.
class activeYellowPlane : public AppearanceTrigger {
    ENG_TYPE(activeYellowPlane)

protected:
    void show(bool status) override;
};
