#include "camera/animCntrl5.h"

eng::Ref<animCntrl5> animCntrl5::instance;

void animCntrl5::reflect(eng::Fields<animCntrl5>& f) {
    planeFields(f);
    f.instance(&animCntrl5::instance);
}
ENG_REGISTER_COMPONENT(animCntrl5)

void animCntrl5::start() {
    if (!instance) instance = this;
    takeCar(4);
}

void animCntrl5::AllowComingBack() { startRoutine(comingBack()); }

eng::Routine animCntrl5::comingBack() {
    co_await eng::seconds(0.2);
    backing(true);
    co_await eng::seconds(5.0);
    stopPlane();
    startLookAt = true;
    restoreTopSpeed();
    backing(false);
    co_await eng::seconds(8.0);
    letGo();
    startCountDown();
    introSound(4, false);
}

void animCntrl5::skipStartAnim() {
    if (countdownStarted()) return;
    stopAllRoutines();
    fadeIn();
    backing(false);
    letGo();
    startLookAt = false;
    stopPlane();
    setActive(animCam, false);
    raceCameraOn();
    // The held top speed goes with the intro, whenever it is skipped.
    restoreTopSpeed();
    restoreCar();
    stopAnimObj();
    skipButton(false);
    wings(false);
    startCountDown();
    listener(false);
}

void animCntrl5::stopAnimCamFtn() {
    stopAnimObj();
    skipButton(false);
    okSureBtn();
    // Run to its end the intro leaves its own camera on the car: the race is shown by the race
    // camera, as after a skip.
    raceCameraOn();
}
