#pragma once
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Ref.h"
#include "platform/core/TypeRegistry.h"
#include "platform/ui/Text.h"
#include "platform/vehicle/WaypointRoute.h"

namespace eng {
class VehicleAI;
}

// The player's place in a race against the computer-driven rivals, shown as "2/4" while the race
// runs. Places come from how far along the rivals' route each car is (the waypoint nearest to it,
// plus the part of the leg beyond); cars that have finished the route keep their lead. Outside
// mode 4 (no rivals) the read-out stays hidden.
class RacePositionHud : public eng::Component {
    ENG_TYPE(RacePositionHud)
public:
    eng::Ref<eng::Text> positionText;
    eng::Ref<eng::GameObject> panel; // shown only while there are rivals
    int place = 0;                   // 1 = leading; 0 until known
    int racers = 0;

    void update() override;

    // How far along `route` a point is, in waypoints (fractional).
    static float progress(const eng::WaypointRoute& route, const eng::Vec3& at);
    static std::string label(int place, int racers) { return std::to_string(place) + "/" + std::to_string(racers); }

private:
    std::vector<eng::Ref<eng::VehicleAI>> rivalAis_; // the AI last found for the car in each slot
    const eng::VehicleAI* aiOf(std::size_t slot, const eng::GameObject& car);
    struct Rival {
        const eng::GameObject* car = nullptr; // null: the slot is not racing this frame
        const eng::VehicleAI* ai = nullptr;
    };
    std::vector<Rival> rivalsNow_; // this frame's, kept for its room
    int shownPlace_ = 0, shownRacers_ = 0;
    std::string shown_; // the label last written
};
