#pragma once
#include <vector>

#include "platform/ui/BoundCall.h"
#include "platform/ui/Selectable.h"

namespace eng {

// An on/off switch. A press flips it; a change runs onValueChanged with the new state.
class Toggle : public Selectable {
    ENG_TYPE(Toggle)
public:
    std::vector<BoundCall> onValueChanged;

    bool isOn() const { return isOn_; }
    void setIsOn(bool on);
    void setIsOnWithoutNotify(bool on) { isOn_ = on; }
    // Flips the state when usable; false otherwise.
    bool press();

private:
    bool isOn_ = true;
};

} // namespace eng
