#pragma once
#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Ref.h"
#include "platform/core/TypeRegistry.h"
#include "world/PropWarmUp.h"

// A scene's one keeper of a prop that appearance triggers show and hide (the red plane, the
// parachuting car, ...): the triggers of a level reach it through the holder's `instance`, so
// several triggers share one prop. `Self` is the holder class, which names the field in data.
template <class Self>
class PropHolder : public eng::Component {
public:
    inline static eng::Ref<Self> instance; // the first holder started, kept while it lives

    eng::Ref<eng::GameObject> held;

    void start() override {
        if (!instance) instance = static_cast<Self*>(this);
        if (held) warmUpProp(*held);
    }
    void show(bool status) {
        if (held) held->setActive(status);
    }
};
