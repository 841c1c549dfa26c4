/*
 * Lays a fixed set of chunk copies and keeps moving the rearmost one to the front as the followed
 * car drives on; it also answers where the lanes are. Positions along the road are counted in
 * slots of `chunkLength`, and the copies always fill consecutive slots from `firstSlot_` on.
 * `start` makes the copies and notes which of their objects are on, and `update` moves them and
 * restores those flags. `placed_`, `states_` and `slots_` share one index per copy and must grow
 * together.
 */
#include "platform/highway/HighwayRoad.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/highway/HighwayPlayer.h"
#include "platform/vehicle/VehicleController.h"

namespace eng {

Ref<HighwayRoad> HighwayRoad::instance;

void HighwayRoad::reflect(Fields<HighwayRoad>& f) {
    f.instance(&HighwayRoad::instance)
        .field("chunks", &HighwayRoad::chunks)
        .field("chunkPrefabs", &HighwayRoad::chunkPrefabs)
        .field("chunkLength", &HighwayRoad::chunkLength)
        .field("chunkCount", &HighwayRoad::chunkCount)
        .field("behind", &HighwayRoad::behind)
        .field("lanes", &HighwayRoad::lanes)
        .field("laneWidth", &HighwayRoad::laneWidth)
        .field("follow", &HighwayRoad::follow);
}
ENG_REGISTER_COMPONENT(HighwayRoad)

namespace {
// Lists an object and all its descendants, parents first.
void collect(GameObject& g, std::vector<GameObject*>& out) {
    out.push_back(&g);
    for (Transform* c : g.transform().children()) collect(c->gameObject(), out);
}
} // namespace

// Lanes are centred on this object: with 4 lanes of 3.6 m, lane 0 lies at -5.4 m and lane 3 at
// +5.4 m from it.
float HighwayRoad::laneX(int lane) const {
    return transform().position().x + (static_cast<float>(lane) - 0.5f * static_cast<float>(lanes - 1)) * laneWidth;
}

// The inverse of `laneX`, rounded: an offset of -2 m gives 0.94, so lane 1. Positions off the road
// give the outermost lane on that side.
int HighwayRoad::nearestLane(float x) const {
    const float rel = (x - transform().position().x) / laneWidth + 0.5f * static_cast<float>(lanes - 1);
    return std::clamp(static_cast<int>(std::lround(rel)), 0, std::max(0, lanes - 1));
}

float HighwayRoad::frontZ() const {
    return transform().position().z + static_cast<float>(firstSlot_ + static_cast<long>(placed_.size())) * chunkLength;
}

// Without `follow` or a player car the road's own position stands in, so the road can be laid
// before there is a car.
float HighwayRoad::followZ() const {
    if (follow) return follow->transform().position().z;
    if (HighwayPlayer* p = HighwayPlayer::instance.get())
        if (VehicleController* v = p->vehicle.get()) return v->transform().position().z;
    return transform().position().z;
}

void HighwayRoad::start() {
    // Set before the early return below, so lane queries work even when no road is laid.
    instance = this;
    std::vector<GameObject*> templates;
    for (const auto& t : chunks)
        if (t) templates.push_back(t.get());
    for (const std::string& path : chunkPrefabs)
        if (auto* t = resources().load<GameObject>(path)) templates.push_back(t);
    if (templates.empty()) {
        Log::error("HighwayRoad on \"" + gameObject().path() + "\": no road chunk templates; no road is laid");
        return;
    }
    if (chunkLength <= 0.0f) chunkLength = 40.0f;
    // Leaves room for the chunks behind, the car's own chunk and at least one ahead.
    chunkCount = std::max(chunkCount, behind + 2);
    for (int i = 0; i < chunkCount; ++i) {
        GameObject& copy = scene().instantiate(*templates[static_cast<std::size_t>(i) % templates.size()], &transform());
        copy.setName(copy.name() + "_" + std::to_string(i));
        copy.setActive(true);
        std::vector<GameObject*> all;
        collect(copy, all);
        std::vector<Saved> saved;
        saved.reserve(all.size());
        // Noted after the copy itself is switched on, so a recycled chunk comes back on even
        // though its template is inactive.
        for (GameObject* g : all) saved.push_back({g, g->activeSelf()});
        placed_.push_back(&copy);
        states_.push_back(std::move(saved));
        slots_.push_back(0);
    }
    // Start with the car's chunk `behind` chunks from the back.
    const long carSlot = static_cast<long>(std::floor((followZ() - transform().position().z) / chunkLength));
    firstSlot_ = carSlot - behind;
    for (std::size_t i = 0; i < placed_.size(); ++i) place(i, firstSlot_ + static_cast<long>(i));
}

// The slot is recorded even if the copy no longer exists, so the loop in `update` still moves on
// to the next one.
void HighwayRoad::place(std::size_t copy, long slot) {
    slots_[copy] = slot;
    if (GameObject* g = placed_[copy].get())
        g->transform().setLocalPosition(Vec3(0.0f, 0.0f, static_cast<float>(slot) * chunkLength));
}

void HighwayRoad::update() {
    if (placed_.empty()) return;
    const long carSlot = static_cast<long>(std::floor((followZ() - transform().position().z) / chunkLength));
    // Every chunk that is too far behind goes to the front, as it was made.
    while (carSlot - firstSlot_ > behind) {
        const auto back = static_cast<std::size_t>(std::min_element(slots_.begin(), slots_.end()) - slots_.begin());
        for (const Saved& s : states_[back])
            if (s.object && s.object->activeSelf() != s.active) s.object->setActive(s.active);
        place(back, firstSlot_ + static_cast<long>(placed_.size()));
        ++firstSlot_;
        ++recycled_;
    }
}

} // namespace eng
