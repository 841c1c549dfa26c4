/*
 * Animates three stat bars towards stored targets. showSpecsCar() only copies a car's values into
 * the temp targets; fixedUpdate() then moves each fill a limited step closer on every physics
 * step. Calling it again in mid-movement just redirects the bars from where they are.
 */
#include "race/carStatBars.h"

#include <algorithm>
#include <string>

#include "platform/core/Log.h"
#include "platform/core/Time.h"

eng::Ref<carSpecs> carSpecs::instance;

void carSpecsValues::reflect(eng::Fields<carSpecsValues>& f) {
    f.field("carAccValue", &carSpecsValues::carAccValue)
        .field("carHandValue", &carSpecsValues::carHandValue)
        .field("carTopSpeedValue", &carSpecsValues::carTopSpeedValue);
}

void carSpecs::reflect(eng::Fields<carSpecs>& f) {
    f.instance(&carSpecs::instance)
        .field("accBar", &carSpecs::accBar)
        .field("handBar", &carSpecs::handBar)
        .field("speedBar", &carSpecs::speedBar)
        .field("myCarSpecs", &carSpecs::myCarSpecs)
        .field("tempAccValue", &carSpecs::tempAccValue)
        .field("tempHandValue", &carSpecs::tempHandValue)
        .field("tempTopSpeedValue", &carSpecs::tempTopSpeedValue)
        .op("showSpecsCar", &carSpecs::showSpecsCar);
}
ENG_REGISTER_COMPONENT(carSpecs)

namespace {
// Clamping the difference works in both directions and lands exactly on the target instead of
// swinging around it. With a maxStep of 0.04, a bar at 0.50 aiming for 0.90 goes to 0.54, and one
// at 0.89 goes straight to 0.90.
void moveFill(const eng::Ref<eng::Image>& bar, float target, float maxStep) {
    if (!bar) return;
    const float now = bar->fillAmount();
    bar->setFillAmount(now + std::clamp(target - now, -maxStep, maxStep));
}
} // namespace

void carSpecs::start() {
    if (!instance) instance = this;
}

void carSpecs::fixedUpdate() {
    const float step = kFillPerSecond * eng::Time::fixedDeltaTime();
    moveFill(accBar, tempAccValue, step);
    moveFill(handBar, tempHandValue, step);
    moveFill(speedBar, tempTopSpeedValue, step);
}

void carSpecs::showSpecsCar(int car) {
    if (car < 0 || car >= static_cast<int>(myCarSpecs.size())) {
        eng::Log::error("carSpecs on \"" + gameObject().path() + "\": no stat values for car " +
                        std::to_string(car) + " (myCarSpecs holds " + std::to_string(myCarSpecs.size()) + ")");
        return;
    }
    // The values are copied, so a later change to myCarSpecs reaches the bars only through another
    // call.
    const carSpecsValues& v = myCarSpecs[static_cast<std::size_t>(car)];
    tempAccValue = v.carAccValue;
    tempHandValue = v.carHandValue;
    tempTopSpeedValue = v.carTopSpeedValue;
}
