/*
 * Shows a display car while a sound and a fade are timed, then puts the player's car in its place
 * and hands over. start() also chooses the ambience from the saved mode before the coroutine
 * begins. A skip cancels the coroutine and goes straight to the player's car, leaving the
 * countdown to afterSkip().
 */
#include "camera/animCntrl8.h"

#include "audio/SoundManager.h"
#include "state/Prefs.h"

eng::Ref<animCntrl8> animCntrl8::instance;

void animCntrl8::reflect(eng::Fields<animCntrl8>& f) {
    commonFields(f);
    f.instance(&animCntrl8::instance).field("raceCar", &animCntrl8::raceCar).field("spreadIce", &animCntrl8::spreadIce);
}
ENG_REGISTER_COMPONENT(animCntrl8)

void animCntrl8::start() {
    if (!instance) instance = this;
    takeCamera();
    showDisplayCar(raceCar);
    // The winter levels of every mode sit at these indices; the ambience follows the index alone.
    const int level = state::Prefs::starterMode(state::Prefs::get(state::keys::ModeIs));
    // The four values lie five apart: level 12 starts the ambience, level 13 does not.
    if (level == 2 || level == 7 || level == 12 || level == 17) {
        if (audio::SoundManager* s = sound()) s->gamePlayAmbience("winter", true);
    }
    startRoutine(timeline());
}

eng::Routine animCntrl8::timeline() {
    co_await eng::seconds(9.0);
    if (audio::SoundManager* s = sound()) s->playBigceSound();
    co_await eng::seconds(2.0);
    fadeOut();
    // Gives the fade time to get under way, so the car and debris do not appear in plain view.
    co_await eng::seconds(0.5);
    activePlayerCar();
    setActive(spreadIce, true);
    co_await eng::seconds(0.5);
    handOver();
    stopAnimObj();
}

eng::Routine animCntrl8::afterSkip() {
    co_await eng::seconds(0.1);
    startCountDown();
    stopAnimObj();
}

void animCntrl8::skipStartAnim() {
    if (countdownStarted()) return;
    stopAllRoutines();
    fadeOutDirect();
    raceCameraOn();
    activePlayerCar();
    skipButton(false);
    controls(true);
    startRoutine(afterSkip());
}

void animCntrl8::stopAnimCamFtn() {
    raceCameraOn();
    okSureBtn();
    listener(false);
}
