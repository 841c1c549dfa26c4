/*
 * Shakes a transform by giving it a random local rotation around a remembered rest pose.
 * shakecamera() only raises shaketrue; update() does the work over the following frames, counting
 * tempShakeDuration down, then restores the pose, refills the timer and lowers the flag.
 */
#include "camera/CameraShake.h"

#include "platform/core/Time.h"
#include "platform/core/Transform.h"
#include "platform/util/Random.h"
#include "race/GameManager.h"

eng::Ref<CameraShake> CameraShake::instance;

void CameraShake::reflect(eng::Fields<CameraShake>& f) {
    f.instance(&CameraShake::instance)
        .field("camTransform", &CameraShake::camTransform)
        .field("shakeDuration", &CameraShake::shakeDuration)
        .field("tempShakeDuration", &CameraShake::tempShakeDuration)
        .field("shakeAmount", &CameraShake::shakeAmount)
        .field("decreaseFactor", &CameraShake::decreaseFactor)
        .field("shaketrue", &CameraShake::shaketrue)
        .field("originalPos", &CameraShake::originalPos)
        .op("shakecamera", &CameraShake::shakecamera)
        .op("smallShakeCamera", &CameraShake::smallShakeCamera)
        .op("stopshakecamera", &CameraShake::stopshakecamera);
}
ENG_REGISTER_COMPONENT(CameraShake)

namespace {

// A point inside the unit ball, evenly spread, from the engine's seeded generator.
eng::Vec3 insideUnitSphere() {
    // Draws from the enclosing cube until a point falls inside the ball: (0.9, 0.9, 0) has squared
    // length 1.62 and is rejected, (0.5, 0.5, 0.5) has 0.75 and is taken.
    for (;;) {
        const eng::Vec3 p(eng::Random::range(-1.0f, 1.0f), eng::Random::range(-1.0f, 1.0f),
                          eng::Random::range(-1.0f, 1.0f));
        if (glm::dot(p, p) <= 1.0f) return p;
    }
}

} // namespace

eng::Transform* CameraShake::shaken() const {
    return camTransform ? &camTransform->transform() : &transform();
}

void CameraShake::awake() {
    if (!camTransform) camTransform = &gameObject();
}

// originalPos holds Euler angles, not a position, and is taken afresh at each enable.
void CameraShake::onEnable() { originalPos = shaken()->localEulerAngles(); }

void CameraShake::start() {
    if (!instance) instance = this;
    tempShakeDuration = shakeDuration;
}

void CameraShake::shakecamera() { shaketrue = true; }

void CameraShake::smallShakeCamera() {
    shakeAmount = kSmallShakeAmount;
    shakecamera();
}

void CameraShake::stopshakecamera() { shaketrue = false; }

void CameraShake::update() {
    if (!shaketrue) return;
    eng::Transform* t = shaken();
    if (tempShakeDuration > 0.0f) {
        // Offsets from the rest pose, not from the last frame's angles, so the shake cannot drift.
        t->setLocalEulerAngles(originalPos + insideUnitSphere() * shakeAmount);
        // A duration of 1 with a decreaseFactor of 2 lasts about half a second.
        tempShakeDuration -= eng::Time::deltaTime() * decreaseFactor;
        return;
    }
    t->setLocalEulerAngles(originalPos);
    // Refilled here so the next shakecamera() runs its full length.
    tempShakeDuration = shakeDuration;
    shaketrue = false;
    // One landing-shake permission gives one shake.
    if (GameManager* gm = GameManager::instance.get()) gm->allowLandingJerk = false;
}
