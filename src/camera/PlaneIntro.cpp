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
        myCarController->maxSpeed = kBackingTopSpeed;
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
    if (comeBack && myCarController) myCarController->brakeInput = 1.0f;
    if (startLookAt) aimAtCar(animCam);
}

void PlaneIntro::restoreTopSpeed() {
    if (myCarController && originalMaxSpeed > 0.0f) myCarController->maxSpeed = originalMaxSpeed;
}

void PlaneIntro::backing(bool on) {
    comeBack = on;
    if (!myCarController) return;
    // The car backs out on script inputs: reverse gear and the brake held as the reverse pedal.
    myCarController->setExternalController(on);
    myCarController->direction = on ? -1 : 1;
    myCarController->brakeInput = 0.0f;
    myCarController->throttleInput = 0.0f;
}

void PlaneIntro::stopPlane() {
    if (myAnim) myAnim->stop();
}
