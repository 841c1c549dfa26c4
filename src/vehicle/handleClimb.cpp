/*
 * Turns gravity and runs a building's animation for one timed climb, then restores both. Entry
 * starts two routines side by side: callBumps shakes the camera, and makeitfalse ends the climb
 * and starts resetBuilding. The once flag stays set through that chain, so a new climb is possible
 * 4.5 + 2 = 6.5 s after entry. The waits use real time, so the time scale does not shift them.
 */
#include "vehicle/handleClimb.h"

#include "camera/cameraJerks.h"
#include "platform/core/GameObject.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"

void handleClimb::reflect(eng::Fields<handleClimb>& f) {
    f.field("myAnimator", &handleClimb::myAnimator)
        .field("once", &handleClimb::once)
        .field("newGravityDirection", &handleClimb::newGravityDirection)
        .field("buildingPos", &handleClimb::buildingPos)
        .field("buildingRot", &handleClimb::buildingRot);
}
ENG_REGISTER_COMPONENT(handleClimb)

namespace {
const eng::Vec3 kNormalGravity{0.0f, -9.8f, 0.0f};
}

void handleClimb::start() {
    if (!myAnimator) return;
    // The pose has to be taken before the animation moves the building, because resetBuilding
    // returns it to exactly this.
    buildingPos = myAnimator->transform().position();
    buildingRot = myAnimator->transform().rotation();
}

void handleClimb::onTriggerEnter(eng::Collider& other) {
    if (!other.gameObject().compareTag("Player") || once) return;
    if (myAnimator) myAnimator->setEnabled(true);
    // Gravity is set for the whole physics world, so other bodies that use it feel the turn too.
    eng::Physics::setGravity(newGravityDirection);
    once = true;
    startRoutine(makeitfalse());
    startRoutine(callBumps());
}

eng::Routine handleClimb::makeitfalse() {
    co_await eng::realSeconds(kClimbSeconds);
    eng::Physics::setGravity(kNormalGravity);
    // The bumps began 3.5 s after entry, so they last about one second.
    if (cameraJerks* j = cameraJerks::instance.get()) j->callBumps(false);
    if (myAnimator) myAnimator->setEnabled(false);
    startRoutine(resetBuilding());
}

eng::Routine handleClimb::resetBuilding() {
    co_await eng::realSeconds(kResetSeconds);
    once = false;
    if (eng::Animator* a = myAnimator.get()) {
        a->transform().setPositionAndRotation(buildingPos, buildingRot);
        // Rebinding puts the animation back to its start, so the next climb does not resume where
        // this one stopped.
        a->rebind();
    }
}

eng::Routine handleClimb::callBumps() {
    co_await eng::realSeconds(kBumpSeconds);
    if (cameraJerks* j = cameraJerks::instance.get()) {
        j->isJerky = true;
        j->newJerksValue = kBumpValue;
        j->startBumpy();
    }
}
