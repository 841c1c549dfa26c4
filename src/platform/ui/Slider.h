#pragma once
#include <vector>

#include "platform/ui/BoundCall.h"
#include "platform/ui/Selectable.h"

namespace eng {

// A value between minValue and maxValue picked by dragging a handle.
class Slider : public Selectable {
    ENG_TYPE(Slider)
public:
    float minValue = 0.0f;
    float maxValue = 1.0f;
    bool wholeNumbers = false;
    std::vector<BoundCall> onValueChanged;

    float value() const;
    // Clamped to the range (rounded when wholeNumbers); onValueChanged runs with the new value
    // when it changed.
    void setValue(float value);
    void setValueWithoutNotify(float value);
    // The value as a part of the range, 0..1.
    float normalizedValue() const;

private:
    float normalise(float v) const;
    float value_ = 0.0f;
};

} // namespace eng
