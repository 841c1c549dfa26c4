#include "camera/PlaneIntro.h"

#include "platform/core/Transform.h"
#include "platform/physics/Rigidbody.h"
#include "state/Prefs.h"

void PlaneIntro::takeCar(int sound) {
    takeCamera();
    activePlayerCar();
    getPlayer();
    rememberCar();
    if (myCarController) {
        originalMaxSpeed = myCarController->maxSpeed;
        originalMaxReverseSpeed = myCarController->maxReverseSpeed;
        myCarController->maxSpeed = kBackingTopSpeed;
        myCarController->maxReverseSpeed = kBackingTopSpeed;
    }
    introSound(sound, true);
}

void PlaneIntro::placeInPlane() {
    const int car = state::Prefs::get(state::keys::CurrentCar);
    if (!myCarController || car < 0 || car >= static_cast<int>(raceCar.size()) || !raceCar[static_cast<std::size_t>(car)])
        return;
    const eng::Transform& spot = raceCar[static_cast<std::size_t>(car)]->transform();
    eng::Rigidbody* body = myCarController->rigid();
    if (body) body->setIsKinematic(true);
    myCarController->transform().setPositionAndRotation(spot.position(), spot.rotation());
    if (body) {
        body->setPosition(spot.position());
        body->setRotation(spot.rotation());
        body->setIsKinematic(false);
    }
}

void PlaneIntro::update() {
    if ((comeBack || holding_) && myCarController) myCarController->brakeInput = 1.0f;
    if (startLookAt) aimAtCar(animCam);
}

void PlaneIntro::restoreTopSpeed() {
    if (!myCarController) return;
    if (originalMaxSpeed > 0.0f) myCarController->maxSpeed = originalMaxSpeed;
    if (originalMaxReverseSpeed > 0.0f) myCarController->maxReverseSpeed = originalMaxReverseSpeed;
}

void PlaneIntro::backing(bool on) {
    comeBack = on;
    if (!myCarController) return;
    // The car backs out on script inputs: reverse gear and the brake held as the reverse pedal.
    // Out of the hold it stops where it is (forward gear, brakes on) instead of rolling on past
    // the start line; the hand-over gives the inputs back.
    myCarController->setExternalController(true);
    myCarController->direction = on ? -1 : 1;
    myCarController->brakeInput = on ? 1.0f : 0.0f;
    myCarController->throttleInput = 0.0f;
    holding_ = !on;
}

void PlaneIntro::letGo() {
    holding_ = false;
    if (!myCarController) return;
    myCarController->setExternalController(false);
    myCarController->brakeInput = 0.0f;
}

void PlaneIntro::stopPlane() {
    if (myAnim) myAnim->stop();
}
