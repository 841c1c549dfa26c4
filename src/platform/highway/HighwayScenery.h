#pragma once
#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/TypeRegistry.h"

namespace eng {

// A scenery's air (on its root): the ambient light and the fog it brings when it is switched on.
class HighwayScenery : public Component {
    ENG_TYPE(HighwayScenery)
public:
    Color ambientLight{0.5f, 0.5f, 0.55f, 1.0f};
    Color fogColor{0.7f, 0.8f, 0.9f, 1.0f};
    float fogStart = 120.0f;
    float fogEnd = 520.0f;
    void onEnable() override;
};

} // namespace eng
