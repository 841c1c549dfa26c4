/*
 * Runs a timed start sequence as two chained coroutines: timeline() does the fades, and ending()
 * starts the countdown and gives back control. A skip stops whichever is waiting and enters the
 * same ending() with no wait, so both paths share one tear-down.
 */
#include "camera/animCntrl1.h"

#include "audio/SoundManager.h"

eng::Ref<animCntrl1> animCntrl1::instance;

void animCntrl1::reflect(eng::Fields<animCntrl1>& f) {
    commonFields(f);
    f.instance(&animCntrl1::instance).field("startAnimCam", &animCntrl1::startAnimCam).op("activeControls", &animCntrl1::activeControls);
}
ENG_REGISTER_COMPONENT(animCntrl1)

void animCntrl1::start() {
    if (!instance) instance = this;
    takeCamera();
    activePlayerCar();
    introSound(0, true);
    startRoutine(timeline());
}

eng::Routine animCntrl1::timeline() {
    co_await eng::seconds(5.0);
    fadeOut();
    co_await eng::seconds(1.5);
    fadeIn();
    startRoutine(ending(5.0));
}

eng::Routine animCntrl1::ending(double wait) {
    co_await eng::seconds(wait);
    skipButton(false);
    startCountDown();
    introSound(0, false);
    co_await eng::seconds(0.1);
    controls(true);
    stopAnimObj();
}

void animCntrl1::skipStartAnim() {
    // ending() still waits 0.1 s after startCountDown(); a skip accepted there would cancel it and
    // start the countdown a second time.
    if (countdownStarted()) return;
    stopAllRoutines();
    startRoutine(ending(0.0));
}

void animCntrl1::stopAnimCamFtn() {
    raceCameraOn();
    okSureBtn();
    listener(false);
}

void animCntrl1::activeControls() {
    if (audio::SoundManager* s = sound()) s->buttonClick();
}
