/*
 * Mirrors a steering transform's local rotation every frame; a tire without a parent leaves the
 * rotation as it was.
 */
#include "world/udateRotation.h"

#include "platform/core/Transform.h"

void udateRotation::reflect(eng::Fields<udateRotation>& f) { f.field("tire", &udateRotation::tire); }
ENG_REGISTER_COMPONENT(udateRotation)

void udateRotation::update() {
    if (!tire) return;
    if (const eng::Transform* steer = tire->transform().parent()) transform().setLocalRotation(steer->localRotation());
}
