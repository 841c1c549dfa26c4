/*
 * Drives one traffic car along its lane: it slows for cars ahead and now and then signals and
 * changes lanes. `placeAt` resets the whole state for a new place; after that `fixedUpdate` sets
 * the speed, lets `steerLane` advance the lane change, updates the lamps and moves the car, in
 * that order. A lane change goes from a wish to signalling to a sideways move, with `targetLane`
 * differing from `lane` throughout.
 */
#include "platform/highway/HighwayTrafficCar.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Time.h"
#include "platform/highway/HighwayRoad.h"
#include "platform/highway/HighwayTraffic.h"
#include "platform/physics/Rigidbody.h"
#include "platform/util/Random.h"

namespace eng {

void HighwayTrafficCar::reflect(Fields<HighwayTrafficCar>& f) {
    f.field("leftSignal", &HighwayTrafficCar::leftSignal)
        .field("rightSignal", &HighwayTrafficCar::rightSignal)
        .field("cruiseSpeed", &HighwayTrafficCar::cruiseSpeed)
        .field("acceleration", &HighwayTrafficCar::acceleration)
        .field("braking", &HighwayTrafficCar::braking)
        .field("safeGap", &HighwayTrafficCar::safeGap)
        .field("signalSeconds", &HighwayTrafficCar::signalSeconds)
        .field("changeSeconds", &HighwayTrafficCar::changeSeconds)
        .field("length", &HighwayTrafficCar::length)
        .field("lane", &HighwayTrafficCar::lane)
        .field("targetLane", &HighwayTrafficCar::targetLane)
        .field("direction", &HighwayTrafficCar::direction)
        .field("speed", &HighwayTrafficCar::speed)
        .op("OnReAligned", &HighwayTrafficCar::OnReAligned);
}
ENG_REGISTER_COMPONENT(HighwayTrafficCar)

namespace {
// Turns m/s into km/h; `speed` and `cruiseSpeed` are in km/h.
constexpr float kKmh = 3.6f;
float roadY(const HighwayRoad* road) { return road ? road->transform().position().y : 0.0f; }
} // namespace

void HighwayTrafficCar::awake() { body_ = gameObject().getComponent<Rigidbody>(); }

// Puts the car in a lane at full cruising speed and drops any lane change under way. Any `dir`
// below zero faces it towards -z.
void HighwayTrafficCar::placeAt(int l, float z, int dir, float kmh) {
    const HighwayRoad* road = HighwayRoad::instance.get();
    lane = targetLane = l;
    direction = dir >= 0 ? 1 : -1;
    cruiseSpeed = speed = kmh;
    signalling = false;
    moveT_ = 0.0f;
    nextChange_ = Random::range(4.0f, 12.0f);
    const Vec3 p(road ? road->laneX(l) : 0.0f, roadY(road), z);
    const Quat q = quatFromEuler(Vec3(0.0f, direction > 0 ? 0.0f : 180.0f, 0.0f));
    transform().setPositionAndRotation(p, q);
    at_ = p;
    // Body and transform get the same pose, so the body does not stay behind at the old place.
    if (Rigidbody* b = body_.get()) {
        b->setPosition(p);
        b->setRotation(q);
    }
    // A step of zero leaves the blink timer alone and puts out both lamps, since lane and target
    // are now equal.
    blink(0.0f);
}

// Puts the car back into traffic from wherever it now stands. If the nearest lane runs the other
// way, the closest one with its own direction is taken: on a two-way road of 4 lanes, a forward
// car at lane 1 goes to lane 2. If no lane fits, it keeps the nearest.
void HighwayTrafficCar::OnReAligned() {
    const HighwayRoad* road = HighwayRoad::instance.get();
    const HighwayTraffic* traffic = HighwayTraffic::instance.get();
    int l = road ? road->nearestLane(transform().position().x) : lane;
    // The nearest lane that carries this car's direction.
    if (traffic && road && traffic->oncomingLane(l) != (direction < 0)) {
        int best = l;
        float bestD = 1e9f;
        for (int k = 0; k < road->lanes; ++k) {
            if (traffic->oncomingLane(k) != (direction < 0)) continue;
            const float d = std::abs(road->laneX(k) - transform().position().x);
            if (d < bestD) bestD = d, best = k;
        }
        l = best;
    }
    placeAt(l, transform().position().z, direction, cruiseSpeed);
}

float HighwayTrafficCar::laneChangeX() const {
    const HighwayRoad* road = HighwayRoad::instance.get();
    if (!road) return transform().position().x;
    const float to = road->laneX(targetLane);
    const float t = std::clamp(moveT_, 0.0f, 1.0f);
    // Eases in and out, so the car does not jerk sideways: a quarter of the time covers about 16%
    // of the way, half the time covers half.
    return fromX_ + (to - fromX_) * (t * t * (3.0f - 2.0f * t));
}

// Advances the lane change by one step. Without a road or traffic the car keeps its lane.
void HighwayTrafficCar::steerLane(float dt) {
    const HighwayRoad* road = HighwayRoad::instance.get();
    const HighwayTraffic* traffic = HighwayTraffic::instance.get();
    if (!road || !traffic) return;
    if (signalling) {
        signalLeft_ -= dt;
        if (signalLeft_ > 0.0f) return;
        // Still room? Otherwise give the wish up.
        if (!traffic->laneFree(targetLane, transform().position().z, length + 8.0f, this)) {
            targetLane = lane;
            signalling = false;
            return;
        }
        // The move starts from where the car really is, not from the lane's centre. It begins in
        // this same step, as the code runs on into the next block.
        fromX_ = transform().position().x;
        moveT_ = 0.0f;
        signalling = false;
    }
    if (changingLane()) {
        // The lower limit keeps a `changeSeconds` of zero from dividing by zero.
        moveT_ += dt / std::max(0.1f, changeSeconds);
        if (moveT_ >= 1.0f) {
            lane = targetLane;
            moveT_ = 0.0f;
        }
        return;
    }
    nextChange_ -= dt;
    if (nextChange_ > 0.0f) return;
    // Drawn before the checks, so a refused wish waits the full time again instead of being
    // retried in each step.
    nextChange_ = Random::range(5.0f, 14.0f);
    const int side = Random::range(0, 2) == 0 ? -1 : 1;
    const int to = lane + side;
    if (to < 0 || to >= road->lanes || traffic->oncomingLane(to) != (direction < 0)) return;
    if (!traffic->laneFree(to, transform().position().z, length + 14.0f, this)) return;
    // Claimed already while signalling, so `laneFree` and `ahead` count this car in both lanes and
    // others keep out of the gap.
    targetLane = to;
    signalling = true;
    signalLeft_ = signalSeconds;
}

void HighwayTrafficCar::blink(float dt) {
    blinkT_ += dt;
    const bool on = (signalling || changingLane()) && std::fmod(blinkT_, 0.6f) < 0.3f;
    // An oncoming car going from lane 1 to lane 0 gives -1 times -1, so its right lamp blinks.
    const int side = (targetLane - lane) * direction; // + to the car's right (world +x when heading +z)
    if (GameObject* l = leftSignal.get(); l && l->activeSelf() != (on && side < 0)) l->setActive(on && side < 0);
    if (GameObject* r = rightSignal.get(); r && r->activeSelf() != (on && side > 0)) r->setActive(on && side > 0);
}

void HighwayTrafficCar::fixedUpdate() {
    const float dt = Time::deltaTime();
    if (dt <= 0.0f) return;
    const HighwayTraffic* traffic = HighwayTraffic::instance.get();
    Vec3 p = transform().position();
    // Braking for what is ahead, in the lane and in the one it moves into.
    float target = cruiseSpeed;
    if (traffic) {
        // The stricter of the two lanes wins. With a `safeGap` of 10 m, a gap of 7 m means
        // matching the car ahead, and under 4 m means braking to a stop.
        for (int l : {lane, targetLane}) {
            float gap = 0.0f;
            if (const HighwayTrafficCar* lead = traffic->ahead(l, p.z, direction, &gap, this)) {
                if (gap < safeGap) target = std::min(target, gap < safeGap * 0.4f ? 0.0f : lead->speed);
            }
        }
    }
    // Rates are in m/s², so 5 m/s² over 0.02 s changes the speed by 0.36 km/h. The limits on the
    // next line keep it from overshooting the target.
    const float rate = (target < speed ? braking : acceleration) * kKmh * dt;
    speed = target < speed ? std::max(target, speed - rate) : std::min(target, speed + rate);
    steerLane(dt);
    blink(dt);
    p.z += static_cast<float>(direction) * speed / kKmh * dt;
    // While the car only signals it stays in line, as `fromX_` is not set until the move begins.
    if (changingLane() && !signalling) p.x = laneChangeX();
    if (Rigidbody* b = body_.get(); b && b->isKinematic()) b->movePosition(p);
    else transform().setPosition(p);
    at_ = p;
}

// Gives up any lane change, so a car switched off no longer claims a second lane and its lamps do
// not stay lit.
void HighwayTrafficCar::onDisable() {
    signalling = false;
    targetLane = lane;
    blink(0.0f);
}

} // namespace eng
