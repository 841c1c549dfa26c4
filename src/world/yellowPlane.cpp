/*
 * Registers the yellow plane holder's shared instance, held object and activePlane operation.
 */
#include "world/yellowPlane.h"

void yellowPlane::reflect(eng::Fields<yellowPlane>& f) {
    f.instance(&yellowPlane::instance).field("yellow_plane", &yellowPlane::held).op("activePlane", &yellowPlane::activePlane);
}
ENG_REGISTER_COMPONENT(yellowPlane)
