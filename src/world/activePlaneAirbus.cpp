/*
 * Switches the object held by the registered airBusPlane without going through its activePlane;
 * both holder and object must exist.
 */
#include "world/activePlaneAirbus.h"

#include "world/airBusPlane.h"

void activePlaneAirbus::reflect(eng::Fields<activePlaneAirbus>& f) { f.inherit<AppearanceTrigger>(); }
ENG_REGISTER_COMPONENT(activePlaneAirbus)

void activePlaneAirbus::show(bool status) {
    if (airBusPlane::instance && airBusPlane::instance->held) airBusPlane::instance->held->setActive(status);
}
