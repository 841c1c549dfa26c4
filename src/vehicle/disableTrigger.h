#pragma once
#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Ref.h"
#include "platform/core/TypeRegistry.h"

// A one-shot trigger: once the player's car has passed, a track piece (`trackObj`) and the trigger go.
class disableTrigger : public eng::Component {
    ENG_TYPE(disableTrigger)
public:
    eng::Ref<eng::GameObject> trackObj;
    void onTriggerEnter(eng::Collider& other) override;
};
