#pragma once
#include "platform/core/Math.h"
#include "platform/ui/Widget.h"

namespace eng {

// A widget the player can operate (button, drop-down, scroll bar, slider, toggle). The window sets
// the pointer state; the colours tell the renderer how to tint it.
class Selectable : public Widget {
    ENG_TYPE(Selectable)
public:
    bool interactable = true;
    Color normalColor{1.0f, 1.0f, 1.0f, 1.0f};
    Color highlightedColor{0.96f, 0.96f, 0.96f, 1.0f};
    Color pressedColor{0.78f, 0.78f, 0.78f, 1.0f};
    Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};

    // Set by the window from the pointer; not scene data.
    bool pointerInside = false;
    bool pressed = false;

    // Its own flag and every canvas group above it allow interaction.
    bool isInteractable() const;
    // Interactable, and its object active and the component enabled: the player can use it now.
    bool isUsable() const;
    // The tint for the current state.
    Color currentColor() const;
};

} // namespace eng
