#include "platform/vehicle/WaypointRoute.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/core/GameObject.h"
#include "platform/core/Scene.h"
#include "platform/core/Transform.h"

namespace eng {

void WaypointRoute::reflect(Fields<WaypointRoute>& f) { f.field("closedLoop", &WaypointRoute::closedLoop); }
ENG_REGISTER_COMPONENT(WaypointRoute)

int WaypointRoute::count() const { return transform().childCount(); }

Vec3 WaypointRoute::position(int i) const {
    // The kept world positions are the products a waypoint's position() makes, to the bit.
    const std::vector<Vec3>& at = worldPositions();
    if (i >= 0 && static_cast<std::size_t>(i) < at.size()) return at[static_cast<std::size_t>(i)];
    return transform().child(i)->position();
}

Quat WaypointRoute::rotation(int i) const { return transform().child(i)->rotation(); }

float WaypointRoute::length() const {
    const int n = count();
    float total = 0.0f;
    for (int i = 1; i < n; ++i) total += glm::distance(position(i - 1), position(i));
    if (closedLoop && n > 1) total += glm::distance(position(n - 1), position(0));
    return total;
}

const std::vector<Vec3>& WaypointRoute::refreshPositions() const {
    const Transform& route = transform();
    const std::vector<Transform*>& kids = route.children();
    positionsHierarchy_ = Transform::hierarchyWrites();
    if (positionsWrites_ == Transform::watchedWrites() && positionsOf_.size() == kids.size() &&
        std::equal(kids.begin(), kids.end(), positionsOf_.begin()))
        return positions_;
    recentCount_ = recentNext_ = 0;
    for (const Transform* t = &route; t; t = t->parent()) t->markWatched();
    positions_.resize(kids.size());
    positionsOf_.resize(kids.size());
    const Mat4 toWorld = route.localToWorld(); // what each waypoint's position() multiplies by
    for (std::size_t i = 0; i < kids.size(); ++i) {
        kids[i]->markWatched();
        positions_[i] = Vec3(toWorld * Vec4(kids[i]->localPosition(), 1.0f));
        positionsOf_[i] = kids[i];
    }
    runs_.resize((kids.size() + kRun - 1) / kRun);
    for (std::size_t r = 0; r < runs_.size(); ++r) {
        Box& b = runs_[r];
        b.lo = b.hi = positions_[r * kRun];
        for (std::size_t i = r * kRun; i < std::min(kids.size(), (r + 1) * kRun); ++i) {
            b.lo = glm::min(b.lo, positions_[i]);
            b.hi = glm::max(b.hi, positions_[i]);
        }
    }
    groups_.resize((runs_.size() + kGroup - 1) / kGroup);
    for (std::size_t g = 0; g < groups_.size(); ++g) {
        Box& b = groups_[g];
        b = runs_[g * kGroup];
        for (std::size_t r = g * kGroup; r < std::min(runs_.size(), (g + 1) * kGroup); ++r) {
            b.lo = glm::min(b.lo, runs_[r].lo);
            b.hi = glm::max(b.hi, runs_[r].hi);
        }
    }
    buildGrid();
    positionsWrites_ = Transform::watchedWrites();
    return positions_;
}

int WaypointRoute::cellOf(float v, float lo, int cells) const {
    // Clamped before the cast, so any finite value gives a cell of the grid.
    const float c = std::floor((v - lo) / cellSize_);
    return static_cast<int>(std::clamp(c, 0.0f, static_cast<float>(cells - 1)));
}

void WaypointRoute::buildGrid() const {
    cellStart_.clear();
    cellItems_.clear();
    gridX_ = gridZ_ = 0;
    if (positions_.empty()) return;
    Vec3 lo = positions_.front(), hi = lo;
    for (const Vec3& p : positions_) {
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    if (!std::isfinite(hi.x - lo.x) || !std::isfinite(hi.z - lo.z)) return; // the boxes serve such a route
    cellSize_ = kCell;
    const auto cellsAlong = [&](float span) { return std::floor(static_cast<double>(span) / cellSize_) + 1.0; };
    while (cellsAlong(hi.x - lo.x) * cellsAlong(hi.z - lo.z) > kMaxGridCells) cellSize_ *= 2.0f;
    gridLoX_ = lo.x;
    gridLoZ_ = lo.z;
    gridX_ = static_cast<int>(cellsAlong(hi.x - lo.x));
    gridZ_ = static_cast<int>(cellsAlong(hi.z - lo.z));
    // Waypoint indices by cell (counting sort, ascending within a cell).
    cellStart_.assign(static_cast<std::size_t>(gridX_) * static_cast<std::size_t>(gridZ_) + 1, 0);
    cellItems_.resize(positions_.size());
    const auto cell = [&](const Vec3& p) {
        return static_cast<std::size_t>(cellOf(p.z, gridLoZ_, gridZ_)) * static_cast<std::size_t>(gridX_) +
               static_cast<std::size_t>(cellOf(p.x, gridLoX_, gridX_));
    };
    for (const Vec3& p : positions_) ++cellStart_[cell(p) + 1];
    for (std::size_t c = 1; c < cellStart_.size(); ++c) cellStart_[c] += cellStart_[c - 1];
    std::vector<int> next(cellStart_.begin(), cellStart_.end() - 1);
    for (std::size_t i = 0; i < positions_.size(); ++i)
        cellItems_[static_cast<std::size_t>(next[cell(positions_[i])]++)] = static_cast<int>(i);
}

int WaypointRoute::nearest(const Vec3& point) const {
    const std::vector<Vec3>& at = worldPositions();
    const auto squared = [&](std::size_t i) {
        const Vec3 d = at[i] - point;
        return glm::dot(d, d);
    };
    // The answer is the first waypoint of the smallest squared distance, whatever the search
    // starts from: a start only makes more runs' boxes too far to look into.
    int best = -1;
    float bestD = std::numeric_limits<float>::max();
    float startGap = std::numeric_limits<float>::infinity();
    for (std::size_t k = 0; k < recentCount_; ++k) {
        const Recent& r = recent_[k];
        if (r.point == point) return r.nearest;
        const Vec3 d = r.point - point;
        if (glm::dot(d, d) < startGap) {
            startGap = glm::dot(d, d);
            best = r.nearest;
        }
    }
    if (best >= 0) {
        bestD = squared(static_cast<std::size_t>(best));
        if (!(bestD < std::numeric_limits<float>::max())) {
            best = -1;
            bestD = std::numeric_limits<float>::max();
        }
    }
    // Near a waypoint already known (the usual case: the answer for a point asked just before),
    // the grid's cells round the circle of that distance hold every waypoint as near or nearer.
    // Each coordinate difference is at most the distance, and the one cell more on every side
    // covers the rounding of the cells' bounds.
    if (best >= 0 && gridX_ > 0 && std::isfinite(point.x) && std::isfinite(point.z)) {
        const float reach = std::sqrt(bestD) * 1.001f;
        const int x0 = std::max(0, cellOf(point.x - reach, gridLoX_, gridX_) - 1);
        const int x1 = std::min(gridX_ - 1, cellOf(point.x + reach, gridLoX_, gridX_) + 1);
        const int z0 = std::max(0, cellOf(point.z - reach, gridLoZ_, gridZ_) - 1);
        const int z1 = std::min(gridZ_ - 1, cellOf(point.z + reach, gridLoZ_, gridZ_) + 1);
        if (std::isfinite(reach) && (x1 - x0 + 1) * (z1 - z0 + 1) <= kMaxCellsAsked) {
            for (int z = z0; z <= z1; ++z) {
                const std::size_t row = static_cast<std::size_t>(z) * static_cast<std::size_t>(gridX_);
                const int* item = cellItems_.data() + cellStart_[row + static_cast<std::size_t>(x0)];
                const int* end = cellItems_.data() + cellStart_[row + static_cast<std::size_t>(x1) + 1];
                for (; item != end; ++item) {
                    const float d2 = squared(static_cast<std::size_t>(*item));
                    if (d2 < bestD || (d2 == bestD && *item < best)) {
                        bestD = d2;
                        best = *item;
                    }
                }
            }
            remember(point, best);
            return best;
        }
    }
    // No waypoint in a box is nearer than the box: each coordinate difference is at least the
    // box's gap on that axis, and rounding keeps that order, so the squared distance of a waypoint
    // is never smaller than its box's. A group's box holds its runs' boxes, so the same holds for it.
    const auto far = [&](const Box& b) {
        const Vec3 gap = glm::max(glm::max(b.lo - point, point - b.hi), Vec3(0.0f));
        return glm::dot(gap, gap) > bestD;
    };
    for (std::size_t g = 0; g < groups_.size(); ++g) {
        if (far(groups_[g])) continue;
        for (std::size_t r = g * kGroup; r < std::min(runs_.size(), (g + 1) * kGroup); ++r) {
            if (far(runs_[r])) continue;
            for (std::size_t i = r * kRun; i < std::min(at.size(), (r + 1) * kRun); ++i) {
                const float d2 = squared(i);
                if (d2 < bestD || (d2 == bestD && static_cast<int>(i) < best)) {
                    bestD = d2;
                    best = static_cast<int>(i);
                }
            }
        }
    }
    if (best >= 0) remember(point, best);
    return best;
}

void WaypointRoute::remember(const Vec3& point, int nearest) const {
    recent_[recentNext_] = {point, nearest};
    recentNext_ = (recentNext_ + 1) % kRecent;
    recentCount_ = std::min(recentCount_ + 1, kRecent);
}

WaypointRoute& WaypointRoute::create(Scene& scene, const std::string& name, const std::vector<Pose>& poses) {
    GameObject& root = scene.createObject(name);
    auto* route = root.addComponent<WaypointRoute>();
    for (std::size_t i = 0; i < poses.size(); ++i) {
        GameObject& w = scene.createObject("Waypoint" + std::to_string(i), &root.transform());
        w.transform().setPosition(poses[i].position);
        w.transform().setRotation(poses[i].rotation);
    }
    return *route;
}

} // namespace eng
