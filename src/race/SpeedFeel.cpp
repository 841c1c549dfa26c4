/*
 * Turns the car's speed into one strength from 0 to 1 each frame and publishes it, plain and
 * scaled by maxShake, as global shader values.
 */
#include "race/SpeedFeel.h"

#include <algorithm>

#include "platform/render/Shader.h"
#include "race/PlayerCar.h"

void SpeedFeel::reflect(eng::Fields<SpeedFeel>& f) {
    f.field("fromKmh", &SpeedFeel::fromKmh).field("fullKmh", &SpeedFeel::fullKmh).field("maxShake", &SpeedFeel::maxShake)
        .field("amount", &SpeedFeel::amount);
}
ENG_REGISTER_COMPONENT(SpeedFeel)

float SpeedFeel::amountAt(float kmh, float from, float full) {
    // Also covers full equal to from, where the division below would fail. With 150 and 330, 195
    // km/h gives t = 0.25 and a strength of about 0.16; 240 gives 0.5.
    if (!(full > from)) return kmh >= from ? 1.0f : 0.0f;
    const float t = std::clamp((kmh - from) / (full - from), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

void SpeedFeel::update() {
    float kmh = 0.0f;
    if (const eng::VehicleController* vc = racePlayerCar()) kmh = std::fabs(vc->speed) * 2.0f; // as the read-out shows it
    amount = amountAt(kmh, fromKmh, fullKmh);
    eng::Shader::setGlobalFloat("_SpeedLines", amount);
    eng::Shader::setGlobalFloat("_SpeedShake", amount * maxShake);
}

// No update() follows while disabled, so without this reset the shaders would keep the last
// strength.
void SpeedFeel::onDisable() {
    amount = 0.0f;
    eng::Shader::setGlobalFloat("_SpeedLines", 0.0f);
    eng::Shader::setGlobalFloat("_SpeedShake", 0.0f);
}
