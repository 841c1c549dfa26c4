#pragma once
#include <string_view>
#include <vector>

#include "platform/ui/BoundCall.h"
#include "platform/ui/Selectable.h"

namespace eng {

class Scene;

// A push button: a press runs its bound calls in order.
class Button : public Selectable {
    ENG_TYPE(Button)
public:
    std::vector<BoundCall> onClick;

    // Runs onClick when the button is usable (active, enabled, interactable); false otherwise.
    bool press();

    // The first usable button in the scene with an onClick call bound to "Type.operation"
    // (what the headless driver's press command looks for), or null.
    static Button* findBoundTo(const Scene& scene, std::string_view typeDotOperation);
};

} // namespace eng
