#pragma once
#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/Routine.h"
#include "platform/core/TypeRegistry.h"
#include "platform/ui/Text.h"

// A toast message: shows the placement service's current toast text on its first frame and
// removes its object 2 s of game time later (held while the game is paused).
class selfDestroy : public eng::Component {
    ENG_TYPE(selfDestroy)
public:
    eng::Ref<eng::Text> tostText;

    void start() override;
    eng::Routine destroyHere();
};
