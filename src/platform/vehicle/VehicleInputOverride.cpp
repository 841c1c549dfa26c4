/*
 * Keeps one process-wide set of optional driving inputs, filled in piece by piece through set()
 * and read back through held(). An absent value means "not overridden", which is different from a
 * held 0.
 */
#include "platform/vehicle/VehicleInputOverride.h"

#include <algorithm>

namespace eng {

namespace {

VehicleInputOverride::Held& state() {
    static VehicleInputOverride::Held held;
    return held;
}

// An empty value leaves the earlier one alone: set(1) and then set(nullopt, 0.5) holds throttle 1
// and brake 0.5. Releasing a field to empty therefore takes clear().
void merge(std::optional<float>& into, std::optional<float> value, float lo, float hi) {
    if (!value) return;
    // A NaN would poison the car's velocity; treat it as released.
    const float v = *value == *value ? *value : 0.0f;
    into = std::clamp(v, lo, hi);
}

} // namespace

void VehicleInputOverride::set(std::optional<float> throttle, std::optional<float> brake, std::optional<float> steer,
                               std::optional<float> nitro) {
    Held& h = state();
    merge(h.throttle, throttle, 0.0f, 1.0f);
    merge(h.brake, brake, 0.0f, 1.0f);
    merge(h.steer, steer, -1.0f, 1.0f);
    merge(h.nitro, nitro, 0.0f, 1.0f);
}

void VehicleInputOverride::clear() { state() = Held{}; }

bool VehicleInputOverride::active() {
    const Held& h = state();
    // Tests presence, not size, so a held 0 counts as active.
    return h.throttle || h.brake || h.steer || h.nitro;
}

const VehicleInputOverride::Held& VehicleInputOverride::held() { return state(); }

} // namespace eng
