/*
 * An object tagged "Player" entering the trigger sets off three things in one call: a cross-fade
 * to the active clip, a routine that fades back later, and a sound picked by name.
 */
#include "camera/animPlay.h"

#include "audio/SoundManager.h"
#include "platform/core/GameObject.h"
#include "platform/physics/Collider.h"

void animPlay::reflect(eng::Fields<animPlay>& f) {
    f.field("animalAnim1", &animPlay::animalAnim1)
        .field("activeAnim1", &animPlay::activeAnim1)
        .field("idleAnim1", &animPlay::idleAnim1)
        .field("animalSound1", &animPlay::animalSound1);
}
ENG_REGISTER_COMPONENT(animPlay)

void animPlay::onTriggerEnter(eng::Collider& other) {
    if (!other.gameObject().compareTag("Player")) return;
    if (animalAnim1) animalAnim1->crossFade(activeAnim1, kFadeSeconds);
    // Only the routine waits; the sound is requested in this same call.
    startRoutine(backToIdle());
    playSound();
}

eng::Routine animPlay::backToIdle() {
    co_await eng::seconds(kActiveSeconds);
    // Tested again because the animation may have gone away during the wait.
    if (animalAnim1) animalAnim1->crossFade(idleAnim1, kFadeSeconds);
}

void animPlay::playSound() const {
    audio::SoundManager* sm = audio::SoundManager::instance.get();
    if (!sm) return;
    if (animalSound1 == "Lion") sm->playLionSound();
    else if (animalSound1 == "Elephant") sm->playEleSound();
    else if (animalSound1 == "Rhino") sm->playRhinoSound();
}
