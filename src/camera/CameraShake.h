#pragma once
#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/core/TypeRegistry.h"

// Shakes the race camera rig: while a shake runs, the shaken object's local rotation jitters
// around its rest angles by up to `shakeAmount` degrees on each axis, for `shakeDuration` seconds
// of game time (run down `decreaseFactor` times as fast). A finished shake puts the rest angles
// back and ends the race controller's landing-shake permission, so one permission gives one
// shake.
class CameraShake : public eng::Component {
    ENG_TYPE(CameraShake)
public:
    // The first one started.
    static eng::Ref<CameraShake> instance;

    eng::Ref<eng::GameObject> camTransform; // the object shaken; its own object when not set
    float shakeDuration = 0.0f;     // seconds of one shake
    float tempShakeDuration = 0.0f; // seconds left of the running shake
    float shakeAmount = 0.7f;       // degrees
    float decreaseFactor = 1.0f;
    bool shaketrue = false;         // a shake is running
    eng::Vec3 originalPos{0.0f};    // rest local Euler angles of camTransform

    static constexpr float kSmallShakeAmount = 0.5f;

    // Starts a shake (a running one goes on with the time it has left).
    void shakecamera();
    // Softer shakes from here on, and one starts now.
    void smallShakeCamera();
    // Stops at once, leaving the rotation where it is.
    void stopshakecamera();

    void awake() override;
    void onEnable() override;
    void start() override;
    void update() override;

private:
    eng::Transform* shaken() const;
};
