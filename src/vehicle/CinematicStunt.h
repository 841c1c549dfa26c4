#pragma once
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Ref.h"
#include "platform/core/Routine.h"
#include "platform/core/TypeRegistry.h"
#include "vehicle/ZoneCar.h"
#include "platform/vehicle/VehicleController.h"

// A slow-motion camera tour over a big jump: time slows to `lowTimeScale` with a fine physics
// step, a camera of its own visits its stations (held in scaled game time, so 0.05 s is 2.5 s on
// the clock at 0.02), then the race camera, time, the physics step and the controls come back.
// The stations are never rewound: the tour plays once per race.
class CinematicStunt : public eng::Component {
    ENG_TYPE(CinematicStunt)
public:
    static constexpr float kNormalFixedDeltaTime = 0.02f; // physics step the tour hands back

    eng::Ref<eng::GameObject> cinematicCam;
    eng::Ref<eng::VehicleController> activeCar;
    eng::Ref<eng::GameObject> playerCamera;
    std::vector<eng::Ref<eng::GameObject>> camPos;
    std::vector<float> camStay;
    float lowTimeScale = 0.02f;
    float myFixedDeltaTime = 0.004f;
    int posCounter = 0;

    void start() override;
    void onTriggerEnter(eng::Collider& other) override;
    eng::Routine changeCamPos(double wait);
    eng::Routine changeCam(double wait);

private:
    zonecar::Contact contact_;
};
