#include "platform/vehicle/Autopilot.h"

#include <algorithm>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Scene.h"
#include "platform/vehicle/VehicleAI.h"
#include "platform/vehicle/VehicleController.h"

namespace eng {

namespace {

// One entry per car the autopilot drives. Entries of destroyed cars read as empty and are dropped.
struct Engagement {
    Ref<VehicleController> car;
    Ref<VehicleAI> ai;
    bool addedAi = false;        // the AI was put on by the autopilot (else the car had one)
    bool aiWasEnabled = false;   // ... and this was its state
    Ref<WaypointRoute> aiRoute;  // ... and its route
    int aiWaypoint = 0;
    Ref<GameObject> ownRoute;    // a route made for this engagement
};

std::vector<Engagement>& engagements() {
    static std::vector<Engagement> list;
    list.erase(std::remove_if(list.begin(), list.end(), [](const Engagement& e) { return !e.car || !e.ai; }), list.end());
    return list;
}

Engagement* find(const VehicleController& car) {
    for (Engagement& e : engagements())
        if (e.car.get() == &car) return &e;
    return nullptr;
}

void dropOwnRoute(Engagement& e) {
    if (GameObject* g = e.ownRoute.get()) {
        g->setActive(false);
        Engine::current().scene().destroy(*g);
    }
    e.ownRoute.reset();
}

} // namespace

VehicleAI& Autopilot::engage(VehicleController& car, WaypointRoute& route) {
    Engagement* e = find(car);
    if (!e) {
        Engagement fresh;
        fresh.car = &car;
        VehicleAI* ai = car.gameObject().getComponent<VehicleAI>();
        if (ai) {
            fresh.aiWasEnabled = ai->enabled();
            fresh.aiRoute = ai->route;
            fresh.aiWaypoint = ai->currentWaypoint;
        } else {
            ai = car.gameObject().addComponent<VehicleAI>();
            ai->setEnabled(false); // switched on below, once it has its route
            fresh.addedAi = true;
        }
        fresh.ai = ai;
        engagements().push_back(fresh);
        e = &engagements().back();
    }
    if (e->ownRoute && e->ownRoute.get() != &route.gameObject()) dropOwnRoute(*e);
    VehicleAI& ai = *e->ai;
    ai.setRoute(&route);
    ai.seekNearestWaypoint();
    ai.yieldWhenNotControllable = true; // it drives as the player would
    ai.setEnabled(true);
    return ai;
}

VehicleAI& Autopilot::engage(VehicleController& car, const std::vector<WaypointRoute::Pose>& poses) {
    WaypointRoute& route = WaypointRoute::create(Engine::current().scene(), kRouteName, poses);
    VehicleAI& ai = engage(car, route);
    if (Engagement* e = find(car)) e->ownRoute = &route.gameObject();
    return ai;
}

bool Autopilot::release(VehicleController& car) {
    Engagement* e = find(car);
    if (!e) return false;
    VehicleAI* ai = e->ai.get();
    if (e->addedAi) {
        ai->setEnabled(false); // at once: the next physics step is the player's again
        Engine::current().scene().destroy(*ai);
    } else {
        ai->setRoute(e->aiRoute.get());
        ai->currentWaypoint = e->aiWaypoint;
        ai->yieldWhenNotControllable = false;
        ai->setEnabled(e->aiWasEnabled);
    }
    dropOwnRoute(*e);
    auto& list = engagements();
    list.erase(std::remove_if(list.begin(), list.end(), [&car](const Engagement& x) { return x.car.get() == &car; }), list.end());
    return true;
}

bool Autopilot::engaged(const VehicleController& car) { return find(car) != nullptr; }

VehicleAI* Autopilot::driverOf(const VehicleController& car) {
    Engagement* e = find(car);
    return e ? e->ai.get() : nullptr;
}

} // namespace eng
