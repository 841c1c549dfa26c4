/*
 * Watches a target from a standing spot and picks another once the target gets too far away.
 * update() does this only while canTrackNow is set, whereas ChangePosition() can also be called
 * directly, whatever that flag says.
 */
#include "platform/vehicle/camera/VehicleFixedCamera.h"

#include <glm/geometric.hpp>

#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/physics/Rigidbody.h"
#include "platform/util/Random.h"
#include "platform/vehicle/VehicleController.h"

namespace eng {

void VehicleFixedCamera::reflect(Fields<VehicleFixedCamera>& f) {
    f.field("canTrackNow", &VehicleFixedCamera::canTrackNow)
        .field("maxDistance", &VehicleFixedCamera::maxDistance)
        .field("distanceAhead", &VehicleFixedCamera::distanceAhead)
        .field("sideDistance", &VehicleFixedCamera::sideDistance)
        .field("minHeight", &VehicleFixedCamera::minHeight)
        .field("maxHeight", &VehicleFixedCamera::maxHeight)
        .field("target", &VehicleFixedCamera::target)
        .op("ChangePosition", &VehicleFixedCamera::ChangePosition);
}
ENG_REGISTER_COMPONENT(VehicleFixedCamera)

Transform* VehicleFixedCamera::currentTarget() const {
    if (GameObject* t = target.get()) return &t->transform();
    if (VehicleController* car = VehicleController::playerCar()) return &car->transform();
    return nullptr;
}

void VehicleFixedCamera::ChangePosition() {
    Transform* t = currentTarget();
    if (!t) return;
    // Ahead along the way the car travels; its heading when it barely moves.
    Vec3 ahead = t->forward();
    if (auto* body = t->gameObject().getComponent<Rigidbody>()) {
        const Vec3 v = body->velocity();
        // The speed threshold also keeps a zero vector out of normalize().
        if (glm::length(v) > 1.0f) ahead = glm::normalize(v);
    }
    Vec3 side = glm::cross(kUp, ahead);
    // The cross product vanishes when travel is straight up or down, so the target's own right
    // axis stands in.
    side = glm::length(side) > 1e-4f ? glm::normalize(side) : t->right();
    const float sign = Random::value() < 0.5f ? -1.0f : 1.0f;
    const Vec3 spot = t->position() + ahead * distanceAhead + side * (sideDistance * sign) +
                      kUp * Random::range(minHeight, maxHeight);
    transform().setPosition(spot);
    transform().lookAt(t->position());
}

void VehicleFixedCamera::update() {
    if (!canTrackNow) return;
    Transform* t = currentTarget();
    if (!t) return;
    // Keep maxDistance above the length of the new offset, or the post jumps on every update. For
    // level travel the defaults give at most sqrt(30² + 8² + 5²), about 31.4 m, well inside 50.
    if (glm::distance(transform().position(), t->position()) > maxDistance) ChangePosition();
    transform().lookAt(t->position());
}

} // namespace eng
