#pragma once
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/core/Routine.h"
#include "platform/core/TypeRegistry.h"
#include "vehicle/ZoneCar.h"
#include "platform/vehicle/VehicleController.h"

// A stunt zone on the track. By `purpose`: 0 plays one of its stunt clips on the car (rotation
// frozen for half a second, the camera reframed, a landing shake armed), 1 turns the car to a
// set orientation, 2 pulls the race camera back, 3 swings it to a side angle.
class performStunt : public eng::Component {
    ENG_TYPE(performStunt)
public:
    static constexpr int kStuntAnim = 0, kOrientation = 1, kCamDistance = 2, kCamSideAngle = 3;
    static constexpr double kRotationHold = 0.5; // s of game time the rotation stays frozen

    int purpose = kStuntAnim;
    std::vector<std::string> stuntAnim;
    float stuntAnimSpeed = 1.0f;
    int stuntAnimToPlay = 0;
    bool playRandomStuntAnim = true;
    bool isStuntAnimWithDistance = false;
    bool isStuntAnimWithSideAngle = true;
    bool selfDestroy = false;
    float camSideAngle = 30.0f;
    float camDistance = 10.0f;
    float camHeight = 2.0f;
    float camNormalAngleDelay = 1.0f;
    eng::Vec3 setPlayerRotation{0.0f};
    eng::Ref<eng::VehicleController> activeCar;

    void onTriggerEnter(eng::Collider& other) override;
    eng::Routine rotationSetteled(double wait);

private:
    zonecar::Contact contact_;
    void stunt();
    void sideAngle() const;
};
