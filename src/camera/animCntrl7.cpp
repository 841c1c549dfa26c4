/*
 * Parents the player's car into a plane's hold, lets it go as a free body and later returns it to
 * the start. placeInPlane() has to come before AllowComingBack(), because dropCar() acts only
 * while inHold_ is set. comingBack() runs the timed part and leaves the final control step to
 * controlsLater(); a skip cancels both and goes through dropCar(), restoreCar() and a fresh
 * controlsLater().
 */
#include "camera/animCntrl7.h"

#include "platform/core/Transform.h"
#include "platform/physics/Rigidbody.h"
#include "state/Prefs.h"
#include "vehicle/carStunts.h"

eng::Ref<animCntrl7> animCntrl7::instance;

void animCntrl7::reflect(eng::Fields<animCntrl7>& f) {
    planeFields(f);
    f.instance(&animCntrl7::instance).field("myLookAtCam", &animCntrl7::myLookAtCam).field("cam3", &animCntrl7::cam3)
        .field("landingPad", &animCntrl7::landingPad);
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
    const int car = state::Prefs::get(state::keys::CurrentCar);
    touchInput(false);
    // With no car, a bad index or an empty slot, touch input is already off but inHold_ is not
    // set, so the later dropCar() does nothing.
    if (!myCarController || car < 0 || car >= static_cast<int>(raceCar.size()) || !raceCar[static_cast<std::size_t>(car)])
        return;
    // The plane flies on with the car in its hold: the car rides it, held kinematic (a free body
    // would fall through the hold at once).
    eng::Transform& t = myCarController->transform();
    eng::Transform& spot = raceCar[static_cast<std::size_t>(car)]->transform();
    carParent_ = t.parent() ? &t.parent()->gameObject() : nullptr;
    setKinematic(true);
    t.setParent(&spot, false);
    // A zero offset and the identity rotation give the car exactly the spot's position and facing,
    // whatever its pose was before.
    t.setLocalPosition(eng::Vec3(0.0f));
    t.setLocalRotation(eng::Quat(1.0f, 0.0f, 0.0f, 0.0f));
    inHold_ = true;
}

void animCntrl7::dropCar() {
    if (!inHold_ || !myCarController) return;
    // Cleared at once, so a skip after the normal drop does not reparent the car and reset its
    // motion again.
    inHold_ = false;
    eng::Transform& t = myCarController->transform();
    t.setParent(carParent_ ? &carParent_->transform() : nullptr, true);
    if (eng::Rigidbody* body = myCarController->rigid()) {
        body->setPosition(t.position());
        body->setRotation(t.rotation());
        body->setVelocity(eng::Vec3(0.0f));
        body->setAngularVelocity(eng::Vec3(0.0f));
        body->setIsKinematic(false);
    }
}

void animCntrl7::AllowComingBack() {
    dropCar();
    startRoutine(comingBack());
}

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
    setActive(landingPad, false);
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
    setActive(landingPad, false);
    raceCameraOn();
    // The skip may come while the car is still in the hold, so it must leave the plane before it
    // is put back.
    dropCar();
    restoreCar();
    touchInput(true);
    skipButton(false);
    wings(false);
    // Has to follow stopAllRoutines(), which would cancel it too.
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
