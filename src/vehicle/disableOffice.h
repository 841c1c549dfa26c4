#pragma once
#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Ref.h"
#include "platform/core/TypeRegistry.h"

// A one-shot trigger: once the player's car has passed, a building (`office`) and the trigger go.
class disableOffice : public eng::Component {
    ENG_TYPE(disableOffice)
public:
    eng::Ref<eng::GameObject> office;
    void onTriggerEnter(eng::Collider& other) override;
};
