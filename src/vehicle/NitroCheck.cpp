#include "vehicle/NitroCheck.h"

#include "vehicle/ZoneCar.h"

void NitroCheck::reflect(eng::Fields<NitroCheck>&) {}
ENG_REGISTER_COMPONENT(NitroCheck)

void NitroCheck::onTriggerEnter(eng::Collider& other) {
    if (!zonecar::isPlayer(other)) return;
    // A car enters once per collider in the same step; the point is spent by the first.
    if (!gameObject().activeSelf()) return;
    if (GameManager* gm = zonecar::gm()) gm->callNitroPickup(other.transform());
    gameObject().setActive(false);
}
