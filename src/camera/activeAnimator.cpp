/*
 * Lets a trigger contact by an object tagged Player enable a cached animator, then leaves the
 * delayed hiding to a coroutine, so nothing here runs per frame.
 */
#include "camera/activeAnimator.h"

#include "audio/SoundManager.h"
#include "platform/physics/Collider.h"

void activeAnimator::reflect(eng::Fields<activeAnimator>& f) {
    f.field("animObj", &activeAnimator::animObj)
        .field("shouldDeactive", &activeAnimator::shouldDeactive)
        .field("myAnimator", &activeAnimator::myAnimator)
        .field("once", &activeAnimator::once)
        .op("playIceHitSound", &activeAnimator::playIceHitSound);
}
ENG_REGISTER_COMPONENT(activeAnimator)

void activeAnimator::start() {
    if (animObj) myAnimator = animObj->getComponent<eng::Animator>();
}

void activeAnimator::onTriggerEnter(eng::Collider& other) {
    // The latch is set below even when no animator was found, so a contact that played nothing
    // still uses up the one shot.
    if (once || !other.gameObject().compareTag("Player")) return;
    if (myAnimator) myAnimator->setEnabled(true);
    once = true;
    if (shouldDeactive) startRoutine(deactivateLater());
}

eng::Routine activeAnimator::deactivateLater() {
    co_await eng::seconds(kDeactivateSeconds);
    if (animObj) animObj->setActive(false);
}

void activeAnimator::playIceHitSound() {
    if (audio::SoundManager* sm = audio::SoundManager::instance.get()) sm->playIceBlockSound();
}
