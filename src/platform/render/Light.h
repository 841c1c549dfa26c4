#pragma once
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/TypeRegistry.h"
#include "platform/render/NamedEnum.h"

namespace eng {

enum class LightType { Directional, Point, Spot };
ENG_NAMED_ENUM(LightType, {LightType::Directional, "directional"}, {LightType::Point, "point"}, {LightType::Spot, "spot"})

enum class LightShadows { None, Hard, Soft };
ENG_NAMED_ENUM(LightShadows, {LightShadows::None, "none"}, {LightShadows::Hard, "hard"}, {LightShadows::Soft, "soft"})

// A light at its object's transform; directional and spot lights shine along its forward (+z).
class Light : public Component {
    ENG_TYPE(Light)
public:
    LightType lightType = LightType::Directional; // data name "type"
    Color color{1, 1, 1, 1};
    float intensity = 1.0f;
    LightShadows shadows = LightShadows::None;
    float shadowStrength = 1.0f;
    float range = 10.0f;     // point and spot
    float spotAngle = 30.0f; // full cone angle, degrees

    // Enabled lights on active objects, in the order they were switched on.
    static const std::vector<Light*>& all();
    // Shadows as drawn under the current quality settings.
    LightShadows effectiveShadows() const;

    void onEnable() override;
    void onDisable() override;
};

} // namespace eng
