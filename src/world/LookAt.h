#pragma once
#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Ref.h"
#include "platform/core/TypeRegistry.h"

// Keeps its object turned towards the player's car, found once the race has one.
class LookAt : public eng::Component {
    ENG_TYPE(LookAt)
public:
    eng::Ref<eng::GameObject> player;
    bool isPlayerFind = false;
    void fixedUpdate() override;
};
