/*
 * Forwards the show or hide status from AppearanceTrigger to the registered redPlane, if there is
 * one.
 */
#include "world/activeRedPlane.h"

#include "world/redPlane.h"

void activeRedPlane::reflect(eng::Fields<activeRedPlane>& f) { f.inherit<AppearanceTrigger>(); }
ENG_REGISTER_COMPONENT(activeRedPlane)

void activeRedPlane::show(bool status) {
    if (redPlane::instance) redPlane::instance->activePlane(status);
}
