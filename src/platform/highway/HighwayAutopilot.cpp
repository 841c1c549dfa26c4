/*
 * Drives a VehicleController from the physics step by choosing a lane, then writing throttle,
 * brake and steering into the car. engage() and release() switch the component and the car's
 * externalController flag together. In fixedUpdate(), laneTime() gives the seconds before traffic
 * in a lane is reached, clearAlongside() says whether a neighbour can be entered, and pickupPull()
 * tips the balance between lanes. The resulting targetLane then feeds both the speed and the
 * steering. Traffic and lane geometry come from HighwayTraffic::instance and
 * HighwayRoad::instance; without a road a step does nothing.
 */
#include "platform/highway/HighwayAutopilot.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Scene.h"
#include "platform/core/Time.h"
#include "platform/highway/HighwayRoad.h"
#include "platform/highway/HighwayTraffic.h"
#include "platform/highway/HighwayTrafficCar.h"
#include "platform/physics/Rigidbody.h"
#include "platform/vehicle/VehicleController.h"

namespace eng {

void HighwayAutopilot::reflect(Fields<HighwayAutopilot>& f) {
    f.field("pickupTags", &HighwayAutopilot::pickupTags)
        .field("seekPickups", &HighwayAutopilot::seekPickups)
        .field("lookAhead", &HighwayAutopilot::lookAhead)
        .field("targetLane", &HighwayAutopilot::targetLane)
        .field("laneChanges", &HighwayAutopilot::laneChanges);
}
ENG_REGISTER_COMPONENT(HighwayAutopilot)

namespace {
constexpr float kKmh = 3.6f;
constexpr float kClear = 99.0f; // s: nothing in reach
} // namespace

// Reuses a component already on the car, so repeated calls do not add a second one.
HighwayAutopilot& HighwayAutopilot::engage(VehicleController& car) {
    auto* a = car.gameObject().getComponent<HighwayAutopilot>();
    if (!a) a = car.gameObject().addComponent<HighwayAutopilot>();
    a->setEnabled(true);
    car.externalController = true;
    return *a;
}

bool HighwayAutopilot::release(VehicleController& car) {
    auto* a = car.gameObject().getComponent<HighwayAutopilot>();
    if (!a || !a->enabled()) return false;
    a->setEnabled(false);
    car.externalController = false;
    // Clears the last commands, which would otherwise stay in the car after the autopilot stops
    // writing them.
    car.throttleInput = car.brakeInput = car.steerInput = 0.0f;
    return true;
}

bool HighwayAutopilot::engaged(const VehicleController& car) {
    const auto* a = car.gameObject().getComponent<HighwayAutopilot>();
    return a && a->enabled();
}

// The -1 makes the next step adopt whatever lane the car is in, and a hold of 0 lets it choose
// again at once.
void HighwayAutopilot::onEnable() {
    targetLane = -1;
    hold_ = 0.0f;
}

float HighwayAutopilot::laneTime(int lane, float x, float z, float v) const {
    const HighwayTraffic* traffic = HighwayTraffic::instance.get();
    const HighwayRoad* road = HighwayRoad::instance.get();
    if (!traffic || !road) return kClear;
    float best = kClear;
    for (const auto& r : traffic->cars()) {
        const HighwayTrafficCar* c = r.get();
        if (!c || !c->enabled()) continue;
        // A car counts in every lane it takes up: its own, and the one it moves into.
        const bool inLane = c->lane == lane || c->targetLane == lane ||
                            std::abs(c->at().x - road->laneX(lane)) < road->laneWidth * 0.7f;
        if (!inLane) continue;
        const float dz = c->at().z - z;
        // Cars up to 2 m behind still count, so one level with the car is not missed.
        if (dz < -2.0f || dz > lookAhead) continue;
        // The direction sign turns an oncoming car's speed into extra closing speed: at v = 30
        // m/s, a car doing 72 km/h closes at 10 m/s when it goes the same way and at 50 m/s when
        // it comes towards us.
        const float closing = v - static_cast<float>(c->direction) * c->speed / kKmh;
        const float room = std::max(0.0f, dz - c->length - 1.0f);
        // With dz = 46 and a length of 5, room is 40 m, which at 10 m/s gives 4 s. A car that is
        // not being caught matters only within 4 m of room, where it counts as already reached.
        const float t = closing > 0.1f ? room / closing : (room < 4.0f ? 0.0f : kClear);
        best = std::min(best, t);
    }
    (void)x;
    return best;
}

bool HighwayAutopilot::clearAlongside(int lane, float z, bool aheadToo) const {
    const HighwayTraffic* traffic = HighwayTraffic::instance.get();
    const HighwayRoad* road = HighwayRoad::instance.get();
    if (!traffic || !road) return true;
    for (const auto& r : traffic->cars()) {
        const HighwayTrafficCar* c = r.get();
        if (!c || !c->enabled()) continue;
        if (c->lane != lane && c->targetLane != lane &&
            std::abs(c->at().x - road->laneX(lane)) >= road->laneWidth * 0.7f)
            continue;
        const float dz = c->at().z - z;
        // Looking ahead as well, an oncoming car blocks the lane from 60 m away, one going the
        // same way from 14 m.
        const float reach = !aheadToo ? 9.0f : c->direction < 0 ? 60.0f : 14.0f;
        if (dz > -9.0f && dz < reach) return false;
    }
    return true;
}

float HighwayAutopilot::pickupPull(int lane, float z) const {
    const HighwayRoad* road = HighwayRoad::instance.get();
    if (!road || pickupTags.empty()) return 0.0f;
    float pull = 0.0f;
    for (const std::string& tag : pickupTags)
        for (GameObject* g : scene().findGameObjectsWithTag(tag)) {
            const Vec3 p = g->transform().position();
            const float dz = p.z - z;
            if (dz < 2.0f || dz > 70.0f || road->nearestLane(p.x) != lane) continue;
            pull += 1.0f;
        }
    // The count of pickups 2 to 70 m ahead in this lane becomes a bonus or, when they are to be
    // avoided, a penalty of the same size.
    return seekPickups ? pull : -pull;
}

void HighwayAutopilot::fixedUpdate() {
    auto* car = gameObject().getComponent<VehicleController>();
    const HighwayRoad* road = HighwayRoad::instance.get();
    if (!car || !road) return;
    // Set again each step, so the car stays under outside control even if the flag was cleared
    // elsewhere while this is enabled.
    car->externalController = true;
    const float dt = Time::deltaTime();
    const Vec3 p = transform().position();
    const float v = std::max(0.0f, car->forwardSpeed() / kKmh);
    const int here = road->nearestLane(p.x);
    if (targetLane < 0) targetLane = here;

    // The lane: stay unless a neighbour is clearly better and free to move into.
    hold_ -= dt;
    // With traffic close ahead any better neighbour will do, at once.
    const HighwayTraffic* traffic = HighwayTraffic::instance.get();
    // Scores are in seconds, with each pickup worth 1.5: a clear lane holding two pickups scores
    // 99 + 3 = 102, while a clear oncoming lane without pickups scores -901.
    auto score = [&](int l) {
        const float t = laneTime(l, p.x, p.z, v);
        float penalty = 0.0f;
        // Oncoming traffic comes into sight too late to plan round: those lanes are not for it.
        if (traffic && traffic->oncomingLane(l)) penalty = 1000.0f;
        return t + 1.5f * pickupPull(l, p.z) - penalty;
    };
    const float threat = laneTime(targetLane, p.x, p.z, v);
    const bool urgent = threat < 2.5f;
    // A calm change waits for the hold to run out and for the car to have reached its target lane;
    // an urgent one skips both conditions.
    if ((hold_ <= 0.0f || urgent) && (here == targetLane || urgent)) {
        const float stay = score(targetLane);
        int best = targetLane;
        float bestScore = stay;
        for (int side : {-1, 1}) {
            const int l = targetLane + side;
            if (l < 0 || l >= road->lanes || !clearAlongside(l, p.z, true)) continue;
            const float sc = score(l);
            // The margin stops flicker between near-equal lanes. It applies to the best so far:
            // with stay 3.0, lower lane 4.0 and upper lane 4.5, the lower lane wins, since the
            // upper would need more than 4.8.
            if (sc > bestScore + (urgent ? 0.3f : 0.8f)) best = l, bestScore = sc;
        }
        // Caught in an oncoming lane: head for the own side whatever comes there, unless a car is
        // right beside.
        if (best == targetLane && urgent && traffic && traffic->oncomingLane(targetLane)) {
            const int l = targetLane + 1;
            if (l < road->lanes && clearAlongside(l, p.z, false)) best = l;
        }
        if (best != targetLane) {
            targetLane = best;
            ++laneChanges;
            hold_ = 1.2f;
        }
    }

    // Speed: full throttle unless what is ahead in the lanes the car covers is close.
    float ahead = laneTime(here, p.x, p.z, v);
    // During a move the car covers two lanes, so the nearer threat of the two sets the speed.
    if (targetLane != here) ahead = std::min(ahead, laneTime(targetLane, p.x, p.z, v));
    car->throttleInput = ahead > 2.2f ? 1.0f : 0.0f;
    // Between 1.6 and 2.2 s the car coasts. Below that, 1.5 s gives the minimum brake of 0.3, 1.0
    // s gives 0.6, and 0.6 s or less brakes fully.
    car->brakeInput = ahead < 1.6f ? std::clamp((1.6f - ahead) / 1.0f, 0.3f, 1.0f) : 0.0f;
    car->handbrakeInput = 0.0f;
    car->direction = 1;

    // Steering: a heading that closes on the lane centre, then onto that heading.
    const Vec3 f = transform().forward();
    const float yaw = std::atan2(f.x, f.z);
    const float err = road->laneX(targetLane) - p.x;
    // Each metre off centre asks for 0.09 rad of heading, capped at 0.22 rad from about 2.4 m, so
    // a full lane change is not taken too sharply.
    const float wanted = std::clamp(err * 0.09f, -0.22f, 0.22f);
    float vx = 0.0f;
    if (Rigidbody* b = car->rigid()) vx = b->velocity().x;
    // At walking pace or below the ratio would swing wildly, so drift is taken as 0.
    const float drift = v > 1.0f ? vx / v : 0.0f; // the velocity's own heading
    // The first term turns the nose to the wanted heading, the second corrects the path actually
    // travelled when the car slides.
    car->steerInput = std::clamp((wanted - yaw) * 2.6f + (wanted - drift) * 1.2f, -1.0f, 1.0f);
}

} // namespace eng
