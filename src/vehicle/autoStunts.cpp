/*
 * Takes control of the player's car on entry, feeds it fixed inputs while it stays and hands
 * control back on exit. Entry passes through contact_, so a car with several colliders starts the
 * camera delay once in a physics step.
 */
#include "vehicle/autoStunts.h"

#include "camera/RaceCamera.h"
#include "vehicle/ZoneCar.h"

void autoStunts::reflect(eng::Fields<autoStunts>&) {}
ENG_REGISTER_COMPONENT(autoStunts)

void autoStunts::onTriggerEnter(eng::Collider& other) {
    if (!contact_.first(other)) return;
    if (eng::VehicleController* car = zonecar::car()) {
        car->setCanControl(false);
        car->setExternalController(true);
    }
    startRoutine(changeValue());
}

eng::Routine autoStunts::changeValue() {
    co_await eng::seconds(1.0);
    if (RaceCamera* cam = RaceCamera::instance.get()) cam->isAutoNitro = true;
}

void autoStunts::onTriggerStay(eng::Collider& other) {
    if (!zonecar::isPlayer(other)) return;
    if (eng::VehicleController* car = zonecar::car()) {
        // The inputs are written at each stay contact, not just on entry, so a value changed in
        // between does not last.
        car->direction = 1;
        car->throttleInput = 1.0f;
        car->brakeInput = 0.0f;
        car->steerInput = 0.0f;
        car->currentGear = kGear;
        car->setCanControl(false);
        car->setExternalController(true);
    }
    zonecar::showControls(false);
}

void autoStunts::onTriggerExit(eng::Collider& other) {
    if (!zonecar::isPlayer(other)) return;
    if (eng::VehicleController* car = zonecar::car()) {
        // The throttle is cleared before control returns, so the zone's full throttle is not
        // carried over to the player.
        car->throttleInput = 0.0f;
        car->setCanControl(true);
        car->setExternalController(false);
    }
    if (RaceCamera* cam = RaceCamera::instance.get()) cam->isAutoNitro = false;
    zonecar::showControls(true);
}
