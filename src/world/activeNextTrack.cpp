/*
 * Warms up the next object at start, then swaps it for this one when a collider tagged Player
 * enters.
 */
#include "world/activeNextTrack.h"

#include "platform/physics/Collider.h"
#include "world/PropWarmUp.h"

void activeNextTrack::reflect(eng::Fields<activeNextTrack>& f) { f.field("nextTrack", &activeNextTrack::nextTrack); }
ENG_REGISTER_COMPONENT(activeNextTrack)

void activeNextTrack::start() {
    if (nextTrack) warmUpProp(*nextTrack);
}

void activeNextTrack::onTriggerEnter(eng::Collider& other) {
    if (!other.gameObject().compareTag("Player")) return;
    if (nextTrack) nextTrack->setActive(true);
    // Comes last because it switches off the object this component sits on.
    gameObject().setActive(false);
}
