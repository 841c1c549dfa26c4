#pragma once
#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/TypeRegistry.h"
#include "platform/ui/Toggle.h"

// The settings panel's switch for the ghosts of best runs, kept in the store with the other game
// settings ("ghostsOnOff": 1 shows them, 0 hides them).
class GhostSetting : public eng::Component {
    ENG_TYPE(GhostSetting)
public:
    eng::Ref<eng::Toggle> toggle;

    // Shows the stored switch each time the settings open.
    void onEnable() override;
    // The toggle's change event.
    void changed(bool on);
};
