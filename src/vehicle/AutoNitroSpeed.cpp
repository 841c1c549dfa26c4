/*
 * Drives the player's car at full throttle with nitro between a start zone and an end zone.
 * Entering the start zone takes control from the player and sets the shared isAutoNitro flag;
 * update() then writes the car's inputs until the end zone or stopAutoNitroSpeed() clears it. The
 * camera's own flag is switched along with it.
 */
#include "vehicle/AutoNitroSpeed.h"

#include "camera/RaceCamera.h"
#include "vehicle/ZoneCar.h"

eng::Ref<AutoNitroSpeed> AutoNitroSpeed::instance;
bool AutoNitroSpeed::isAutoNitro = false;

void AutoNitroSpeed::reflect(eng::Fields<AutoNitroSpeed>& f) {
    f.instance(&AutoNitroSpeed::instance)
        .field("purpose", &AutoNitroSpeed::purpose)
        .field("autoNitro", &AutoNitroSpeed::autoNitro)
        .op("stopAutoNitroSpeed", &AutoNitroSpeed::stopAutoNitroSpeed);
}
ENG_REGISTER_COMPONENT(AutoNitroSpeed)

namespace {
void cameraAutoNitro(bool state) {
    if (RaceCamera* cam = RaceCamera::instance.get()) cam->isAutoNitro = state;
}
// The two switches are set as opposites, so either the player or the section has the car.
void handOver(eng::VehicleController* car, bool toPlayer) {
    if (!car) return;
    car->setCanControl(toPlayer);
    car->setExternalController(!toPlayer);
}
} // namespace

void AutoNitroSpeed::start() {
    if (instance) return;
    instance = this;
    // The flag is class-wide: a race left while a section drove the car (restart, menu) must not
    // hand the next race's car to the section before it has reached one.
    isAutoNitro = false;
}

void AutoNitroSpeed::update() {
    if (!isAutoNitro) return;
    eng::VehicleController* car = eng::VehicleController::playerCar();
    if (!car) return;
    // Written again on each update, so a value set elsewhere lasts until the next one at most.
    car->throttleInput = 1.0f;
    car->setNitroEngaged(true);
    car->brakeInput = 0.0f;
    car->steerInput = 0.0f;
    car->currentGear = kGear;
}

void AutoNitroSpeed::onTriggerEnter(eng::Collider& other) {
    if (!zonecar::isPlayer(other)) return;
    if (purpose == kStartZone) {
        zonecar::showControls(false);
        handOver(zonecar::car(), false);
        isAutoNitro = true;
        cameraAutoNitro(true);
    } else if (purpose == kEndZone) {
        zonecar::showControls(true);
        handOver(zonecar::car(), true);
        isAutoNitro = false;
        autoNitro = false;
        cameraAutoNitro(false);
    }
}

void AutoNitroSpeed::stopAutoNitroSpeed() {
    // Cleared first, since update() would otherwise engage throttle and nitro again.
    isAutoNitro = false;
    autoNitro = false;
    cameraAutoNitro(false);
    if (eng::VehicleController* car = zonecar::car()) {
        // The section's last inputs are zeroed before the handover, so the player does not get the
        // car back at full throttle.
        car->throttleInput = 0.0f;
        car->setNitroEngaged(false);
        car->brakeInput = 0.0f;
        handOver(car, true);
    }
}
