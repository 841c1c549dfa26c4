#pragma once
#include "platform/core/Component.h"
#include "platform/core/TypeRegistry.h"

// A nitro refill point: fills the tank to 100 (with the pickup burst and sound) and goes; each
// point works once per race.
class NitroCheck : public eng::Component {
    ENG_TYPE(NitroCheck)
public:
    void onTriggerEnter(eng::Collider& other) override;
};
