/*
 * Keeps the shared list of enabled lights, which all() hands out by reference, and limits each
 * light's shadow setting by the global quality.
 */
#include "platform/render/Light.h"

#include <algorithm>

#include "platform/render/QualitySettings.h"

namespace eng {

namespace {
std::vector<Light*>& registry() {
    static std::vector<Light*> r;
    return r;
}
} // namespace

void Light::reflect(Fields<Light>& f) {
    f.field("type", &Light::lightType)
        .field("color", &Light::color)
        .field("intensity", &Light::intensity)
        .field("shadows", &Light::shadows)
        .field("shadowStrength", &Light::shadowStrength)
        .field("range", &Light::range)
        .field("spotAngle", &Light::spotAngle);
}
ENG_REGISTER_COMPONENT(Light)

const std::vector<Light*>& Light::all() { return registry(); }

void Light::onEnable() { registry().push_back(this); }

// Keeps the order of the remaining lights. Disabling a light inside a loop over all() invalidates
// that loop's iterators.
void Light::onDisable() {
    auto& r = registry();
    r.erase(std::remove(r.begin(), r.end(), this), r.end());
}

// Quality can lower a light's setting but not raise it: under HardOnly, Soft becomes Hard while
// None stays None.
LightShadows Light::effectiveShadows() const {
    switch (QualitySettings::shadows()) {
    case ShadowQuality::Disable: return LightShadows::None;
    case ShadowQuality::HardOnly: return shadows == LightShadows::None ? LightShadows::None : LightShadows::Hard;
    case ShadowQuality::All: break;
    }
    return shadows;
}

} // namespace eng
