/*
 * Carries the player's car on a moving deck, drives it off by script and hands it to the race.
 * placeInCarrier() and AllowMoveForward() are reflected operations meant to run in that order; the
 * second starts driveOff(), which sets flags that update() turns into throttle, steering and brake
 * each frame. The full run and the skip both detach the car, restore it, start the countdown and
 * release the inputs.
 */
#include "camera/animCntrl6.h"

#include "platform/physics/Rigidbody.h"
#include "platform/vehicle/VehicleRegistry.h"
#include "race/GameManager.h"
#include "state/Prefs.h"

eng::Ref<animCntrl6> animCntrl6::instance;

void animCntrl6::reflect(eng::Fields<animCntrl6>& f) {
    commonFields(f);
    f.instance(&animCntrl6::instance)
        .field("animCam", &animCntrl6::animCam)
        .field("lookAtCam", &animCntrl6::lookAtCam)
        .field("inCarrier", &animCntrl6::inCarrier)
        .field("raceCar", &animCntrl6::raceCar)
        .field("myAnim", &animCntrl6::myAnim)
        .field("moveLF", &animCntrl6::moveLF)
        .field("moveRF", &animCntrl6::moveRF)
        .field("moveF", &animCntrl6::moveF)
        .field("isBreak", &animCntrl6::isBreak)
        .field("startLookAt", &animCntrl6::startLookAt)
        .op("placeInCarrier", &animCntrl6::placeInCarrier)
        .op("AllowMoveForward", &animCntrl6::AllowMoveForward);
}
ENG_REGISTER_COMPONENT(animCntrl6)

void animCntrl6::start() {
    if (!instance) instance = this;
    activePlayerCar();
    takeCamera();
    getPlayer();
    rememberCar(); // a skip before the deck takes the car puts it back where it stands
}

void animCntrl6::update() {
    // The flags have a priority: left, then right, then straight. The brake is written only when
    // none of them is set, so drive(false, false, false, true) gives throttle 0, steer 0 and brake
    // 1, while moveLF gives throttle 0.5 and steer -0.7.
    if (myCarController) {
        eng::VehicleController& c = *myCarController;
        if (moveLF) c.throttleInput = 0.5f, c.steerInput = -0.7f;
        else if (moveRF) c.throttleInput = 0.5f, c.steerInput = 1.0f;
        else if (moveF) c.throttleInput = 0.5f, c.steerInput = 0.0f;
        else {
            c.throttleInput = 0.0f;
            c.steerInput = 0.0f;
            c.brakeInput = isBreak ? 1.0f : 0.0f;
        }
    }
    if (startLookAt) aimAtCar(lookAtCam);
}

void animCntrl6::drive(bool lf, bool rf, bool f, bool brake) {
    moveLF = lf;
    moveRF = rf;
    moveF = f;
    isBreak = brake;
}

void animCntrl6::placeInCarrier() {
    if (!myCarController) return;
    rememberCar();
    eng::Transform& car = myCarController->transform();
    eng::Transform* parent = car.parent();
    // Recorded before the setParent() below; afterwards parent() would give the carrier, and
    // detach() would have nowhere else to return the car to.
    carParent_ = parent ? &parent->gameObject() : nullptr;
    // The car rides the deck: held kinematic until it drives off (a free body would slide off the
    // moving carrier).
    setKinematic(true);
    if (inCarrier) car.setParent(&inCarrier->transform(), true);
    const int index = state::Prefs::get(state::keys::CurrentCar);
    // An index outside the list or an empty slot skips only the placement: the car keeps its pose
    // but is still held kinematic and under script control. With 10 entries, indices 0 to 9 can
    // pass.
    if (index >= 0 && index < static_cast<int>(raceCar.size()) && raceCar[static_cast<std::size_t>(index)]) {
        const eng::Transform& spot = raceCar[static_cast<std::size_t>(index)]->transform();
        car.setPositionAndRotation(spot.position(), spot.rotation());
    }
    myCarController->setExternalController(true);
    touchInput(false);
    eng::VehicleRegistry::registerPlayerVehicle(myCarController.get());
}

void animCntrl6::AllowMoveForward() {
    if (myCarController) {
        if (eng::Rigidbody* body = myCarController->rigid()) {
            // On the deck the car is carried through its transform. Copying that pose into the
            // body before it turns dynamic makes the physics start from where the deck has brought
            // it.
            body->setPosition(myCarController->transform().position());
            body->setRotation(myCarController->transform().rotation());
        }
    }
    setKinematic(false);
    startRoutine(driveOff());
}

eng::Routine animCntrl6::driveOff() {
    drive(false, false, true, false);
    if (GameManager* g = gm()) g->disableSkidMarks = true;
    co_await eng::seconds(0.5);
    drive(true, false, false, false);
    co_await eng::seconds(1.5);
    drive(false, true, false, false);
    setActive(animCam, false);
    setActive(lookAtCam, true);
    startLookAt = true;
    if (GameManager* g = gm()) g->disableSkidMarks = false;
    co_await eng::seconds(1.0);
    drive(false, false, true, false);
    co_await eng::seconds(2.0);
    setActive(lookAtCam, false);
    startLookAt = false;
    raceCameraOn();
    listener(false);
    co_await eng::seconds(0.5);
    drive(false, false, false, true);
    co_await eng::realSeconds(1.0);
    drive(false, false, false, false);
    // The car leaves the carrier's hierarchy before it is put back, so that the deck no longer
    // carries it once it is placed.
    detach();
    restoreCar();
    startCountDown();
    controls(true);
    skipButton(false);
    listener(true);
    release();
}

void animCntrl6::detach() {
    if (!myCarController) return;
    eng::Transform& car = myCarController->transform();
    // Comparing the parent with the carrier makes a repeated call, or a skip before loading,
    // change nothing. A car that had no parent goes back to none.
    if (inCarrier && car.parent() == &inCarrier->transform())
        car.setParent(carParent_ ? &carParent_->transform() : nullptr, true);
}

void animCntrl6::release() {
    if (myCarController) myCarController->setExternalController(false);
    touchInput(true);
}

void animCntrl6::skipStartAnim() {
    if (countdownStarted()) return;
    stopAllRoutines();
    fadeIn();
    // update() goes on after the routines are stopped, so a flag left set would keep driving the
    // car.
    drive(false, false, false, false);
    startLookAt = false;
    detach();
    if (myAnim) myAnim->stop();
    setActive(animCam, false);
    raceCameraOn();
    if (myCarController) myCarController->brakeInput = 0.0f;
    restoreCar();
    stopAnimObj();
    controls(true);
    release();
    skipButton(false);
    startCountDown();
    listener(true);
}

void animCntrl6::stopAnimCamFtn() {
    stopAnimObj();
    okSureBtn();
    listener(false);
}
