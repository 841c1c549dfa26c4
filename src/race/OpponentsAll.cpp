#include "race/OpponentsAll.h"

#include <string>

#include "platform/core/Log.h"
#include "platform/core/Transform.h"
#include "platform/vehicle/VehicleAI.h"
#include "platform/vehicle/VehicleController.h"
#include "platform/vehicle/WaypointRoute.h"
#include "race/BuildLevel.h"
#include "state/Prefs.h"

eng::Ref<OpponentsAll> OpponentsAll::instance;

void OpponentsAll::reflect(eng::Fields<OpponentsAll>& f) {
    f.instance(&OpponentsAll::instance)
        .field("opponent", &OpponentsAll::opponent)
        .field("waypointsContainer", &OpponentsAll::waypointsContainer)
        .field("allOpponents", &OpponentsAll::allOpponents)
        .field("opponentStartPos", &OpponentsAll::opponentStartPos)
        .field("tempCounter", &OpponentsAll::tempCounter)
        .op("activeAllOpponents", &OpponentsAll::activeAllOpponents)
        .op("startAllOpponents", &OpponentsAll::startAllOpponents);
}
ENG_REGISTER_COMPONENT(OpponentsAll)

namespace {

eng::GameObject* at(const std::vector<eng::Ref<eng::GameObject>>& list, int i) {
    return i >= 0 && i < static_cast<int>(list.size()) ? list[static_cast<std::size_t>(i)].get() : nullptr;
}

} // namespace

void OpponentsAll::start() {
    // A destroyed one from an earlier load of the scene counts as empty.
    if (!instance) instance = this;
    takeLevel();
}

void OpponentsAll::takeLevel() {
    if (levelTaken_) return;
    levelTaken_ = true;
    if (BuildLevel* builder = BuildLevel::instance.get()) tempCounter = builder->levelNumber;
    eng::GameObject* startPose = at(opponentStartPos, tempCounter);
    if (!startPose) {
        // Mode 3 switches the group on too, with up to twice as many levels as there are
        // start poses; its cars are never used there.
        if (state::Prefs::get(state::keys::ModeIs) != kOpponentMode) return;
        eng::Log::error(gameObject().path() + ": OpponentsAll has no start position for level index " +
                        std::to_string(tempCounter) + " (" + std::to_string(opponentStartPos.size()) +
                        " given); the opponents stay where they are");
        return;
    }
    if (allOpponents) allOpponents->transform().setPosition(startPose->transform().position());
}

void OpponentsAll::activeAllOpponents() {
    // The cars are copies of the player's models, whose controllers accept control from the
    // start; held here, a car switched on now waits for startAllOpponents(). Their engines obey
    // the player's sound switch like the player's own car.
    takeLevel();
    const bool sounds = state::Prefs::get(state::keys::soundOnOff) == 1;
    for (const auto& car : opponent) {
        if (!car) continue;
        if (auto* controller = car->getComponent<eng::VehicleController>()) {
            controller->canControl = false;
            controller->VehicleSoundsOnOff(sounds);
        }
        car->setActive(true);
    }
    eng::GameObject* routeObject = at(waypointsContainer, tempCounter);
    eng::WaypointRoute* route = routeObject ? routeObject->getComponent<eng::WaypointRoute>() : nullptr;
    if (!route) {
        eng::Log::error(gameObject().path() + ": OpponentsAll has no waypoint route for level index " +
                        std::to_string(tempCounter) + "; the opponents get no route");
        return;
    }
    routeObject->setActive(true);
    for (const auto& car : opponent)
        if (car)
            if (auto* ai = car->getComponent<eng::VehicleAI>()) ai->setRoute(route);
}

void OpponentsAll::startAllOpponents() {
    for (const auto& car : opponent)
        if (car)
            if (auto* controller = car->getComponent<eng::VehicleController>()) controller->canControl = true;
}
