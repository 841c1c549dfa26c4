/*
 * Turns a held on-screen button into a smoothed value from 0 to 1, ramped in update() by the
 * answer held() gives.
 */
#include "platform/vehicle/VehicleButtonInput.h"

#include <algorithm>

#include "platform/core/GameObject.h"
#include "platform/core/Time.h"
#include "platform/ui/Selectable.h"

namespace eng {

void VehicleButtonInput::reflect(Fields<VehicleButtonInput>& f) {
    f.field("pressing", &VehicleButtonInput::pressing)
        .field("sensitivity", &VehicleButtonInput::sensitivity)
        .field("gravity", &VehicleButtonInput::gravity)
        .op("setPressing", &VehicleButtonInput::setPressing);
}
ENG_REGISTER_COMPONENT(VehicleButtonInput)

bool VehicleButtonInput::held() const {
    // The flag wins outright, so bound calls work even without a button widget on the object.
    if (pressing) return true;
    const auto* s = gameObject().getComponent(selectable_);
    return s && s->pressed && s->isUsable();
}

void VehicleButtonInput::update() {
    // Real time: the controls answer the finger the same way in slow motion.
    const float dt = Time::unscaledDeltaTime();
    // At a sensitivity of 5, a full press takes 0.2 s; the min and max stop overshoot on long
    // frames.
    if (held())
        input_ = std::min(1.0f, input_ + sensitivity * dt);
    else
        input_ = std::max(0.0f, input_ - gravity * dt);
}

void VehicleButtonInput::onDisable() {
    pressing = false;
    input_ = 0.0f;
}

} // namespace eng
