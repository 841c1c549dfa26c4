/*
 * Registers the yellow holder's shared instance, its held object and the activeCar operation.
 */
#include "world/paraYellowCar.h"

void paraYellowCar::reflect(eng::Fields<paraYellowCar>& f) {
    f.instance(&paraYellowCar::instance).field("para_red_car", &paraYellowCar::held).op("activeCar", &paraYellowCar::activeCar);
}
ENG_REGISTER_COMPONENT(paraYellowCar)
