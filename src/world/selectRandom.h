#pragma once
#include <vector>

#include "platform/anim/Animator.h"
#include "platform/anim/AnimatorController.h"
#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/TypeRegistry.h"

// Gives a balloon one of its motions at random when the scene starts, so neighbours drift apart.
class selectRandom : public eng::Component {
    ENG_TYPE(selectRandom)
public:
    eng::Ref<eng::Animator> balloonAnim;
    std::vector<eng::Ref<eng::AnimatorController>> balloonAnimClip;
    void start() override;
};
