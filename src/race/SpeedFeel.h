#pragma once
#include "platform/core/Component.h"
#include "platform/core/TypeRegistry.h"

// The sense of speed: past `fromKmh` (the speed the player reads) streaks rush past the edges of
// the picture and the view trembles a little, both growing to full at `fullKmh`. It sets the
// global shader values "_SpeedLines" (0..1) and "_SpeedShake" (metres of tremble), which the
// window's renderer draws; headless they are only numbers.
class SpeedFeel : public eng::Component {
    ENG_TYPE(SpeedFeel)
public:
    float fromKmh = 150.0f;
    float fullKmh = 330.0f;
    float maxShake = 0.035f;
    float amount = 0.0f; // 0..1, this frame

    void update() override;
    void onDisable() override;

    // 0 below `from`, 1 from `full` on, smooth between.
    static float amountAt(float kmh, float from, float full);
};
