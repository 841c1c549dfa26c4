/*
 * Swaps the player car's drag on the way into a zone and back on the way out. Both trigger
 * handlers ignore other colliders and go through setDrag(), which looks the car up afresh on each
 * call.
 */
#include "vehicle/setInAirDrag.h"

#include "platform/physics/Rigidbody.h"
#include "vehicle/ZoneCar.h"

void setInAirDrag::reflect(eng::Fields<setInAirDrag>& f) {
    f.field("airDrag", &setInAirDrag::airDrag).field("originalDrag", &setInAirDrag::originalDrag);
}
ENG_REGISTER_COMPONENT(setInAirDrag)

void setInAirDrag::start() { originalDrag = kUsualDrag; }

void setInAirDrag::onTriggerEnter(eng::Collider& other) {
    if (zonecar::isPlayer(other)) setDrag(airDrag);
}

void setInAirDrag::onTriggerExit(eng::Collider& other) {
    if (zonecar::isPlayer(other)) setDrag(originalDrag);
}

void setInAirDrag::setDrag(float drag) {
    eng::VehicleController* car = eng::VehicleController::playerCar();
    // Without a player car, or with one that has no body, nothing changes.
    if (eng::Rigidbody* body = car ? car->rigid() : nullptr) body->setDrag(drag);
}
