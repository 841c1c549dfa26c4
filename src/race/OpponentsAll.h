#pragma once
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Ref.h"
#include "platform/core/TypeRegistry.h"

// The computer-driven rivals of the mode 4 race, on their parent object. On the first frame the
// group moves to the start pose of the level being played; the countdown then switches the cars
// on and hands them the level's route (activeAllOpponents) and, when it ends, lets their driving
// AI take the wheel (startAllOpponents); until then the cars hold still on the grid.
class OpponentsAll : public eng::Component {
    ENG_TYPE(OpponentsAll)
public:
    static constexpr int kOpponentMode = 4;

    // The first one started.
    static eng::Ref<OpponentsAll> instance;

    std::vector<eng::Ref<eng::GameObject>> opponent;           // the cars, each with a VehicleAI
    std::vector<eng::Ref<eng::GameObject>> waypointsContainer; // one WaypointRoute object per level index
    eng::Ref<eng::GameObject> allOpponents;                    // the cars' parent
    std::vector<eng::Ref<eng::GameObject>> opponentStartPos;   // group start pose per level index
    int tempCounter = 0;                                       // level index in use

    void start() override;

    // Switches every car on and gives each the route of the level in use.
    void activeAllOpponents();
    // Lets every car's controller accept control, so its AI drives.
    void startAllOpponents();

private:
    // Takes the level in use and moves the group to its start pose, once: on the first frame, or
    // earlier when the countdown starts in the frame the group is switched on.
    void takeLevel();
    bool levelTaken_ = false;
};
