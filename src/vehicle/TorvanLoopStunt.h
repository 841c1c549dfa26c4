#pragma once
#include "platform/core/Component.h"
#include "platform/core/TypeRegistry.h"

// A loop section: the package's steering assistance (which pulls the velocity onto the heading)
// is off while the car is inside, so it does not fight the loop.
class TorvanLoopStunt : public eng::Component {
    ENG_TYPE(TorvanLoopStunt)
public:
    void onTriggerEnter(eng::Collider& other) override;
    void onTriggerExit(eng::Collider& other) override;
};
