#include "platform/ui/Dropdown.h"

#include "platform/core/GameObject.h"

namespace eng {

void Dropdown::reflect(Fields<Dropdown>& f) {
    f.inherit<Selectable>()
        .field("options", &Dropdown::options)
        .field("value", &Dropdown::value_)
        .field("onValueChanged", &Dropdown::onValueChanged)
        .op("setValue", &Dropdown::setValue)
        .op("setValueWithoutNotify", &Dropdown::setValueWithoutNotify);
}
ENG_REGISTER_COMPONENT(Dropdown)

int Dropdown::clampValue(int v) const {
    if (v < 0) return 0;
    // Without options there is nothing to clamp to: keep what was assigned.
    if (!options.empty() && v >= static_cast<int>(options.size())) return static_cast<int>(options.size()) - 1;
    return v;
}

void Dropdown::setValue(int v) {
    // Compare after clamping: an out-of-range assignment that lands on the held value is no change.
    v = clampValue(v);
    if (v == value()) return;
    value_ = v;
    BoundCall::invokeAll(onValueChanged, value_, "drop-down " + gameObject().path());
}

void Dropdown::setValueWithoutNotify(int v) { value_ = clampValue(v); }

std::string Dropdown::captionText() const {
    const int v = value();
    if (v >= static_cast<int>(options.size())) return {};
    return options[static_cast<std::size_t>(v)];
}

} // namespace eng
