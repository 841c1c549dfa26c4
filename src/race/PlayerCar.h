#pragma once
#include "platform/vehicle/VehicleController.h"
#include "race/GameManager.h"

// The player's car in the race scene: the one the race controller drives, or its activated model
// until the vehicle registry knows it. Null outside a race.
inline eng::VehicleController* racePlayerCar() {
    const GameManager* gm = GameManager::instance.get();
    if (!gm) return nullptr;
    if (eng::VehicleController* vc = gm->activeCar.get()) return vc;
    return gm->tempPlayer ? gm->tempPlayer->getComponent<eng::VehicleController>() : nullptr;
}
