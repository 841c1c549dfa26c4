#pragma once
#include "platform/core/TypeRegistry.h"
#include "platform/ui/Widget.h"

namespace eng {

// The on-screen steering wheel: the window turns it while the pointer drags it (`angle`,
// degrees, + clockwise, up to maximumAngle); released, it returns to the centre.
class VehicleSteeringWheel : public Widget {
    ENG_TYPE(VehicleSteeringWheel)
public:
    float maximumAngle = 270.0f;
    float returnSpeed = 600.0f; // degrees per second back to centre once released
    bool held = false;          // set by the window while dragging

    float angle() const { return angle_; }
    void setAngle(float degrees);
    // Steering value, -1..1.
    float input() const;

    void update() override;
    void onDisable() override;

private:
    float angle_ = 0.0f;
};

} // namespace eng
