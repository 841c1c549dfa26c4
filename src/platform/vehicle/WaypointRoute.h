#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Transform.h"
#include "platform/core/TypeRegistry.h"

namespace eng {

class Scene;

// A route for the driving AI: the waypoints are the children of this object, in child order,
// each a pose on the road centre (position, and rotation facing the driving direction with its
// up axis off the road surface). Cars put on a waypoint stand on that pose, so routes made for
// respawning keep their waypoints a little above the road.
class WaypointRoute : public Component {
    ENG_TYPE(WaypointRoute)
public:
    bool closedLoop = false; // the last waypoint leads back to the first

    int count() const;
    // World pose of waypoint i (0 <= i < count()).
    Vec3 position(int i) const;
    Quat rotation(int i) const;
    Vec3 up(int i) const { return rotation(i) * kUp; }
    // Sum of the straight legs from the first waypoint to the last (and back when closed).
    float length() const;
    // The waypoint nearest to a point; -1 for an empty route.
    int nearest(const Vec3& point) const;

    struct Pose {
        Vec3 position{0.0f};
        Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    };
    // Makes a route object named `name` with one waypoint child per pose, in order.
    static WaypointRoute& create(Scene& scene, const std::string& name, const std::vector<Pose>& poses);

private:
    // The waypoints' world positions, as position() gives them, kept while the same children hang
    // under the route and no watched transform has been written (the route, its ancestors and
    // its waypoints are watched): the race's place read-out asks for every car every frame.
    // Boxes round runs of kRun waypoints, and round groups of kGroup runs, let nearest() pass over
    // the parts of the route that cannot hold a nearer one.
    static constexpr std::size_t kRun = 16;
    static constexpr std::size_t kGroup = 8;
    struct Box {
        Vec3 lo, hi;
    };
    const std::vector<Vec3>& worldPositions() const {
        if (positionsWrites_ == Transform::watchedWrites() && positionsHierarchy_ == Transform::hierarchyWrites())
            return positions_;
        return refreshPositions();
    }
    const std::vector<Vec3>& refreshPositions() const;
    mutable std::vector<Vec3> positions_;
    mutable std::vector<Box> runs_;
    mutable std::vector<Box> groups_;
    // A grid over the ground plane (x, z) of cells kCell wide (wider for a route spread too far
    // for kMaxGridCells): the waypoints of each cell, so that nearest() can look only round the
    // point when it knows a near waypoint already. A search that would ask more than
    // kMaxCellsAsked cells uses the boxes instead.
    static constexpr float kCell = 10.0f;
    static constexpr double kMaxGridCells = 1 << 18;
    static constexpr int kMaxCellsAsked = 49;
    void buildGrid() const;
    int cellOf(float v, float lo, int cells) const;
    mutable float cellSize_ = kCell, gridLoX_ = 0.0f, gridLoZ_ = 0.0f;
    mutable int gridX_ = 0, gridZ_ = 0;
    mutable std::vector<int> cellStart_; // gridX_ * gridZ_ + 1 offsets into cellItems_, row by row in z
    mutable std::vector<int> cellItems_;
    mutable std::vector<const Transform*> positionsOf_;
    mutable std::uint64_t positionsWrites_ = ~std::uint64_t{0};
    mutable std::uint64_t positionsHierarchy_ = ~std::uint64_t{0}; // Transform::hierarchyWrites() at the last check
    // The last few answers of nearest() while the positions hold: a point asked again (the race
    // clock and the place read-out both ask for the player's car) is answered at once, and the
    // answer for the nearest point asked before starts the search, so most runs' boxes are
    // passed over at the first look.
    struct Recent {
        Vec3 point{0.0f};
        int nearest = -1;
    };
    static constexpr std::size_t kRecent = 8;
    mutable std::array<Recent, kRecent> recent_{};
    mutable std::size_t recentCount_ = 0, recentNext_ = 0;
    void remember(const Vec3& point, int nearest) const;
};

} // namespace eng
