/*
 * Goes from a display car to the player's car through a fade, timed by one coroutine. The skip
 * path does not re-enter that coroutine: it cancels it, does the swap, camera and control steps at
 * once, then lets afterSkip() start the countdown 0.1 s later.
 */
#include "camera/animCntrl3.h"

#include "audio/SoundManager.h"

eng::Ref<animCntrl3> animCntrl3::instance;

void animCntrl3::reflect(eng::Fields<animCntrl3>& f) {
    commonFields(f);
    f.instance(&animCntrl3::instance).field("raceCar", &animCntrl3::raceCar);
}
ENG_REGISTER_COMPONENT(animCntrl3)

void animCntrl3::start() {
    if (!instance) instance = this;
    takeCamera();
    showDisplayCar(raceCar);
    introSound(2, true);
    startRoutine(timeline());
}

eng::Routine animCntrl3::timeline() {
    co_await eng::seconds(6.0);
    if (audio::SoundManager* s = sound()) s->playPlankSound();
    co_await eng::seconds(2.5);
    fadeOut();
    co_await eng::seconds(0.5);
    activePlayerCar();
    co_await eng::seconds(0.5);
    handOver();
    stopAnimObj();
    introSound(2, false);
}

eng::Routine animCntrl3::afterSkip() {
    co_await eng::seconds(0.1);
    startCountDown();
    stopAnimObj();
}

void animCntrl3::skipStartAnim() {
    if (countdownStarted()) return;
    // Stopping first keeps the timeline from calling handOver() later, on top of the skip's own
    // steps.
    stopAllRoutines();
    fadeOutDirect();
    raceCameraOn();
    activePlayerCar();
    skipButton(false);
    controls(true);
    introSound(2, false);
    startRoutine(afterSkip());
}

void animCntrl3::stopAnimCamFtn() {
    raceCameraOn();
    okSureBtn();
    listener(false);
}
