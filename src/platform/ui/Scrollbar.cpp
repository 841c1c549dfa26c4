/*
 * Keeps a handle position and size within 0..1, limiting them on reading as well as on writing, so
 * a raw number in the fields still reads as valid. Both value setters share normalise, and
 * setValue also runs the bound calls on a real change.
 */
#include "platform/ui/Scrollbar.h"

#include <cmath>

#include "platform/core/GameObject.h"

namespace eng {

namespace {
// NaN fails the first comparison and becomes 0.
float unit(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }
} // namespace

void Scrollbar::reflect(Fields<Scrollbar>& f) {
    f.inherit<Selectable>()
        .field("value", &Scrollbar::value_)
        .field("size", &Scrollbar::size_)
        .field("direction", &Scrollbar::direction)
        .field("numberOfSteps", &Scrollbar::numberOfSteps)
        .field("onValueChanged", &Scrollbar::onValueChanged)
        .op("setValue", &Scrollbar::setValue)
        .op("setValueWithoutNotify", &Scrollbar::setValueWithoutNotify);
}
ENG_REGISTER_COMPONENT(Scrollbar)

float Scrollbar::normalise(float v) const {
    v = unit(v);
    if (numberOfSteps > 1) {
        const float steps = static_cast<float>(numberOfSteps - 1);
        // Five positions have four gaps: 0.6 gives 2.4, rounds to 2 and becomes 0.5.
        v = std::round(v * steps) / steps;
    }
    return v;
}

float Scrollbar::value() const { return normalise(value_); }

void Scrollbar::setValue(float v) {
    v = normalise(v);
    const bool changed = v != value();
    value_ = v;
    if (changed) BoundCall::invokeAll(onValueChanged, value_, "scroll bar " + gameObject().path());
}

void Scrollbar::setValueWithoutNotify(float v) { value_ = normalise(v); }

float Scrollbar::size() const { return unit(size_); }
void Scrollbar::setSize(float s) { size_ = unit(s); }

} // namespace eng
