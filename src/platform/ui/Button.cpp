/*
 * Runs a button's bound calls on a press and finds a button by what it is bound to. Both paths
 * skip buttons that are not usable, so a button returned by findBoundTo could be pressed at the
 * time of the search.
 */
#include "platform/ui/Button.h"

#include "platform/core/GameObject.h"
#include "platform/core/Scene.h"

namespace eng {

void Button::reflect(Fields<Button>& f) {
    f.inherit<Selectable>().field("onClick", &Button::onClick).op("press", &Button::press);
}
ENG_REGISTER_COMPONENT(Button)

bool Button::press() {
    if (!isUsable()) return false;
    BoundCall::invokeAll(onClick, nullptr, "button " + gameObject().path());
    return true;
}

Button* Button::findBoundTo(const Scene& scene, std::string_view binding) {
    // Splits at the last dot: "a.b.Next" gives type "a.b" and operation "Next". "Next", ".Next"
    // and "Next." are rejected because one half would be empty.
    const std::size_t dot = binding.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == binding.size()) return nullptr;
    const std::string_view type = binding.substr(0, dot);
    const std::string_view op = binding.substr(dot + 1);
    for (Button* b : scene.findObjectsOfType<Button>()) {
        if (!b->isUsable()) continue;
        for (const BoundCall& c : b->onClick)
            if (c.bindsTo(type, op)) return b;
    }
    return nullptr;
}

} // namespace eng
