#pragma once
#include "platform/core/Component.h"
#include "platform/core/TypeRegistry.h"

namespace eng {

// A point on a car that a camera may sit on: the hood view or a wheel view. The camera parents
// itself to the mount's object.
class VehicleCameraMount : public Component {
    ENG_TYPE(VehicleCameraMount)
public:
    enum class Kind { Hood = 0, Wheel = 1 };
    Kind kind = Kind::Hood;
    float fieldOfView = 60.0f;

    // The hood view asks for a steady mount while it is used; mounts are rigid here, so this
    // only records the request.
    void fixShake() { steady_ = true; }
    bool steady() const { return steady_; }

private:
    bool steady_ = false;
};

} // namespace eng
