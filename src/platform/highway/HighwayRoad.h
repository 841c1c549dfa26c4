#pragma once
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Ref.h"
#include "platform/core/TypeRegistry.h"

namespace eng {

// The endless road: a fixed set of road chunks laid end to end along the world +z axis from this
// object's position. A chunk that falls `behind` chunks behind the followed car moves to the
// front, so the road never ends and never grows. Each chunk is a copy of one of `chunks` (inactive
// templates in the scene: road surface, lane marks, barriers, roadside dressing, whatever sits on
// the road, or prefabs named by `chunkPrefabs`, so a scenery not driven costs nothing); copy i uses
// template i modulo their number. A moved chunk comes back as it was made:
// every object in it that was switched off since (a picked-up item, a removed prop) is on again.
class HighwayRoad : public Component {
    ENG_TYPE(HighwayRoad)
public:
    static Ref<HighwayRoad> instance; // the last one started

    std::vector<Ref<GameObject>> chunks;  // templates, laid out over [0, chunkLength) on local z
    std::vector<std::string> chunkPrefabs; // more templates by resource path, loaded when the road starts
    float chunkLength = 40.0f;
    int chunkCount = 12; // copies in use
    int behind = 2;      // chunks kept behind the car
    int lanes = 4;
    float laneWidth = 3.6f;
    Ref<GameObject> follow; // the car the road is laid round; the highway player's when empty

    // Lane centres across the road (x), lane 0 leftmost.
    float laneX(int lane) const;
    int nearestLane(float x) const;
    float halfWidth() const { return 0.5f * laneWidth * static_cast<float>(lanes); }
    // Copies in use, in road order.
    const std::vector<Ref<GameObject>>& placed() const { return placed_; }
    // How many times a chunk moved to the front.
    long recycled() const { return recycled_; }
    // Front end of the laid road (world z).
    float frontZ() const;

    void start() override;
    void update() override;

private:
    struct Saved {
        Ref<GameObject> object;
        bool active;
    };
    void place(std::size_t copy, long slot);
    float followZ() const;

    std::vector<Ref<GameObject>> placed_;
    std::vector<std::vector<Saved>> states_; // per copy: its objects' own active flags as made
    std::vector<long> slots_;                // per copy: its slot along the road
    long firstSlot_ = 0;
    long recycled_ = 0;
};

} // namespace eng
