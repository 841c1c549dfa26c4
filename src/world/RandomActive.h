#pragma once
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Ref.h"
#include "platform/core/TypeRegistry.h"

// A random look: each time it is switched on, hides all of `objects` and shows the first or the
// second, at even odds (the others are only ever hidden).
class RandomActive : public eng::Component {
    ENG_TYPE(RandomActive)
public:
    std::vector<eng::Ref<eng::GameObject>> objects;
    void onEnable() override;
};
