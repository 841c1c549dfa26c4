#pragma once
#include "platform/audio/AudioSource.h"
#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/core/Routine.h"
#include "platform/core/TypeRegistry.h"

// One highway coin: counts once into the run's coins when the car touches it, hides for 2 s and
// comes back at its rest position; while the magnet is on, a coin within 13 m flies to the car.
class CoinPickUp : public eng::Component {
    ENG_TYPE(CoinPickUp)
public:
    eng::Ref<eng::GameObject> CoinParticles; // the collect burst
    eng::Ref<eng::GameObject> obj;           // the visible coin
    eng::Ref<eng::AudioSource> source;
    eng::Ref<eng::GameObject> player;
    eng::Vec3 OriginalPos{0.0f};             // local rest position

    static constexpr double kHiddenSeconds = 2.0;
    static constexpr float kMagnetReach = 13.0f;
    static constexpr float kMagnetSpeed = 55.0f; // m/s
    static constexpr int kBurstMemoryMB = 256;

    void start() override;
    void fixedUpdate() override;
    void onTriggerEnter(eng::Collider& other) override;

private:
    eng::Routine comeBack();
    bool hidden_ = false; // collected and not back yet: a second touch does not count
};
