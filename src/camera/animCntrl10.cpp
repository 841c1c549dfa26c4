/*
 * Shows a display car first and swaps to the player's car behind a fade, switching on the start
 * props at the same moment. timeline() does this by waits; skipStartAnim() cancels it and makes
 * the same swap at once, leaving the countdown and tear-down to afterSkip().
 */
#include "camera/animCntrl10.h"

eng::Ref<animCntrl10> animCntrl10::instance;

void animCntrl10::reflect(eng::Fields<animCntrl10>& f) {
    commonFields(f);
    f.instance(&animCntrl10::instance).field("raceCar", &animCntrl10::raceCar).field("startPointProps", &animCntrl10::startPointProps);
}
ENG_REGISTER_COMPONENT(animCntrl10)

void animCntrl10::start() {
    if (!instance) instance = this;
    takeCamera();
    showDisplayCar(raceCar);
    introSound(6, true);
    startRoutine(timeline());
}

eng::Routine animCntrl10::timeline() {
    co_await eng::seconds(20.0);
    fadeOut();
    co_await eng::seconds(0.5);
    activePlayerCar();
    setActive(startPointProps, true);
    co_await eng::seconds(0.5);
    handOver();
    stopAnimObj();
    introSound(6, false);
}

eng::Routine animCntrl10::afterSkip() {
    co_await eng::seconds(0.1);
    startCountDown();
    stopAnimObj();
    listener(true);
}

void animCntrl10::skipStartAnim() {
    if (countdownStarted()) return;
    stopAllRoutines();
    fadeOutDirect();
    raceCameraOn();
    activePlayerCar();
    // Needed here as well, because the timeline just stopped may not have reached its own
    // activation of the props.
    setActive(startPointProps, true);
    controls(true);
    skipButton(false);
    introSound(6, false);
    listener(false);
    startRoutine(afterSkip());
}

void animCntrl10::stopAnimCamFtn() {
    raceCameraOn();
    okSureBtn();
    listener(false);
}
