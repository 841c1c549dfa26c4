/*
 * Adds a small rotation to a body on each physics step.
 */
#include "world/RigidbodyRotator.h"

#include "platform/core/Time.h"

void RigidbodyRotator::reflect(eng::Fields<RigidbodyRotator>& f) {
    f.field("rb", &RigidbodyRotator::rb).field("velocity", &RigidbodyRotator::velocity);
}
ENG_REGISTER_COMPONENT(RigidbodyRotator)

void RigidbodyRotator::fixedUpdate() {
    if (!rb) return;
    // At 90 degrees per second, a 0.02 s step turns 90 * 0.7 * 0.02 = 1.26 degrees.
    dr = eng::quatFromEuler(velocity * 0.7f * eng::Time::deltaTime());
    rb->moveRotation(rb->rotation() * dr);
}
