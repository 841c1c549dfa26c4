/*
 * Turns a fall of the player's car into a respawn or a revive panel, and sends a fallen opponent
 * back to its waypoint. The player's falls arrive by two paths, a trigger entry and a flag polled
 * in each physics step, and both test and set the same static `once`, so whichever comes first
 * uses up the free respawn. Once the race is over, both paths drop the player's fall. The state is
 * static, so all volumes act as one.
 */
#include "race/failcheck.h"

#include "camera/RaceCamera.h"
#include "platform/core/Engine.h"
#include "platform/core/Time.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/vehicle/VehicleAI.h"
#include "platform/vehicle/VehicleController.h"
#include "race/GameManager.h"
#include "race/completecheck.h"
#include "vehicle/CarExtensions.h"

bool failcheck::once = false;
std::uint64_t failcheck::lastCar_ = 0;
double failcheck::lastStepTime_ = -1.0;
std::int64_t failcheck::lastFrame_ = -1;

void failcheck::reflect(eng::Fields<failcheck>&) {}
ENG_REGISTER_COMPONENT(failcheck)

void failcheck::start() {
    // Clearing lastCar_ is enough to forget the previous fall: sameFall() needs car, step time and
    // frame to match together, so the two stale values decide nothing alone.
    once = false;
    lastCar_ = 0;
}

void failcheck::fixedUpdate() {
    if (!CarExtensions::outOfEnvrmt) return;
    GameManager* gm = GameManager::instance.get();
    if (gm && gm->raceOver()) {
        // After the finish (or the end) of the race a fall decides nothing.
        CarExtensions::outOfEnvrmt = false;
        return;
    }
    if (once) {
        if (gm) gm->activeRevivePanel();
    } else {
        if (gm) gm->respawnPlayer();
        once = true;
    }
    // Cleared in the same step, before another volume polls it. With two volumes, a flag left set
    // would make the first respawn the car and the second open the revive panel for one fall.
    CarExtensions::outOfEnvrmt = false;
    clearCameraAutoNitro();
}

void failcheck::onTriggerEnter(eng::Collider& other) {
    const std::string& tag = other.gameObject().tag();
    eng::GameObject& car = completecheck::carOf(other);
    if (tag == "Player") {
        // Has to come before `once` is read: for a car with three colliders the first entry
        // respawns it, and the second would otherwise find `once` set and open the panel.
        if (sameFall(car.instanceId())) return;
        GameManager* gm = GameManager::instance.get();
        if (gm && gm->raceOver()) return; // a late fall after the finish neither fails nor respawns
        if (once) {
            if (gm) gm->activeRevivePanel();
            // A kinematic body ignores gravity and forces, so the car stops dropping; nothing in
            // this class releases it again.
            if (eng::Rigidbody* body = other.attachedRigidbody()) body->setIsKinematic(true);
        } else {
            if (gm) gm->respawnPlayer();
            once = true;
        }
        stopAutoNitro();
        eng::VehicleController* vehicle = car.getComponent<eng::VehicleController>();
        if (!vehicle) vehicle = eng::VehicleController::playerCar();
        if (vehicle) vehicle->useNitro = true;
    } else if (tag == "opponent") {
        eng::VehicleAI* ai = car.getComponent<eng::VehicleAI>();
        if (!ai) ai = car.getComponentInChildren<eng::VehicleAI>(true);
        if (ai) ai->moveToCurrentWaypoint();
    }
}

bool failcheck::sameFall(std::uint64_t car) {
    const double step = eng::Time::state().fixedTime;
    const std::int64_t frame = eng::Time::frameCount();
    // Compared before the three values are overwritten below. Several physics steps can share one
    // frame, so the frame number alone would not tell two steps apart.
    const bool same = car == lastCar_ && step == lastStepTime_ && frame == lastFrame_;
    lastCar_ = car;
    lastStepTime_ = step;
    lastFrame_ = frame;
    return same;
}

void failcheck::stopAutoNitro() {
    // Automatic nitro driving is an optional part of a level; reached by name when it is there.
    const eng::TypeInfo* type = eng::TypeRegistry::instance().find("AutoNitroSpeed");
    if (!type || type->kind != eng::TypeInfo::Kind::Component || !type->instance) return;
    eng::Component* autoNitro = type->instance();
    if (autoNitro && autoNitro->alive() && autoNitro->hasOperation("stopAutoNitroSpeed"))
        autoNitro->call("stopAutoNitroSpeed");
}

void failcheck::clearCameraAutoNitro() {
    if (RaceCamera* camera = RaceCamera::instance.get()) camera->isAutoNitro = false;
}
