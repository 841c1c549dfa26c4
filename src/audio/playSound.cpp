/*
 * Plays one object's sound under the sound switch. playObjSound() tests the switch once per call,
 * while fixedUpdate() polls it and uses checkSound to act only when it changes.
 */
#include "audio/playSound.h"

#include "audio/SoundSwitches.h"
#include "platform/core/GameObject.h"

namespace audio {

void playSound::reflect(eng::Fields<playSound>& f) {
    f.field("myAudioSource", &playSound::myAudioSource)
        .field("playOnStart", &playSound::playOnStart)
        .field("checkSound", &playSound::checkSound)
        .op("playObjSound", &playSound::playObjSound);
}
ENG_REGISTER_COMPONENT(playSound)

void playSound::awake() {
    if (!myAudioSource) myAudioSource = gameObject().getComponent<eng::AudioSource>();
}

void playSound::start() {
    if (playOnStart) playObjSound();
    // Cleared so that the first physics step with the switch off stops the source, whatever
    // started it.
    checkSound = false;
}

void playSound::playObjSound() {
    if (!soundOn()) return;
    if (eng::AudioSource* src = myAudioSource.get()) src->play();
}

void playSound::fixedUpdate() {
    eng::AudioSource* src = myAudioSource.get();
    if (!soundOn()) {
        // Stops once per off period, not on every step.
        if (!checkSound) {
            if (src) src->stop();
            checkSound = true;
        }
    } else if (checkSound) {
        if (src) src->play();
        checkSound = false;
    }
}

} // namespace audio
