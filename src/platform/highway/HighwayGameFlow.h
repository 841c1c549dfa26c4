#pragma once
#include <functional>
#include <map>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Ref.h"
#include "platform/core/TypeRegistry.h"
#include "platform/highway/HighwayChoice.h"

namespace eng {

// The run's flow. On creation it reads the sub-mode and scenery (HighwayChoice), switches on the
// scenery's root among `sceneries` and sets the traffic's direction layout. On the first frame the
// player handler puts the car on the road, held; after `startWait` seconds the car is released,
// the run-started listeners run and `gamePlayPanel` shows (a second routine repeats those two
// calls `startWait` later, for listeners that came late).
//
// Game over. One-way and two-way: the first crash ends the run; time attack: the clock reaching
// zero does (a crash there costs `crashPenalty` seconds instead). At game over the game-over
// listeners run once and the car loses its controls; then the player-died event is raised and,
// except in time attack (whose car rolls out), the time scale goes to 0.
//
// Time attack: the clock starts at `startClock` seconds, runs down in game time, and every
// `bonusDistance` km adds `bonusSeconds`; addTime() adds more (the timer pickups).
class HighwayGameFlow : public Component {
    ENG_TYPE(HighwayGameFlow)
public:
    static Ref<HighwayGameFlow> instance; // the last one woken

    std::vector<Ref<GameObject>> sceneries; // one root per scenery index
    Ref<GameObject> gamePlayPanel;
    float startWait = 4.0f;
    float startClock = 45.0f;
    float bonusDistance = 1.0f; // km
    float bonusSeconds = 10.0f;
    float crashPenalty = 5.0f;

    HighwayChoice::SubMode mode = HighwayChoice::SubMode::OneWay;
    int scenery = 0;
    bool started = false;  // the car is released
    bool over = false;
    float clock = 0.0f;    // time attack: seconds left

    bool timeAttack() const { return mode == HighwayChoice::SubMode::TimeAttack; }
    void addTime(float seconds);
    void gameOver();

    int addRunStartedListener(std::function<void()> l);
    int addGameOverListener(std::function<void()> l);
    void removeListener(int id);

    void awake() override;
    void start() override;
    void update() override;

private:
    Routine startRoutine_(double wait);
    void release();
    std::map<int, std::function<void()>> started_, over_;
    int nextId_ = 1;
    int crashListener_ = 0;
    float nextBonusKm_ = 0.0f;
};

} // namespace eng
