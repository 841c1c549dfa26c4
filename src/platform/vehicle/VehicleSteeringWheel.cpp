/*
 * Keeps a clamped wheel angle that setAngle() writes, input() scales to a steering value, and
 * update() winds back to zero while the wheel is not held.
 */
#include "platform/vehicle/VehicleSteeringWheel.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Time.h"

namespace eng {

void VehicleSteeringWheel::reflect(Fields<VehicleSteeringWheel>& f) {
    f.inherit<Widget>()
        .field("maximumAngle", &VehicleSteeringWheel::maximumAngle)
        .field("returnSpeed", &VehicleSteeringWheel::returnSpeed)
        .op("setAngle", &VehicleSteeringWheel::setAngle);
}
ENG_REGISTER_COMPONENT(VehicleSteeringWheel)

void VehicleSteeringWheel::setAngle(float degrees) {
    // The floor of 1 keeps the clamp bounds in order when maximumAngle is zero or negative.
    const float m = std::max(1.0f, maximumAngle);
    angle_ = std::isfinite(degrees) ? std::clamp(degrees, -m, m) : 0.0f;
}

float VehicleSteeringWheel::input() const { return std::clamp(angle_ / std::max(1.0f, maximumAngle), -1.0f, 1.0f); }

void VehicleSteeringWheel::update() {
    if (held) return;
    const float step = returnSpeed * Time::unscaledDeltaTime();
    // Snapping within one step prevents overshoot: 12-degree steps take 30 to 18, 6, then 0.
    if (std::fabs(angle_) <= step)
        angle_ = 0.0f;
    else
        angle_ -= std::copysign(step, angle_);
}

void VehicleSteeringWheel::onDisable() {
    held = false;
    angle_ = 0.0f;
}

} // namespace eng
