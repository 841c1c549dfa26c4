/*
 * Forwards the show or hide status from AppearanceTrigger to the registered paraYellowCar; without
 * one, the call does nothing.
 */
#include "world/activeParaYellowCar.h"

#include "world/paraYellowCar.h"

void activeParaYellowCar::reflect(eng::Fields<activeParaYellowCar>& f) { f.inherit<AppearanceTrigger>(); }
ENG_REGISTER_COMPONENT(activeParaYellowCar)

void activeParaYellowCar::show(bool status) {
    if (paraYellowCar::instance) paraYellowCar::instance->activeCar(status);
}
