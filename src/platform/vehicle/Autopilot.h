#pragma once
#include <vector>

#include "platform/vehicle/WaypointRoute.h"

namespace eng {

class VehicleAI;
class VehicleController;

// Hands a car to the driving AI and back: engage puts a VehicleAI on the car (or switches on
// the one it has) following a route from the waypoint ahead of the car; release takes it off
// again, leaving the car to whoever drove it before (the player's inputs for the player's car)
// with the controller's own control flags as they were. A car is engaged at most once; engaging
// it again changes its route.
class Autopilot {
public:
    // Along an existing route (the level's own).
    static VehicleAI& engage(VehicleController& car, WaypointRoute& route);
    // Along a route made from poses in driving order (a level's checkpoints, say); the route object
    // ("AutopilotRoute") belongs to the autopilot and goes on release.
    static VehicleAI& engage(VehicleController& car, const std::vector<WaypointRoute::Pose>& poses);
    // Gives the car back; false when the autopilot was not driving it.
    static bool release(VehicleController& car);
    static bool engaged(const VehicleController& car);
    // The AI the autopilot drives the car with, or null.
    static VehicleAI* driverOf(const VehicleController& car);

    static constexpr const char* kRouteName = "AutopilotRoute";
};

} // namespace eng
