/*
 * Forwards the show or hide status from AppearanceTrigger to the registered yellowPlane, and does
 * nothing without one.
 */
#include "world/activeYellowPlane.h"

#include "world/yellowPlane.h"

void activeYellowPlane::reflect(eng::Fields<activeYellowPlane>& f) { f.inherit<AppearanceTrigger>(); }
ENG_REGISTER_COMPONENT(activeYellowPlane)

void activeYellowPlane::show(bool status) {
    if (yellowPlane::instance) yellowPlane::instance->activePlane(status);
}
