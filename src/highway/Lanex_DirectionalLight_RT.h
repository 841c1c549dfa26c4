#pragma once
#include "platform/core/Component.h"
#include "platform/core/TypeRegistry.h"

// Marks a scenery's sun among the highway objects; no fields and no behaviour.
class Lanex_DirectionalLight_RT : public eng::Component {
    ENG_TYPE(Lanex_DirectionalLight_RT)
};
