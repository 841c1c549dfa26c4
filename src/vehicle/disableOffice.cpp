/*
 * Hides the office, then its own object, on contact with the Player tag, so it acts once until it
 * is activated again.
 */
#include "vehicle/disableOffice.h"

#include "platform/physics/Collider.h"

void disableOffice::reflect(eng::Fields<disableOffice>& f) { f.field("office", &disableOffice::office); }
ENG_REGISTER_COMPONENT(disableOffice)

void disableOffice::onTriggerEnter(eng::Collider& other) {
    if (!other.gameObject().compareTag("Player")) return;
    if (office) office->setActive(false);
    gameObject().setActive(false);
}
