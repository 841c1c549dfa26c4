#pragma once
#include <string>

#include "platform/core/Component.h"
#include "platform/core/TypeRegistry.h"

namespace eng {

// A number label that counts towards its value instead of jumping (on the object of a Text):
// the shown number closes on `value` within about `seconds` of real time and is written with
// `decimals` decimals between `prefix` and `suffix`. Animate() (a message) counts up from 0 to
// the number the label shows now, keeping its text around the number, and ends on that text.
class HighwayCountingText : public Component {
    ENG_TYPE(HighwayCountingText)
public:
    double value = 0.0;
    int decimals = 0;
    std::string prefix, suffix;
    float seconds = 0.6f;

    void setValue(double v) { value = v; }
    double shown() const { return shown_; }
    bool counting() const { return shown_ != value; }
    void Animate();

    void update() override;

private:
    void write();
    double shown_ = 0.0;
    double rate_ = 0.0; // per second, set when the value moves
    double lastTarget_ = 0.0;
    std::string final_; // the exact text to end on after Animate
};

} // namespace eng
