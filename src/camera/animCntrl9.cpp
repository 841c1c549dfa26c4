/*
 * Rolls the player's own car forward under scripted throttle, then restores it and starts the
 * countdown. timeline() sets moveForward, update() applies the throttle while it is set, and
 * ending(), which a skip enters with no wait, clears it. ending() also makes the body kinematic,
 * so stopAnimCamFtn() has to follow to free it.
 */
#include "camera/animCntrl9.h"

#include "audio/SoundManager.h"

eng::Ref<animCntrl9> animCntrl9::instance;

void animCntrl9::reflect(eng::Fields<animCntrl9>& f) {
    commonFields(f);
    f.instance(&animCntrl9::instance)
        .field("startAnimCam", &animCntrl9::startAnimCam)
        .field("moveForward", &animCntrl9::moveForward)
        .op("activeControls", &animCntrl9::activeControls);
}
ENG_REGISTER_COMPONENT(animCntrl9)

void animCntrl9::start() {
    if (!instance) instance = this;
    takeCamera();
    activePlayerCar();
    getPlayer();
    rememberCar();
    startRoutine(timeline());
}

void animCntrl9::update() {
    if (moveForward && myCarController) myCarController->throttleInput = 0.3f;
}

eng::Routine animCntrl9::timeline() {
    co_await eng::seconds(1.0);
    introSound(5, true);
    co_await eng::seconds(11.0);
    moveForward = true;
    // Script inputs: the player's controls do not overwrite them while the car rolls.
    if (myCarController) myCarController->setExternalController(true);
    co_await eng::seconds(4.0);
    introSound(5, false);
    startRoutine(ending(1.0));
}

eng::Routine animCntrl9::ending(double wait) {
    co_await eng::seconds(wait);
    setKinematic(true);
    // Left set, this would make update() write 0.3 again over the zero below.
    moveForward = false;
    if (myCarController) {
        myCarController->throttleInput = 0.0f;
        myCarController->setExternalController(false);
    }
    skipButton(false);
    restoreCar();
    startCountDown();
    // On a full run timeline() has already stopped the sound; this call serves a skip that comes
    // while it plays.
    introSound(5, false);
    co_await eng::seconds(0.1);
    controls(true);
    stopAnimObj();
}

void animCntrl9::skipStartAnim() {
    if (countdownStarted()) return;
    stopAllRoutines();
    startRoutine(ending(0.0));
}

void animCntrl9::stopAnimCamFtn() {
    raceCameraOn();
    setKinematic(false);
    okSureBtn();
    listener(false);
}

void animCntrl9::activeControls() {
    if (audio::SoundManager* s = sound()) s->buttonClick();
}
