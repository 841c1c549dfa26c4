/*
 * Freezes the landed car and switches the scene from the intro to a following camera, all in one
 * trigger callback. Each reference is tested on its own, so one that is unset skips its own step
 * and leaves the others to run. There is no done flag; a further player contact repeats the steps
 * and ends in the same state.
 */
#include "vehicle/LandPlayer.h"

#include "camera/SmoothFollow.h"
#include "platform/physics/Rigidbody.h"
#include "vehicle/ZoneCar.h"

void LandPlayer::reflect(eng::Fields<LandPlayer>& f) {
    f.field("myStartAnim", &LandPlayer::myStartAnim)
        .field("cam2", &LandPlayer::cam2)
        .field("cam3", &LandPlayer::cam3)
        .field("otherFallingCar", &LandPlayer::otherFallingCar)
        .field("myCar", &LandPlayer::myCar);
}
ENG_REGISTER_COMPONENT(LandPlayer)

void LandPlayer::onTriggerEnter(eng::Collider& other) {
    if (!zonecar::isPlayer(other)) return;
    if (myStartAnim) myStartAnim->setEnabled(false);
    // The car models stand under a group object: the car is the controller above the collider.
    myCar = other.gameObject().getComponentInParent<eng::VehicleController>();
    if (myCar) {
        if (auto* animator = myCar->gameObject().getComponent<eng::Animator>()) animator->setEnabled(true);
        // A kinematic body is no longer moved by forces or gravity, so physics cannot push the car
        // on after the landing.
        if (eng::Rigidbody* body = myCar->rigid()) body->setIsKinematic(true);
    }
    if (cam2) cam2->setActive(false);
    if (cam3) {
        cam3->setActive(true);
        // Without a car the camera still switches, but keeps the target it already had.
        if (auto* follow = cam3->getComponent<SmoothFollow>(); follow && myCar) follow->target = &myCar->gameObject();
    }
    if (otherFallingCar) otherFallingCar->setActive(false);
}
