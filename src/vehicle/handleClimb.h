#pragma once
#include "platform/anim/Animator.h"
#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/core/Routine.h"
#include "platform/core/TypeRegistry.h"

// A wall-climb section (on its entry trigger): the building starts its animation and gravity turns
// to `newGravityDirection` so the car drives up it; 4.5 s later (real time) gravity is normal
// again and the building stops, 2 s after that it is back in place for the next car. The camera
// bumps 3.5 s in. A second entry during a climb does nothing.
class handleClimb : public eng::Component {
    ENG_TYPE(handleClimb)
public:
    eng::Ref<eng::Animator> myAnimator;
    bool once = false;
    eng::Vec3 newGravityDirection{0.0f, 0.0f, 9.8f};
    eng::Vec3 buildingPos{0.0f};
    eng::Quat buildingRot{1.0f, 0.0f, 0.0f, 0.0f};

    static constexpr double kClimbSeconds = 4.5, kResetSeconds = 2.0, kBumpSeconds = 3.5;
    static constexpr float kBumpValue = 0.5f;

    void start() override;
    void onTriggerEnter(eng::Collider& other) override;

    eng::Routine makeitfalse();
    eng::Routine callBumps();
    eng::Routine resetBuilding();
};
