#pragma once
#include <cstdint>
#include <string>

#include "platform/core/GameObject.h"
#include "platform/core/Time.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/Collider.h"
#include "platform/vehicle/VehicleController.h"
#include "race/GameManager.h"

// What the track's trigger zones share: only the player's car sets them off, and they act on it
// through the race controller's active car (or, before the controller knows it, the registry's).
namespace zonecar {

inline bool isPlayer(const eng::Collider& other) { return other.gameObject().tag() == "Player"; }

// A car carries several colliders and enters (or leaves) a zone once per collider in the same
// physics step; a zone acts once per car and step.
class Contact {
public:
    // The player's car, the first of its colliders this step.
    bool first(eng::Collider& other) {
        if (!isPlayer(other)) return false;
        eng::Rigidbody* body = other.attachedRigidbody();
        const std::uint64_t car = body ? body->gameObject().instanceId() : other.gameObject().instanceId();
        const double step = eng::Time::state().fixedTime;
        const std::int64_t frame = eng::Time::frameCount();
        const bool same = car == car_ && step == step_ && frame == frame_;
        car_ = car;
        step_ = step;
        frame_ = frame;
        return !same;
    }

private:
    std::uint64_t car_ = 0;
    double step_ = -1.0;
    std::int64_t frame_ = -1;
};

inline GameManager* gm() { return GameManager::instance.get(); }

// The player's car as the race controller knows it; the registry's player car otherwise.
inline eng::VehicleController* car() {
    if (GameManager* g = gm(); g && g->activeCar) return g->activeCar.get();
    return eng::VehicleController::playerCar();
}

inline void showControls(bool state) {
    if (GameManager* g = gm(); g && g->controlsPanel) g->controlsPanel->setActive(state);
}

} // namespace zonecar
