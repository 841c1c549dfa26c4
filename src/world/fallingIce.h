#pragma once
#include "platform/core/Component.h"
#include "platform/core/TypeRegistry.h"

// The falling ice's sound, called by an event of its animation when it hits.
class fallingIce : public eng::Component {
    ENG_TYPE(fallingIce)
public:
    void playSound();
};
