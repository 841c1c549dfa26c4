#include "camera/animCntrl7.h"

#include "vehicle/carStunts.h"

eng::Ref<animCntrl7> animCntrl7::instance;

void animCntrl7::reflect(eng::Fields<animCntrl7>& f) {
    planeFields(f);
    f.instance(&animCntrl7::instance).field("myLookAtCam", &animCntrl7::myLookAtCam).field("cam3", &animCntrl7::cam3);
}
ENG_REGISTER_COMPONENT(animCntrl7)

void animCntrl7::start() {
    if (!instance) instance = this;
    takeCar(4);
}

void animCntrl7::update() {
    PlaneIntro::update();
    if (followCar_) aimAtCar(myLookAtCam);
}

void animCntrl7::placeInPlane() {
    PlaneIntro::placeInPlane();
    touchInput(false);
}

void animCntrl7::AllowComingBack() { startRoutine(comingBack()); }

eng::Routine animCntrl7::comingBack() {
    co_await eng::seconds(0.2);
    followCar_ = true;
    backing(true);
    co_await eng::seconds(6.0);
    restoreTopSpeed();
    backing(false);
    wings(true);
    co_await eng::seconds(8.0);
    skipButton(false);
    wings(false);
    stopCarAnimation();
    restoreCar();
    touchInput(true);
    letGo();
    startCountDown();
    introSound(4, false);
    startRoutine(controlsLater());
}

eng::Routine animCntrl7::controlsLater() {
    co_await eng::seconds(0.1);
    setActive(cam3, false);
    controls(true);
}

void animCntrl7::stopCarAnimation() {
    if (carStunts* s = carStunts::instance.get(); s && s->carAnim) s->carAnim->stop();
}

void animCntrl7::skipStartAnim() {
    if (countdownStarted()) return;
    stopAllRoutines();
    fadeIn();
    restoreTopSpeed();
    backing(false);
    letGo();
    followCar_ = false;
    stopPlane();
    setActive(animCam, false);
    raceCameraOn();
    restoreCar();
    touchInput(true);
    skipButton(false);
    wings(false);
    startRoutine(controlsLater());
    startCountDown();
    stopCarAnimation();
    introSound(4, false);
}

void animCntrl7::stopAnimCamFtn() {
    stopAnimObj();
    okSureBtn();
    listener(false);
    // Run to its end the intro leaves its own cameras on: the race is shown by the race camera,
    // as after a skip.
    raceCameraOn();
}
