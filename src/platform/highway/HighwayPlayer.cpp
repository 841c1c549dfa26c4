/*
 * Turns the car's motion and collisions into a score and tells listeners about it. `spawn` picks
 * the car and puts it at the start; after that `track` runs in each fixed step, adding distance
 * and fast time and looking for traffic cars passed since the step before. Collisions arrive
 * through a listener that `awake` registers and `onDestroy` removes. Once `crashed` is set both
 * paths return at once, so neither driving nor collisions score any more.
 */
#include "platform/highway/HighwayPlayer.h"

#include <cmath>

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/core/Time.h"
#include "platform/highway/HighwayRoad.h"
#include "platform/highway/HighwayTraffic.h"
#include "platform/highway/HighwayTrafficCar.h"
#include "platform/physics/Collision.h"
#include "platform/physics/Rigidbody.h"
#include "platform/vehicle/VehicleRegistry.h"

namespace eng {

Ref<HighwayPlayer> HighwayPlayer::instance;
std::function<VehicleController*()> HighwayPlayer::carProvider;

void HighwayPlayer::reflect(Fields<HighwayPlayer>& f) {
    f.instance(&HighwayPlayer::instance)
        .field("vehicle", &HighwayPlayer::vehicle)
        .field("spawnPoint", &HighwayPlayer::spawnPoint)
        .field("topSpeed", &HighwayPlayer::topSpeed)
        .field("nearMissGap", &HighwayPlayer::nearMissGap)
        .field("nearMissSpeed", &HighwayPlayer::nearMissSpeed)
        .field("comboSpeed", &HighwayPlayer::comboSpeed)
        .field("highSpeed", &HighwayPlayer::highSpeed)
        .field("crashSpeed", &HighwayPlayer::crashSpeed)
        .field("CanDestroy", &HighwayPlayer::CanDestroy)
        .field("distance", &HighwayPlayer::distance)
        .field("nearMisses", &HighwayPlayer::nearMisses)
        .field("combo", &HighwayPlayer::combo)
        .field("maxCombo", &HighwayPlayer::maxCombo)
        .field("highSpeedTotal", &HighwayPlayer::highSpeedTotal)
        .field("hits", &HighwayPlayer::hits)
        .field("coinsPicked", &HighwayPlayer::coinsPicked)
        .field("crashed", &HighwayPlayer::crashed)
        .op("PickUp", &HighwayPlayer::PickUp);
}
ENG_REGISTER_COMPONENT(HighwayPlayer)

namespace {
// Turns m/s into km/h; the thresholds in this class are in km/h.
constexpr float kKmh = 3.6f;
// Walks up from the object that was hit, since a collision may name a child part of a traffic car.
// Gives null for scenery and for a null object.
HighwayTrafficCar* trafficOf(GameObject* g) {
    for (; g; g = g->parent())
        if (auto* c = g->getComponent<HighwayTrafficCar>()) return c;
    return nullptr;
}
} // namespace

void HighwayPlayer::awake() {
    instance = this;
    // The listener hears of player collisions in general, so it compares the car with `vehicle`
    // before counting a hit. It holds a Ref rather than `this` and checks it, so a call after this
    // component is gone does nothing.
    collisionListener_ = VehicleController::addPlayerCollisionListener([self = Ref<HighwayPlayer>(this)](VehicleController& car, const Collision& c) {
        if (HighwayPlayer* p = self.get(); p && p->vehicle.get() == &car) p->onCarCollision(c);
    });
}

void HighwayPlayer::onDestroy() {
    if (collisionListener_) VehicleController::removePlayerCollisionListener(collisionListener_);
    collisionListener_ = 0;
}

// One counter serves all the events, so an id is never used twice within this component, whichever
// event it belongs to.
int HighwayPlayer::addPlayerDiedListener(Listener l) { died_[nextId_] = std::move(l); return nextId_++; }
void HighwayPlayer::removePlayerDiedListener(int id) { died_.erase(id); }
int HighwayPlayer::addCrashListener(Listener l) { crash_[nextId_] = std::move(l); return nextId_++; }
int HighwayPlayer::addHitListener(Listener l) { hit_[nextId_] = std::move(l); return nextId_++; }
int HighwayPlayer::addCoinListener(Listener l) { coin_[nextId_] = std::move(l); return nextId_++; }
int HighwayPlayer::addNearMissListener(Listener l) { nearMiss_[nextId_] = std::move(l); return nextId_++; }

void HighwayPlayer::fire(std::map<int, Listener>& ls, HighwayPlayer& p) {
    // A listener may remove itself (or others) while it runs.
    const auto copy = ls;
    // The copy keeps a running listener alive even when it removes itself. The look-up in `ls`
    // skips one that an earlier listener removed, and one added during the call waits for the next
    // event.
    for (const auto& [id, l] : copy)
        if (ls.count(id) && l) l(p);
}

void HighwayPlayer::raisePlayerDied() { fire(died_, *this); }

void HighwayPlayer::PickUp() {
    ++coinsPicked;
    fire(coin_, *this);
}

// A car already in `vehicle` is kept, then `carProvider` is asked, then the tag is searched.
// Returns null, with an error logged, when none of them gives a car.
VehicleController* HighwayPlayer::spawn() {
    if (!vehicle && carProvider) vehicle = carProvider();
    if (!vehicle)
        if (GameObject* g = scene().findWithTag("Player"))
            if (auto* v = g->root().getComponent<VehicleController>()) vehicle = v;
    VehicleController* car = vehicle.get();
    if (!car) {
        Log::error("HighwayPlayer: there is no player car to put on the highway");
        return nullptr;
    }
    car->gameObject().setActive(true);
    VehicleRegistry::registerPlayerVehicle(car);
    car->highway = true;
    car->maxSpeed = topSpeed;
    if (spawnPoint) {
        const Transform& at = spawnPoint->transform();
        car->transform().setPositionAndRotation(at.position(), at.rotation());
        // The body has its own position and speed, so it is moved along with the transform and
        // stopped; otherwise the car could start the run with the motion it had before.
        if (Rigidbody* b = car->rigid()) {
            b->setPosition(at.position());
            b->setRotation(at.rotation());
            b->setVelocity(Vec3(0.0f));
            b->setAngularVelocity(Vec3(0.0f));
        }
    }
    // Read after the move, so the jump to the spawn point does not count as distance driven.
    lastZ_ = car->transform().position().z;
    haveZ_ = true;
    return car;
}

// Any collision counts as a hit and ends the combo, but only a traffic car struck hard enough is a
// crash. Both values change before the hit listeners run, so those see the new score.
void HighwayPlayer::onCarCollision(const Collision& c) {
    if (crashed) return;
    HighwayTrafficCar* other = trafficOf(c.gameObject);
    ++hits;
    combo = 0;
    fire(hit_, *this);
    // Read after the hit listeners, so a listener that changes `CanDestroy` still decides this
    // very hit.
    if (!other || CanDestroy) return;
    // The whole relative velocity counts, not just the part along the road: 3 m/s gives 10.8 km/h,
    // a crash at the default limit of 8, while 2 m/s gives 7.2 and is only a hit.
    const float closing = glm::length(c.relativeVelocity) * kKmh;
    if (closing < crashSpeed) return;
    // Set before the listeners run, so a further collision they cause is ignored.
    crashed = true;
    fire(crash_, *this);
}

void HighwayPlayer::track(float dt) {
    VehicleController* car = vehicle.get();
    if (!car || crashed) return;
    const Vec3 p = car->transform().position();
    // Reversing adds nothing, but `lastZ_` follows the car back, so the same stretch driven again
    // counts again: from 100 to 90 and back to 100 adds 0.01 km.
    if (haveZ_ && p.z > lastZ_) distance += (p.z - lastZ_) / 1000.0f;
    lastZ_ = p.z;
    haveZ_ = true;
    const float kmh = car->speed;
    if (kmh >= highSpeed) highSpeedTotal += dt;
    if (kmh < comboSpeed) combo = 0;

    const HighwayTraffic* traffic = HighwayTraffic::instance.get();
    if (!traffic) return;
    // Passing in the oncoming lanes (or passing oncoming cars) is worth twice as much.
    const HighwayRoad* road = HighwayRoad::instance.get();
    const bool wrongSide = road && traffic->oncomingLane(road->nearestLane(p.x));
    for (const auto& r : traffic->cars()) {
        const HighwayTrafficCar* t = r.get();
        if (!t) continue;
        const Vec3& q = t->at();
        const float rel = q.z - p.z;
        auto it = sides_.find(t->instanceId());
        // A pass is a change of sign between two steps: 0.4 m ahead, then 0.2 m behind. A car that
        // was 20 m or more ahead a step ago was moved rather than passed, and one not seen before
        // has no earlier side to compare.
        const bool passed = it != sides_.end() && it->second > 0.0f && rel <= 0.0f && it->second < 20.0f;
        // Stored before the checks below, so cars that are switched off or passed too slowly still
        // have a fresh side for the next step.
        sides_[t->instanceId()] = rel;
        if (!passed || !t->enabled() || kmh < nearMissSpeed) continue;
        if (std::abs(q.x - p.x) >= nearMissGap) continue;
        // A pass that counts twice still adds only one to the combo.
        nearMisses += t->direction < 0 || wrongSide ? 2 : 1;
        ++combo;
        if (combo > maxCombo) maxCombo = combo;
        fire(nearMiss_, *this);
    }
}

void HighwayPlayer::fixedUpdate() { track(Time::deltaTime()); }

} // namespace eng
