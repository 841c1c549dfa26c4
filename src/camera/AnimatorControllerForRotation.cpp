/*
 * Finds the tagged vehicle's animation player and sound source, and plays the roll clip on
 * request. The lookup runs in start() and again from RotatingRikshaw() while the player is
 * missing, so a request made before the vehicle exists does nothing and a later one can still
 * succeed.
 */
#include "camera/AnimatorControllerForRotation.h"

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Scene.h"

eng::Ref<AnimatorControllerForRotation> AnimatorControllerForRotation::_instance;

void AnimatorControllerForRotation::reflect(eng::Fields<AnimatorControllerForRotation>& f) {
    f.instance(&AnimatorControllerForRotation::_instance)
        .field("animator", &AnimatorControllerForRotation::animator)
        .field("audioSource", &AnimatorControllerForRotation::audioSource)
        .op("RotatingRikshaw", &AnimatorControllerForRotation::RotatingRikshaw);
}
ENG_REGISTER_COMPONENT(AnimatorControllerForRotation)

AnimatorControllerForRotation* AnimatorControllerForRotation::Instance() {
    // With no engine current there is no scene to search, and the result stays null.
    if (!_instance && eng::Engine::hasCurrent())
        _instance = eng::scene().findObjectOfType<AnimatorControllerForRotation>();
    return _instance.get();
}

void AnimatorControllerForRotation::start() { findRotating(); }

void AnimatorControllerForRotation::findRotating() {
    if (animator && audioSource) return;
    eng::GameObject* rotating = eng::scene().findWithTag(kRotatingTag);
    if (!rotating) return;
    // Each reference is filled only when empty, so one set beforehand is kept.
    if (!animator) animator = rotating->getComponent<eng::Animation>();
    if (!audioSource) audioSource = rotating->getComponent<eng::AudioSource>();
}

void AnimatorControllerForRotation::RotatingRikshaw() {
    // The rotating vehicle may have been spawned after this controller's first frame.
    if (!animator) findRotating();
    if (animator) animator->play(kRollClip);
}
