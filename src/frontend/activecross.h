#pragma once
#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Ref.h"
#include "platform/core/Routine.h"
#include "platform/core/TypeRegistry.h"

// On a pop-up: its close button appears only some seconds of game time after the pop-up opens
// (the remote setting "popup_cross_time"), and goes again when the pop-up closes.
class activecross : public eng::Component {
    ENG_TYPE(activecross)
public:
    eng::Ref<eng::GameObject> crossBtn;

    void onEnable() override;
    void onDisable() override;

private:
    eng::Routine showLater(double seconds);
    eng::RoutineId wait_{};
    bool waiting_ = false;
};
