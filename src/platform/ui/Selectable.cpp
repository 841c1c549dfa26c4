/*
 * Works out on each call whether the player can operate a widget and which tint it shows, from its
 * own flags and the canvas groups.
 */
#include "platform/ui/Selectable.h"

#include "platform/core/GameObject.h"
#include "platform/ui/CanvasGroup.h"

namespace eng {

void Selectable::reflect(Fields<Selectable>& f) {
    f.inherit<Widget>()
        .field("interactable", &Selectable::interactable)
        .field("normalColor", &Selectable::normalColor)
        .field("highlightedColor", &Selectable::highlightedColor)
        .field("pressedColor", &Selectable::pressedColor)
        .field("disabledColor", &Selectable::disabledColor);
}
ENG_REGISTER_COMPONENT(Selectable)

bool Selectable::isInteractable() const { return interactable && CanvasGroup::allowsInteraction(gameObject()); }

bool Selectable::isUsable() const { return isActiveAndEnabled() && isInteractable(); }

// The order sets precedence: disabled hides pressed, and pressed hides highlighted. An inactive
// object does not by itself give the disabled tint.
Color Selectable::currentColor() const {
    if (!isInteractable()) return disabledColor;
    if (pressed) return pressedColor;
    if (pointerInside) return highlightedColor;
    return normalColor;
}

} // namespace eng
