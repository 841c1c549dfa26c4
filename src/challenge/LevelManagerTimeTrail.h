#pragma once
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Ref.h"
#include "platform/core/Routine.h"
#include "platform/core/TypeRegistry.h"
#include "platform/ui/Text.h"

class Manager;

// One time-trial course of the challenge world: a countdown of `totalSeconds` runs while the car
// drives through the checkpoints, lit one at a time in order; the last one completes the
// challenge and stops the countdown, the countdown reaching 0 fails it. The read-outs show the
// time left and the checkpoints passed out of "/" + their number. Disabling the course resets it.
class LevelManagerTimeTrail : public eng::Component {
    ENG_TYPE(LevelManagerTimeTrail)
public:
    static eng::Ref<LevelManagerTimeTrail> instance; // the course enabled last

    int totalSeconds = 60;
    int seconds = 0;
    int currentCheckPoint = 0;
    eng::Ref<eng::Text> timeText, checkPointsText, totalCheckpointsText;
    eng::Ref<eng::GameObject> objectsForTime;
    std::vector<eng::Ref<eng::GameObject>> checkPoints;
    eng::Ref<eng::GameObject> startPos;
    eng::RoutineId coroutine;
    eng::Ref<Manager> manager;

    void startTimer();
    void checkPointsfunc();
    void onLeaveLevel();
    void DisplayTime(float timeToDisplay);
    eng::Routine countdown();

    void awake() override;
    void onEnable() override;
    void onDisable() override;

private:
    void stopCountdown();
};
