#pragma once
#include "world/AppearanceTrigger.h"

// Shows the scene's airbus (its holder's object, set directly) when the player's car passes, and takes it and itself away later.
class activePlaneAirbus : public AppearanceTrigger {
    ENG_TYPE(activePlaneAirbus)

protected:
    void show(bool status) override;
};
