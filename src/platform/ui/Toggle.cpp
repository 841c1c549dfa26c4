/*
 * Flips or sets an on/off state; press refuses while the toggle is not usable, but setIsOn does
 * not check.
 */
#include "platform/ui/Toggle.h"

#include "platform/core/GameObject.h"

namespace eng {

void Toggle::reflect(Fields<Toggle>& f) {
    f.inherit<Selectable>()
        .field("isOn", &Toggle::isOn_)
        .field("onValueChanged", &Toggle::onValueChanged)
        .op("setIsOn", &Toggle::setIsOn)
        .op("press", &Toggle::press);
}
ENG_REGISTER_COMPONENT(Toggle)

void Toggle::setIsOn(bool on) {
    if (on == isOn_) return;
    // Stored before the calls run, so a handler that sets the same state again returns at once.
    isOn_ = on;
    BoundCall::invokeAll(onValueChanged, isOn_, "toggle " + gameObject().path());
}

bool Toggle::press() {
    if (!isUsable()) return false;
    setIsOn(!isOn_);
    return true;
}

} // namespace eng
