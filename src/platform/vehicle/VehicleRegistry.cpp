/*
 * Holds the player vehicle and the list of enabled cars in one process-wide state. The two are
 * independent: registering a player does not add it to the list, and removing a car from the list
 * leaves the player slot as it is. References that have become empty are dropped whenever the list
 * is used.
 */
#include "platform/vehicle/VehicleRegistry.h"

#include <algorithm>

#include "platform/core/Ref.h"
#include "platform/vehicle/VehicleController.h"

namespace eng {

namespace {

struct State {
    Ref<VehicleController> player;
    std::vector<Ref<VehicleController>> all;
};

State& state() {
    static State s;
    return s;
}

void prune(std::vector<Ref<VehicleController>>& v) {
    v.erase(std::remove_if(v.begin(), v.end(), [](const Ref<VehicleController>& r) { return !r; }), v.end());
}

} // namespace

void VehicleRegistry::registerPlayerVehicle(VehicleController* vehicle) { state().player = vehicle; }

void VehicleRegistry::registerPlayerVehicle(VehicleController* vehicle, bool controllable, bool engineRunning) {
    registerPlayerVehicle(vehicle);
    // A null vehicle has already cleared the player slot above; there are no flags or engine left
    // to set.
    if (!vehicle) return;
    vehicle->canControl = controllable;
    if (engineRunning)
        vehicle->startEngine();
    else
        vehicle->killEngine();
}

void VehicleRegistry::deregisterPlayerVehicle() { state().player.reset(); }

VehicleController* VehicleRegistry::activePlayerVehicle() { return state().player.get(); }

std::vector<VehicleController*> VehicleRegistry::allVehicles() {
    State& s = state();
    // Pruning first means the returned pointers are all non-null. They are raw, so they should not
    // be kept beyond the cars' lifetime.
    prune(s.all);
    std::vector<VehicleController*> out;
    out.reserve(s.all.size());
    for (const auto& r : s.all) out.push_back(r.get());
    return out;
}

void VehicleRegistry::added(VehicleController& vehicle) {
    State& s = state();
    prune(s.all);
    // Adding a car twice keeps its first position in the list.
    for (const auto& r : s.all)
        if (r.get() == &vehicle) return;
    s.all.emplace_back(&vehicle);
}

void VehicleRegistry::removed(VehicleController& vehicle) {
    State& s = state();
    s.all.erase(std::remove_if(s.all.begin(), s.all.end(),
                               [&](const Ref<VehicleController>& r) { return !r || r.get() == &vehicle; }),
                s.all.end());
}

} // namespace eng
