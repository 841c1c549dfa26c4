#pragma once
#include "platform/core/GameObject.h"
#include "platform/core/Ref.h"
#include "world/AppearanceTrigger.h"

// Shows its own plane when the player's car passes, and takes it and itself away later.
class activePlane : public AppearanceTrigger {
    ENG_TYPE(activePlane)
public:
    eng::Ref<eng::GameObject> airplane;
    void start() override;

protected:
    void show(bool status) override;
};
