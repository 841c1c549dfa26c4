#pragma once
#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Ref.h"
#include "platform/core/TypeRegistry.h"

// Switches on what lies ahead (`nextTrack`) when the player's car passes, and itself off: the
// scenery ahead costs nothing until the car comes near.
class activeNextTrack : public eng::Component {
    ENG_TYPE(activeNextTrack)
public:
    eng::Ref<eng::GameObject> nextTrack;
    void start() override;
    void onTriggerEnter(eng::Collider& other) override;
};
