#pragma once
#include <vector>

namespace eng {

class VehicleController;

// Which cars exist and which one the player drives. Cars add themselves while enabled; a car
// whose object (or root object) is tagged "Player" registers itself as the player vehicle when it
// is enabled. Entries of destroyed cars read as empty.
class VehicleRegistry {
public:
    // Makes `vehicle` the player vehicle; null clears it.
    static void registerPlayerVehicle(VehicleController* vehicle);
    // Also sets its player-control flag and starts or stops its engine.
    static void registerPlayerVehicle(VehicleController* vehicle, bool controllable, bool engineRunning = true);
    static void deregisterPlayerVehicle();
    // The live player vehicle, or null.
    static VehicleController* activePlayerVehicle();
    // Every enabled car, in the order they were enabled.
    static std::vector<VehicleController*> allVehicles();

    // Called by VehicleController.
    static void added(VehicleController& vehicle);
    static void removed(VehicleController& vehicle);
};

} // namespace eng
