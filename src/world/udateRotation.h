#pragma once
#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Ref.h"
#include "platform/core/TypeRegistry.h"

// Copies a wheel's steering: its own local rotation follows that of the parent of `tire`.
class udateRotation : public eng::Component {
    ENG_TYPE(udateRotation)
public:
    eng::Ref<eng::GameObject> tire;
    void update() override;
};
