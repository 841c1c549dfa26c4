#pragma once
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Ref.h"
#include "platform/core/Routine.h"
#include "platform/core/TypeRegistry.h"

// The highway pickups, on the player's car (mode 5 only; elsewhere it switches itself off and
// ignores contacts). Timer: the time gauge for 5 s, the finer physics step, and in time attack
// `timerBonus` seconds more on the clock. Nitro: 30 s of full throttle at 140 km/h with traffic
// smashing and a wider camera. Magnet: coins within reach fly to the car for 10 s.
class PickUpCollision : public eng::Component {
    ENG_TYPE(PickUpCollision)
public:
    static eng::Ref<PickUpCollision> instance; // the one started last

    eng::Ref<eng::GameObject> BoostParticles;
    eng::Ref<eng::AudioSource> NitroSource;
    eng::Ref<eng::AudioClip> NitroClipEnd;
    bool isMagnet = false;
    float timerBonus = 5.0f;
    // The timer's slow-motion mark: set for 5 s of real time; nothing reads it.
    bool isSlowMotion = false;
    float targetTimeScale = 1.0f;
    eng::RoutineId co, co1;

    static constexpr double kBoostSeconds = 28.0, kEndingSeconds = 2.0;
    static constexpr float kNitroTopSpeed = 140.0f, kTopSpeed = 130.0f;
    static constexpr float kNitroFovStep = 10.0f, kNormalFov = 50.0f;
    static constexpr double kMagnetSeconds = 10.0;
    static constexpr float kTimerStep = 0.005f;
    static constexpr double kTimerSeconds = 5.0;

    void awake() override;
    void start() override;
    void update() override;
    void onTriggerEnter(eng::Collider& other) override;

private:
    static bool highwayMode();
    static bool soundOn();
    void timer(eng::GameObject& pickup);
    void nitro(eng::GameObject& pickup);
    void magnet(eng::GameObject& pickup);
    eng::Routine nitroRoutine();
    eng::Routine magnetRoutine();
    eng::Routine slowMotionRoutine();
};
