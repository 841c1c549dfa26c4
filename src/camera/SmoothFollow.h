#pragma once
#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Ref.h"
#include "platform/core/TypeRegistry.h"

// An intro camera that follows a target from behind and above, easing after it, and always looks
// at it. With `lookOnly` it stays where it stands and only turns to the target.
class SmoothFollow : public eng::Component {
    ENG_TYPE(SmoothFollow)
public:
    eng::Ref<eng::GameObject> target;
    float distance = 9.0f;       // m behind the target
    float height = 3.5f;         // m above it
    float damping = 3.0f;        // 1/s
    float lookHeight = 0.8f;     // m above the target's origin it looks at
    bool lookOnly = false;
    bool followPlayer = false;   // without a target: the player's car

    void lateUpdate() override;
};
