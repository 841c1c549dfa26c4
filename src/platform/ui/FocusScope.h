#pragma once
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/TypeRegistry.h"
#include "platform/ui/BoundCall.h"

namespace eng {

class Selectable;

// Marks a screen or a panel for keyboard and controller use. While its object is active, the
// selectables under it can take the focus (see FocusNavigation); the topmost active scope (the one
// drawn last) holds the focus alone, so an open panel keeps the keys to itself. Back (Escape, the
// controller's B) runs the topmost scope's onBack: a screen names its way back, a panel its close.
// Screens without a scope get no focus at all (the race reads the arrows for driving).
class FocusScope : public Component {
    ENG_TYPE(FocusScope)
public:
    std::vector<BoundCall> onBack;
    // The selectable focused when the scope comes to the top; else the top-left one.
    Ref<GameObject> firstSelected;

    void update() override;

    // Where the focus was when another scope covered this one, so it comes back there.
    Ref<Selectable> lastFocused;
};

} // namespace eng
