#include "camera/animCntrl4.h"

#include "race/GameManager.h"

eng::Ref<animCntrl4> animCntrl4::instance;

void animCntrl4::reflect(eng::Fields<animCntrl4>& f) {
    commonFields(f);
    f.instance(&animCntrl4::instance).field("viewCam", &animCntrl4::viewCam).field("canSkid", &animCntrl4::canSkid);
}
ENG_REGISTER_COMPONENT(animCntrl4)

void animCntrl4::start() {
    if (!instance) instance = this;
    takeCamera();
    activePlayerCar();
    if (GameManager* g = gm()) g->disableSkidParticles = false;
    getPlayer();
    startRoutine(timeline());
}

void animCntrl4::fixedUpdate() {
    if (!canSkid || !myCarController) return;
    myCarController->throttleInput = 0.3f;
    myCarController->steerInput = -1.0f;
}

void animCntrl4::skid(bool on) {
    canSkid = on;
    touchInput(!on);
    // Script inputs while skidding: the player's keys must not overwrite them.
    if (myCarController) {
        myCarController->setExternalController(on);
        if (!on) myCarController->throttleInput = myCarController->steerInput = 0.0f;
    }
}

eng::Routine animCntrl4::timeline() {
    co_await eng::seconds(0.0);
    skid(true);
    co_await eng::seconds(1.0);
    introSound(3, true);
    co_await eng::seconds(7.0);
    skid(false);
    fadeOut();
    startRoutine(ending(0.5));
}

eng::Routine animCntrl4::ending(double wait) {
    co_await eng::seconds(wait);
    if (GameManager* g = gm()) g->repositionPlayer();
    setActive(viewCam, false);
    handOver();
    if (GameManager* g = gm()) g->disableSkidParticles = true;
    introSound(3, false);
}

void animCntrl4::skipStartAnim() {
    if (countdownStarted()) return;
    stopAllRoutines();
    skid(false);
    fadeOut();
    startRoutine(ending(0.5));
}

void animCntrl4::stopAnimCamFtn() {
    raceCameraOn();
    okSureBtn();
    stopAnimObj();
    listener(false);
}
