/*
 * Registers the holder's shared instance, its held object and the activePlane operation.
 */
#include "world/airBusPlane.h"

void airBusPlane::reflect(eng::Fields<airBusPlane>& f) {
    f.instance(&airBusPlane::instance).field("airBus_plane", &airBusPlane::held).op("activePlane", &airBusPlane::activePlane);
}
ENG_REGISTER_COMPONENT(airBusPlane)
