#pragma once
#include <vector>

#include "platform/ui/BoundCall.h"
#include "platform/ui/Selectable.h"

namespace eng {

// A scroll bar: a handle position 0..1 along the bar, and the handle's size as a part of it.
class Scrollbar : public Selectable {
    ENG_TYPE(Scrollbar)
public:
    enum class Direction { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

    Direction direction = Direction::LeftToRight;
    // 0: continuous; otherwise the value snaps to this many evenly spaced positions.
    int numberOfSteps = 0;
    std::vector<BoundCall> onValueChanged;

    float value() const;              // 0..1
    // Clamped to 0..1 (and snapped to the steps); onValueChanged runs with the new value when
    // it changed.
    void setValue(float value);
    void setValueWithoutNotify(float value);
    float size() const;               // 0..1
    void setSize(float size);

private:
    float normalise(float v) const;
    float value_ = 0.0f;
    float size_ = 0.2f;
};

} // namespace eng
