#pragma once
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Ref.h"
#include "platform/core/TypeRegistry.h"

class Manager;

// One parkour course of the challenge world. Enabling the course (its challenge starting) puts
// the player's car on `startPos` and lights checkpoint 0; the checkpoints then light one at a
// time as the car reaches them. The course ends at its finish trigger (tag "Complete"), not at the
// last checkpoint. Disabling the course resets it.
class LevelManagerParkOur : public eng::Component {
    ENG_TYPE(LevelManagerParkOur)
public:
    eng::Ref<eng::GameObject> startPos;
    int currentCheckPoint = 0; // the lit checkpoint, the one to reach next
    std::vector<eng::Ref<eng::GameObject>> checkPoints;
    eng::Ref<Manager> manager;

    // Back to checkpoint 0, lit alone.
    void ResetAll();
    // The lit checkpoint was reached: it goes out and the next one lights (the last one stays the
    // current index once passed).
    void checkPointsfunc();

    // The course active in the scene, or null.
    static LevelManagerParkOur* active();

    void awake() override;
    void onEnable() override;
    void onDisable() override;
};
