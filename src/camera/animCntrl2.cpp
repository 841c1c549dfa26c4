/*
 * Waits, plays a sound and starts the countdown, with timeline() chaining into ending() for the
 * last part. A skip cancels whichever is waiting and runs ending() with zero, so the hand-over is
 * written once.
 */
#include "camera/animCntrl2.h"

eng::Ref<animCntrl2> animCntrl2::instance;

void animCntrl2::reflect(eng::Fields<animCntrl2>& f) {
    commonFields(f);
    f.instance(&animCntrl2::instance);
}
ENG_REGISTER_COMPONENT(animCntrl2)

void animCntrl2::start() {
    if (!instance) instance = this;
    takeCamera();
    activePlayerCar();
    startRoutine(timeline());
}

eng::Routine animCntrl2::timeline() {
    co_await eng::seconds(2.0);
    introSound(1, true);
    startRoutine(ending(2.0));
}

eng::Routine animCntrl2::ending(double wait) {
    co_await eng::seconds(wait);
    skipButton(false);
    startCountDown();
    // A skip in the first two seconds gets here before the sound was started; the stop is sent all
    // the same.
    introSound(1, false);
    co_await eng::seconds(0.1);
    controls(true);
    stopAnimObj();
}

void animCntrl2::skipStartAnim() {
    if (countdownStarted()) return;
    stopAllRoutines();
    fadeIn();
    startRoutine(ending(0.0));
}

void animCntrl2::stopAnimCamFtn() {
    raceCameraOn();
    okSureBtn();
    listener(false);
}
