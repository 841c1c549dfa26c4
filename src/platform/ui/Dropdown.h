#pragma once
#include <string>
#include <vector>

#include "platform/ui/BoundCall.h"
#include "platform/ui/Selectable.h"

namespace eng {

// A pick among a list of options by index. Assigning a value runs onValueChanged (with the new
// index as the event value) only when the value differs from the one the drop-down held.
class Dropdown : public Selectable {
    ENG_TYPE(Dropdown)
public:
    std::vector<std::string> options;
    std::vector<BoundCall> onValueChanged;

    int value() const { return clampValue(value_); }
    // Clamped to the option range when there are options (never below 0).
    void setValue(int value);
    void setValueWithoutNotify(int value);
    // The text of the chosen option, "" when there is none.
    std::string captionText() const;

private:
    int clampValue(int v) const;
    int value_ = 0;
};

} // namespace eng
