/*
 * Serves as four kinds of trigger, chosen by purpose: turn the car, set the camera's side angle,
 * set its distance, or play a stunt clip. onTriggerEnter lets one contact per car and step
 * through, makes sure it has the active car if there is one, and branches. A stunt locks the
 * body's rotation, starts the clip and the camera move, and leaves the unlocking to
 * rotationSetteled.
 */
#include "vehicle/performStunt.h"

#include "camera/RaceCamera.h"
#include "platform/physics/Rigidbody.h"
#include "platform/util/Random.h"
#include "vehicle/CarExtensions.h"
#include "vehicle/ZoneCar.h"
#include "vehicle/carStunts.h"

void performStunt::reflect(eng::Fields<performStunt>& f) {
    f.field("purpose", &performStunt::purpose)
        .field("stuntAnim", &performStunt::stuntAnim)
        .field("stuntAnimSpeed", &performStunt::stuntAnimSpeed)
        .field("stuntAnimToPlay", &performStunt::stuntAnimToPlay)
        .field("playRandomStuntAnim", &performStunt::playRandomStuntAnim)
        .field("isStuntAnimWithDistance", &performStunt::isStuntAnimWithDistance)
        .field("isStuntAnimWithSideAngle", &performStunt::isStuntAnimWithSideAngle)
        .field("selfDestroy", &performStunt::selfDestroy)
        .field("camSideAngle", &performStunt::camSideAngle)
        .field("camDistance", &performStunt::camDistance)
        .field("camHeight", &performStunt::camHeight)
        .field("camNormalAngleDelay", &performStunt::camNormalAngleDelay)
        .field("setPlayerRotation", &performStunt::setPlayerRotation)
        .field("activeCar", &performStunt::activeCar);
}
ENG_REGISTER_COMPONENT(performStunt)

void performStunt::onTriggerEnter(eng::Collider& other) {
    if (!contact_.first(other)) return;
    // A car once found is kept for later entries; while the race controller has none, the lookup
    // is tried again at the next entry.
    if (!activeCar) {
        if (GameManager* gm = zonecar::gm()) activeCar = gm->activeCar;
    }
    switch (purpose) {
    case kOrientation:
        if (activeCar) {
            if (auto* ext = activeCar->gameObject().getComponent<CarExtensions>()) {
                ext->targetedRotation = setPlayerRotation;
                ext->setCarOrientation = true;
            }
        }
        return;
    case kCamSideAngle:
        sideAngle();
        if (GameManager* gm = zonecar::gm()) gm->allowLandingJerk = true;
        return;
    // The camera uses work without a car; only orientation and the stunt need activeCar.
    case kCamDistance:
        if (RaceCamera* cam = RaceCamera::instance.get()) cam->changeDistance(camDistance, camHeight);
        return;
    case kStuntAnim:
        if (activeCar) stunt();
        return;
    default:
        return;
    }
}

void performStunt::sideAngle() const {
    if (RaceCamera* cam = RaceCamera::instance.get()) cam->changeAngle(camDistance, camHeight, camSideAngle, camNormalAngleDelay);
}

void performStunt::stunt() {
    // Frozen rotation keeps physics from spinning the body while the clip plays. activeCar is used
    // unchecked here, so the caller must have tested it.
    if (eng::Rigidbody* body = activeCar->rigid()) body->setConstraints(eng::Rigidbody::FreezeRotation);
    const int count = static_cast<int>(stuntAnim.size());
    // An index outside the list means no clip: -1 for a random pick from an empty list, or a
    // stuntAnimToPlay of 3 when there are three clips. The camera move and the rotation hold below
    // still take place.
    const int pick = playRandomStuntAnim ? (count > 0 ? eng::Random::range(0, count) : -1) : stuntAnimToPlay;
    if (carStunts* stunts = carStunts::instance.get(); stunts && pick >= 0 && pick < count)
        stunts->playCarStunt(stuntAnim[static_cast<std::size_t>(pick)], stuntAnimSpeed);
    // Distance wins when both flags are set. The side angle also passes camDistance and camHeight,
    // so those two fields count in either case.
    if (isStuntAnimWithDistance) {
        if (RaceCamera* cam = RaceCamera::instance.get()) cam->changeDistance(camDistance, camHeight);
    } else if (isStuntAnimWithSideAngle) {
        sideAngle();
    }
    // Does not wait here: the hold runs on its own, and the landing jerk is allowed at once.
    startRoutine(rotationSetteled(kRotationHold));
    if (GameManager* gm = zonecar::gm()) gm->allowLandingJerk = true;
}

eng::Routine performStunt::rotationSetteled(double wait) {
    co_await eng::seconds(wait);
    // Tested again because the car can be gone by the end of the wait.
    if (activeCar) {
        // None lifts all constraints, position ones included, not just the rotation lock set by
        // stunt().
        if (eng::Rigidbody* body = activeCar->rigid()) body->setConstraints(eng::Rigidbody::None);
    }
    // Comes last, since switching the object off earlier could end this routine with the body
    // still locked. The trigger is deactivated, not destroyed, so it can be switched on again.
    if (selfDestroy) gameObject().setActive(false);
}
