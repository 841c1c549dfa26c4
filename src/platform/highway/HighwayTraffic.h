#pragma once
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Ref.h"
#include "platform/core/TypeRegistry.h"

namespace eng {

class HighwayTrafficCar;
class KeyValueStore;

// The traffic pool: `poolSize` cars copied once from `carTemplates` (the scenery's traffic mix,
// taken in turn) and recycled for the rest of the run. A car that drops `despawnBehind` metres
// behind the player (or, oncoming, passes him) is placed again `spawnAhead` metres or more ahead
// in a lane with room, so the number of objects never grows. In two-way traffic the left half of
// the lanes carries oncoming cars.
//
// The stored "traffic" (a number) scales the pool when it starts: poolSize × traffic cars,
// rounded, at least one. Absent reads 1; a value that is not a number, or outside 0.25 to 4,
// reads 1 with a warning.
class HighwayTraffic : public Component {
    ENG_TYPE(HighwayTraffic)
public:
    static Ref<HighwayTraffic> instance; // the last one started

    std::vector<Ref<GameObject>> carTemplates;
    std::vector<std::string> carPrefabs; // more templates by resource path, loaded when the pool starts
    int poolSize = 14;
    float spawnAhead = 160.0f;   // m ahead of the player where new cars come in (plus a spread)
    float spawnSpread = 220.0f;  // m
    float despawnBehind = 50.0f; // m
    float minGap = 22.0f;        // m between cars placed in one lane
    float minSpeed = 55.0f, maxSpeed = 95.0f;       // km/h, same direction
    float oncomingMin = 55.0f, oncomingMax = 85.0f; // km/h
    bool twoWay = false;         // set from the run's sub-mode before the first frame

    static constexpr const char* kDensityKey = "traffic";
    static constexpr float kMinDensity = 0.25f, kMaxDensity = 4.0f;
    static float density(const KeyValueStore& store);

    const std::vector<Ref<HighwayTrafficCar>>& cars() const { return cars_; }
    bool oncomingLane(int lane) const;
    // The nearest car ahead of world z in `lane` going `dir` (by its nose), and its gap; null when none.
    HighwayTrafficCar* ahead(int lane, float z, int dir, float* gap, const HighwayTrafficCar* except = nullptr) const;
    // Whether a lane holds no car within `room` metres of world z.
    bool laneFree(int lane, float z, float room, const HighwayTrafficCar* except = nullptr) const;
    long placements() const { return placements_; }

    void start() override;
    void fixedUpdate() override;

private:
    bool respawn(HighwayTrafficCar& car, float playerZ, bool first);
    float playerZ() const;
    std::vector<Ref<HighwayTrafficCar>> cars_;
    long placements_ = 0;
};

} // namespace eng
