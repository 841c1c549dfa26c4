#pragma once
#include "platform/anim/Animator.h"
#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Ref.h"
#include "platform/core/Routine.h"
#include "platform/core/TypeRegistry.h"

// A one-shot scenery animation: the first time the player's car enters the trigger, the
// animator of `animObj` is switched on and, unless told otherwise, the object is put away 5 s of
// game time later. Its clip may raise playIceHitSound.
class activeAnimator : public eng::Component {
    ENG_TYPE(activeAnimator)
public:
    static constexpr double kDeactivateSeconds = 5.0;

    eng::Ref<eng::GameObject> animObj;
    bool shouldDeactive = true;
    eng::Ref<eng::Animator> myAnimator; // taken from animObj on the first frame
    bool once = false;

    void start() override;
    void onTriggerEnter(eng::Collider& other) override;

    // Animation event.
    void playIceHitSound();

    eng::Routine deactivateLater();
};
