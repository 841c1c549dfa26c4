#pragma once
#include "platform/anim/Animator.h"
#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Ref.h"
#include "platform/core/TypeRegistry.h"
#include "platform/vehicle/VehicleController.h"

// The landing trigger of a drop-in intro: the car that lands stops the intro's animation, is held
// still, and the camera changes to one that follows it; the decoy car goes.
class LandPlayer : public eng::Component {
    ENG_TYPE(LandPlayer)
public:
    eng::Ref<eng::Animator> myStartAnim;
    eng::Ref<eng::GameObject> cam2, cam3, otherFallingCar;
    eng::Ref<eng::VehicleController> myCar;

    void onTriggerEnter(eng::Collider& other) override;
};
