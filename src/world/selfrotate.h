#pragma once
#include "platform/core/Component.h"
#include "platform/core/TypeRegistry.h"

// Turns its object by `value` degrees every physics step about one of its own axes: the first
// whose flag is set, tested x, then y, then z.
class selfrotate : public eng::Component {
    ENG_TYPE(selfrotate)
public:
    bool xRot = false, yRot = false, zRot = false;
    float value = 0.0f;
    void fixedUpdate() override;
};
