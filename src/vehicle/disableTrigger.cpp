/*
 * Hides the track piece, then its own object, on contact with the Player tag; an unset trackObj
 * still uses up the trigger.
 */
#include "vehicle/disableTrigger.h"

#include "platform/physics/Collider.h"

void disableTrigger::reflect(eng::Fields<disableTrigger>& f) { f.field("trackObj", &disableTrigger::trackObj); }
ENG_REGISTER_COMPONENT(disableTrigger)

void disableTrigger::onTriggerEnter(eng::Collider& other) {
    if (!other.gameObject().compareTag("Player")) return;
    if (trackObj) trackObj->setActive(false);
    gameObject().setActive(false);
}
