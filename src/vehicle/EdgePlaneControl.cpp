/*
 * Drives a prop forward every frame while propRunning is set and a plane is assigned.
 */
#include "vehicle/EdgePlaneControl.h"

#include "platform/core/Time.h"

void EdgePlaneControl::reflect(eng::Fields<EdgePlaneControl>& f) {
    f.field("propRunning", &EdgePlaneControl::propRunning)
        .field("speed", &EdgePlaneControl::speed)
        .field("plane", &EdgePlaneControl::plane);
}
ENG_REGISTER_COMPONENT(EdgePlaneControl)

void EdgePlaneControl::update() {
    if (!propRunning || !plane) return;
    // Scaled by frame time: at speed 40, 0.02 s gives 0.8 units.
    plane->transform().translate(eng::Vec3(0.0f, 0.0f, speed * eng::Time::deltaTime()), false);
}
