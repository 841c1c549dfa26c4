#pragma once
#include "platform/core/Component.h"
#include "platform/core/TypeRegistry.h"

namespace eng {

// Per-car chase camera framing: a car carrying one tells the chase camera how far behind and
// how high above it to sit.
class VehicleCameraConfig : public Component {
    ENG_TYPE(VehicleCameraConfig)
public:
    float distance = 6.0f;
    float height = 2.0f;
};

} // namespace eng
