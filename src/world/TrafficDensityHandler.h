#pragma once
#include "platform/core/Component.h"
#include "platform/core/TypeRegistry.h"

// A traffic density preset: switched on, it stores the density the highway's traffic pool reads
// when it starts ("traffic" = 2.0).
class TrafficDensityHandler : public eng::Component {
    ENG_TYPE(TrafficDensityHandler)
public:
    static constexpr float kDensity = 2.0f;
    int Percentage = 30;
    void onEnable() override;
};
