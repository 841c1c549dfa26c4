/*
 * Registers the holder's shared instance, its held object and the activeCar operation.
 */
#include "world/paraRedCar.h"

void paraRedCar::reflect(eng::Fields<paraRedCar>& f) {
    f.instance(&paraRedCar::instance).field("para_red_car", &paraRedCar::held).op("activeCar", &paraRedCar::activeCar);
}
ENG_REGISTER_COMPONENT(paraRedCar)
