/*
 * Orbits a target by moving this object onto it and turning it a little each frame, while the
 * pivot child keeps a fixed local offset and so sweeps the circle. awake() makes sure a pivot
 * exists before update() places it. The field of view is only published in targetFOV; nothing here
 * applies it to a camera.
 */
#include "platform/vehicle/camera/VehicleCinematicCamera.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/constants.hpp>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Time.h"
#include "platform/core/Transform.h"
#include "platform/vehicle/VehicleController.h"

namespace eng {

void VehicleCinematicCamera::reflect(Fields<VehicleCinematicCamera>& f) {
    f.field("pivot", &VehicleCinematicCamera::pivot)
        .field("target", &VehicleCinematicCamera::target)
        .field("distance", &VehicleCinematicCamera::distance)
        .field("height", &VehicleCinematicCamera::height)
        .field("orbitSpeed", &VehicleCinematicCamera::orbitSpeed)
        .field("minFOV", &VehicleCinematicCamera::minFOV)
        .field("maxFOV", &VehicleCinematicCamera::maxFOV)
        .field("fovPeriod", &VehicleCinematicCamera::fovPeriod)
        .field("targetFOV", &VehicleCinematicCamera::targetFOV);
}
ENG_REGISTER_COMPONENT(VehicleCinematicCamera)

Transform* VehicleCinematicCamera::currentTarget() const {
    if (GameObject* t = target.get()) return &t->transform();
    if (VehicleController* car = VehicleController::playerCar()) return &car->transform();
    return nullptr;
}

void VehicleCinematicCamera::awake() {
    if (pivot) return;
    if (Transform* child = transform().find("pivot")) {
        pivot = &child->gameObject();
    } else if (Scene* s = gameObject().scene()) {
        pivot = &s->createObject("pivot", &transform());
    }
    yaw_ = transform().eulerAngles().y;
}

void VehicleCinematicCamera::update() {
    const float dt = Time::deltaTime();
    phase_ += dt;
    // A raised cosine runs from 0 to 1 and back without a jump. With a period of 8 s and limits of
    // 30 and 55, it gives 30 at 0 s, 42.5 at 2 s and 55 at 4 s.
    const float swing = 0.5f - 0.5f * std::cos(phase_ / std::max(0.1f, fovPeriod) * glm::two_pi<float>());
    targetFOV = minFOV + (maxFOV - minFOV) * swing;

    Transform* t = currentTarget();
    if (!t) return;
    yaw_ = std::fmod(yaw_ + orbitSpeed * dt, 360.0f);
    transform().setPosition(t->position());
    transform().setRotation(quatFromEuler(Vec3(0, yaw_, 0)));
    if (GameObject* p = pivot.get()) {
        const Vec3 local(0, height, -distance);
        p->transform().setLocalPosition(local);
        // The parent's origin is the target's position, so the negated offset points straight at
        // it.
        p->transform().setLocalRotation(lookRotation(-local));
    }
}

} // namespace eng
