#pragma once
#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/Routine.h"
#include "platform/core/TypeRegistry.h"
#include "platform/ui/Scrollbar.h"

// Scrolls a level list so that the last chosen level of the stored mode is in view, each time
// the list is shown (a moment later, once the list has been laid out).
class setUnlockOnFront : public eng::Component {
    ENG_TYPE(setUnlockOnFront)
public:
    // Seconds of real time before the scroll bar moves.
    static constexpr double kDelay = 0.1;

    eng::Ref<eng::Scrollbar> myScrollbar;
    int tempLvlNo = 0;      // 1-based number of the last chosen level
    float sliderValue = 0;  // where the scroll bar goes

    void onEnable() override;

private:
    eng::Routine scrollLater(float value);
};
