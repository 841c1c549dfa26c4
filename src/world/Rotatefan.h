#pragma once
#include "platform/core/Component.h"
#include "platform/core/TypeRegistry.h"

// Spins its object about its own z axis by `speed` degrees every frame (fan blades, rotors).
class Rotatefan : public eng::Component {
    ENG_TYPE(Rotatefan)
public:
    float speed = 5.0f;
    void update() override;
};
