/*
 * Forwards the show or hide status from AppearanceTrigger to the registered paraRedCar; without
 * one, nothing happens.
 */
#include "world/activeParaRedCar.h"

#include "world/paraRedCar.h"

void activeParaRedCar::reflect(eng::Fields<activeParaRedCar>& f) { f.inherit<AppearanceTrigger>(); }
ENG_REGISTER_COMPONENT(activeParaRedCar)

void activeParaRedCar::show(bool status) {
    if (paraRedCar::instance) paraRedCar::instance->activeCar(status);
}
