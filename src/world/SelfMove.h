#pragma once
#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Ref.h"
#include "platform/core/TypeRegistry.h"

// Slides an object along its own axes while `isMoving`: `zSpeed` in units per second, `xSpeed`
// and `ySpeed` in units per frame.
class SelfMove : public eng::Component {
    ENG_TYPE(SelfMove)
public:
    bool isMoving = false;
    eng::Ref<eng::GameObject> obj;
    float xSpeed = 0.0f, ySpeed = 0.0f, zSpeed = 0.0f;
    void update() override;
};
