#include "platform/vehicle/WaypointRoute.h"

#include <limits>

#include "platform/core/GameObject.h"
#include "platform/core/Scene.h"
#include "platform/core/Transform.h"

namespace eng {

void WaypointRoute::reflect(Fields<WaypointRoute>& f) { f.field("closedLoop", &WaypointRoute::closedLoop); }
ENG_REGISTER_COMPONENT(WaypointRoute)

int WaypointRoute::count() const { return transform().childCount(); }

Vec3 WaypointRoute::position(int i) const { return transform().child(i)->position(); }

Quat WaypointRoute::rotation(int i) const { return transform().child(i)->rotation(); }

float WaypointRoute::length() const {
    const int n = count();
    float total = 0.0f;
    for (int i = 1; i < n; ++i) total += glm::distance(position(i - 1), position(i));
    if (closedLoop && n > 1) total += glm::distance(position(n - 1), position(0));
    return total;
}

int WaypointRoute::nearest(const Vec3& point) const {
    int best = -1;
    float bestD = std::numeric_limits<float>::max();
    for (int i = 0; i < count(); ++i) {
        const Vec3 d = position(i) - point;
        const float d2 = glm::dot(d, d);
        if (d2 < bestD) {
            bestD = d2;
            best = i;
        }
    }
    return best;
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
