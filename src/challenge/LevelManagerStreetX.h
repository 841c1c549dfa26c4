#pragma once
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Ref.h"
#include "platform/core/Routine.h"
#include "platform/core/TypeRegistry.h"
#include "platform/ui/Text.h"

class Manager;
namespace eng {
class Collider;
}

// One street-X course of the challenge world: a countdown of `totalSeconds` runs while the car
// breaks yellow boxes (each fills the progress bar by 1 / `totalPointsForFill`) and avoids red
// ones (each takes one point back, never below 0). A full bar completes the challenge and stops
// the countdown; the countdown reaching 0 fails it. Enabling the course puts the car on its start
// and sets every box up again; disabling it clears the bar, the time and the boxes.
class LevelManagerStreetX : public eng::Component {
    ENG_TYPE(LevelManagerStreetX)
public:
    static eng::Ref<LevelManagerStreetX> instance; // the course enabled last

    std::vector<eng::Ref<eng::GameObject>> allHitingObjects; // yellow ("hitYellow") and red ("hitRed") boxes
    int totalSeconds = 60;
    int seconds = 0;
    float scoreValue = 0.0f;
    int totalPointsForFill = 10;
    eng::Ref<eng::Text> timeText;
    eng::Ref<eng::GameObject> objectsforBar;
    eng::Ref<eng::GameObject> startPos;
    eng::RoutineId co;
    eng::Ref<Manager> manager;

    void StartTimer();
    void HitYellowObjects(eng::Collider& other);
    void HitRed(eng::Collider& other);
    void onLeaveLevelStreetX();
    void DisplayTime(float timeToDisplay);
    eng::Routine countdown();

    void awake() override;
    void onEnable() override;
    void onDisable() override;

private:
    void showFill();
    void stopCountdown();
};
