#pragma once
#include "platform/core/Component.h"
#include "platform/core/TypeRegistry.h"

// Sits on the rotating vehicle so that the end of its roll clip can hand the wheels back: the
// rotate button stops the wheels' rolling spin for the roll, and the clip's ConditionFalse event
// turns it on again.
class animationEventCaller : public eng::Component {
    ENG_TYPE(animationEventCaller)
public:
    // Animation event: every car wheel of the scene spins with its rolling again.
    void ConditionFalse();
};
