/*
 * Keeps a number inside a range whose limits may come in either order, normalising it on reading
 * too, so a later change of limits takes effect at once.
 */
#include "platform/ui/Slider.h"

#include <algorithm>
#include <cmath>

#include "platform/core/GameObject.h"

namespace eng {

void Slider::reflect(Fields<Slider>& f) {
    f.inherit<Selectable>()
        .field("minValue", &Slider::minValue)
        .field("maxValue", &Slider::maxValue)
        .field("wholeNumbers", &Slider::wholeNumbers)
        .field("value", &Slider::value_)
        .field("onValueChanged", &Slider::onValueChanged)
        .op("setValue", &Slider::setValue)
        .op("setValueWithoutNotify", &Slider::setValueWithoutNotify);
}
ENG_REGISTER_COMPONENT(Slider)

float Slider::normalise(float v) const {
    const float lo = std::min(minValue, maxValue);
    const float hi = std::max(minValue, maxValue);
    // NaN would pass through std::clamp unchanged, so it is replaced first.
    if (std::isnan(v)) v = lo;
    v = std::clamp(v, lo, hi);
    if (wholeNumbers) v = std::round(v);
    // Rounding can leave the range: with limits 0 and 2.5, 2.5 rounds to 3 and is brought back to
    // 2.5.
    return std::clamp(v, lo, hi);
}

float Slider::value() const { return normalise(value_); }

void Slider::setValue(float v) {
    v = normalise(v);
    const bool changed = v != value();
    value_ = v;
    if (changed) BoundCall::invokeAll(onValueChanged, value_, "slider " + gameObject().path());
}

void Slider::setValueWithoutNotify(float v) { value_ = normalise(v); }

float Slider::normalizedValue() const {
    if (minValue == maxValue) return 0.0f;
    // Reversed limits work as well: from 10 to 0, a value of 7.5 gives 0.25.
    return (value() - minValue) / (maxValue - minValue);
}

} // namespace eng
