#pragma once
#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/TypeRegistry.h"

class Manager;

// On the player's car: turns the tags of the triggers it enters and leaves into challenge events.
//   "parkour" / "streetX" / "timeTrail"  objective point: its panel shows (with the reward of the
//                                        challenge's next level) on entry and hides on exit
//   "Complete"     the parkour finish
//   "checkPoint"   the running parkour or time trial moves on; the checkpoint sound plays when
//                  the sound switch is on (also in free drive)
//   "hitYellow" / "hitRed"  a street-X box breaks (a red one also vibrates the device)
//   "Fire"         a burning hazard: it blows the car up and away and goes out
class ObjectiveCollider : public eng::Component {
    ENG_TYPE(ObjectiveCollider)
public:
    static constexpr float kFireForce = 400000.0f;

    eng::Ref<Manager> manager;

    void start() override;
    void onTriggerEnter(eng::Collider& other) override;
    void onTriggerExit(eng::Collider& other) override;
};
