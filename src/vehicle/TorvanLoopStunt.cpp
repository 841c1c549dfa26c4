/*
 * Switches the player car's steering helper off on entry and on again at exit; the exit sets it to
 * on without recalling its earlier value.
 */
#include "vehicle/TorvanLoopStunt.h"

#include "vehicle/ZoneCar.h"

void TorvanLoopStunt::reflect(eng::Fields<TorvanLoopStunt>&) {}
ENG_REGISTER_COMPONENT(TorvanLoopStunt)

namespace {
void assist(bool on) {
    if (eng::VehicleController* car = eng::VehicleController::playerCar()) car->steeringHelper = on;
}
} // namespace

void TorvanLoopStunt::onTriggerEnter(eng::Collider& other) {
    if (zonecar::isPlayer(other)) assist(false);
}

void TorvanLoopStunt::onTriggerExit(eng::Collider& other) {
    if (zonecar::isPlayer(other)) assist(true);
}
