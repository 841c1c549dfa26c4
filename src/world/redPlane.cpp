/*
 * Registers the holder's shared instance, held object and activePlane operation.
 */
#include "world/redPlane.h"

void redPlane::reflect(eng::Fields<redPlane>& f) {
    f.instance(&redPlane::instance).field("red_plane", &redPlane::held).op("activePlane", &redPlane::activePlane);
}
ENG_REGISTER_COMPONENT(redPlane)
