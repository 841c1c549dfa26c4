/*
 * Fills the road with a pool of cars and keeps them near the player by moving those that fall out
 * of range. `start` copies the cars and places each through `respawn`, which `fixedUpdate` calls
 * again for cars too far behind or ahead. The cars drive themselves, and ask `ahead` and
 * `laneFree` here about their neighbours. Lanes come from the road's `instance`; without a road
 * there is one lane and no oncoming traffic.
 */
#include "platform/highway/HighwayTraffic.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/highway/HighwayPlayer.h"
#include "platform/highway/HighwayRoad.h"
#include "platform/highway/HighwayTrafficCar.h"
#include "platform/store/KeyValueStore.h"
#include "platform/util/Random.h"
#include "platform/vehicle/VehicleController.h"

namespace eng {

Ref<HighwayTraffic> HighwayTraffic::instance;

void HighwayTraffic::reflect(Fields<HighwayTraffic>& f) {
    f.instance(&HighwayTraffic::instance)
        .field("carTemplates", &HighwayTraffic::carTemplates)
        .field("carPrefabs", &HighwayTraffic::carPrefabs)
        .field("poolSize", &HighwayTraffic::poolSize)
        .field("spawnAhead", &HighwayTraffic::spawnAhead)
        .field("spawnSpread", &HighwayTraffic::spawnSpread)
        .field("despawnBehind", &HighwayTraffic::despawnBehind)
        .field("minGap", &HighwayTraffic::minGap)
        .field("minSpeed", &HighwayTraffic::minSpeed)
        .field("maxSpeed", &HighwayTraffic::maxSpeed)
        .field("oncomingMin", &HighwayTraffic::oncomingMin)
        .field("oncomingMax", &HighwayTraffic::oncomingMax)
        .field("twoWay", &HighwayTraffic::twoWay);
}
ENG_REGISTER_COMPONENT(HighwayTraffic)

bool HighwayTraffic::oncomingLane(int lane) const {
    const HighwayRoad* road = HighwayRoad::instance.get();
    return twoWay && road && lane < road->lanes / 2;
}

// A car changing lanes counts in both its old and its new lane. Cars that are switched off are
// skipped. When nothing is found the gap is set to 1e9, so a caller can compare it without a
// special case.
HighwayTrafficCar* HighwayTraffic::ahead(int lane, float z, int dir, float* gap, const HighwayTrafficCar* except) const {
    HighwayTrafficCar* best = nullptr;
    float bestGap = 1e9f;
    for (const auto& r : cars_) {
        HighwayTrafficCar* c = r.get();
        if (!c || c == except || !c->enabled() || (c->lane != lane && c->targetLane != lane)) continue;
        // The distance between centres less one car length, which is the free space between two
        // cars of equal length. For a 4 m car, 12 m ahead gives a gap of 8 m, and 3 m ahead an
        // overlap that reads as 0. Below half a length, here 2 m, it no longer counts as ahead.
        const float d = (c->at().z - z) * static_cast<float>(dir) - c->length;
        if (d < -c->length * 0.5f || d >= bestGap) continue;
        bestGap = std::max(0.0f, d);
        best = c;
    }
    if (gap) *gap = bestGap;
    return best;
}

// Looks both ways along the lane. Unlike `ahead` it also counts cars that are switched off, so
// nothing is placed on top of one.
bool HighwayTraffic::laneFree(int lane, float z, float room, const HighwayTrafficCar* except) const {
    for (const auto& r : cars_) {
        const HighwayTrafficCar* c = r.get();
        if (!c || c == except || (c->lane != lane && c->targetLane != lane)) continue;
        if (std::abs(c->at().z - z) < room) return false;
    }
    return true;
}

float HighwayTraffic::playerZ() const {
    if (HighwayPlayer* p = HighwayPlayer::instance.get())
        if (VehicleController* v = p->vehicle.get()) return v->transform().position().z;
    return transform().position().z;
}

float HighwayTraffic::density(const KeyValueStore& store) {
    using Kind = KeyValueStore::Kind;
    const Kind kind = store.kindOf(kDensityKey);
    if (kind == Kind::None) return 1.0f;
    // Stays NaN for a kind that is neither float nor int, so even a string holding digits ends in
    // the warning below.
    float v = std::numeric_limits<float>::quiet_NaN();
    if (kind == Kind::Float) v = store.getFloat(kDensityKey);
    else if (kind == Kind::Int) v = static_cast<float>(store.getInt(kDensityKey));
    if (v >= kMinDensity && v <= kMaxDensity) return v; // NaN and infinities fail here
    const std::string held = kind == Kind::String ? "\"" + store.getString(kDensityKey) + "\"" : std::to_string(v);
    Log::warning(std::string("highway: the stored \"") + kDensityKey + "\" = " + held +
                 " is not a number from 0.25 to 4; the traffic keeps its normal density");
    return 1.0f;
}

void HighwayTraffic::start() {
    instance = this;
    std::vector<GameObject*> templates;
    for (const auto& t : carTemplates)
        if (t) templates.push_back(t.get());
    for (const std::string& path : carPrefabs)
        if (auto* t = resources().load<GameObject>(path)) templates.push_back(t);
    if (templates.empty()) {
        Log::error("HighwayTraffic on \"" + gameObject().path() + "\": no traffic car templates; the road stays empty");
        return;
    }
    // 14 cars at a density of 0.25 make 3.5, which rounds to 4.
    const int cars = std::max(1, static_cast<int>(std::lround(static_cast<float>(poolSize) * density(Engine::current().store()))));
    for (int i = 0; i < cars; ++i) {
        GameObject& copy = scene().instantiate(*templates[static_cast<std::size_t>(i) % templates.size()], &transform());
        copy.setName(copy.name() + "_" + std::to_string(i));
        copy.setActive(true);
        HighwayTrafficCar* car = copy.getComponent<HighwayTrafficCar>();
        if (!car) {
            Log::error("HighwayTraffic: the traffic car template \"" + copy.name() + "\" has no HighwayTrafficCar");
            scene().destroy(copy);
            continue;
        }
        // Added before it is placed, so each later car keeps its distance from those already on
        // the road.
        cars_.push_back(car);
        respawn(*car, playerZ(), true);
    }
}

// Tries up to eight random spots and takes the first with `minGap` free around it. On false the
// car stays where it is, and `fixedUpdate` tries again in the next step if it is still out of
// range.
bool HighwayTraffic::respawn(HighwayTrafficCar& car, float pz, bool first) {
    const HighwayRoad* road = HighwayRoad::instance.get();
    const int lanes = road ? road->lanes : 1;
    // The first cars spread from just ahead of the start; later ones come in beyond sight.
    const float from = pz + (first ? 40.0f : spawnAhead);
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int lane = Random::range(0, lanes);
        const float z = from + Random::range(0.0f, spawnSpread);
        // The car itself is left out of the check, or its old place could block the new one.
        if (!laneFree(lane, z, minGap, &car)) continue;
        const bool oncoming = oncomingLane(lane);
        car.placeAt(lane, z, oncoming ? -1 : 1,
                    oncoming ? Random::range(oncomingMin, oncomingMax) : Random::range(minSpeed, maxSpeed));
        ++placements_;
        return true;
    }
    return false;
}

void HighwayTraffic::fixedUpdate() {
    const float pz = playerZ();
    for (const auto& r : cars_) {
        HighwayTrafficCar* c = r.get();
        if (!c || !c->enabled()) continue; // a car someone else holds (a smash) is left alone
        const float z = c->at().z;
        // The far limit is 200 m beyond the furthest place `respawn` can choose, so a car just
        // placed is not moved again at once. It catches cars that outrun the player.
        if (z < pz - despawnBehind || z > pz + spawnAhead + spawnSpread + 200.0f) respawn(*c, pz, false);
    }
}

} // namespace eng
