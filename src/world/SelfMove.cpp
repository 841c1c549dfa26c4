/*
 * Moves `obj`, which may be a different object from the one carrying this component, while the
 * switch is on.
 */
#include "world/SelfMove.h"

#include "platform/core/Time.h"
#include "platform/core/Transform.h"

void SelfMove::reflect(eng::Fields<SelfMove>& f) {
    f.field("isMoving", &SelfMove::isMoving)
        .field("obj", &SelfMove::obj)
        .field("xSpeed", &SelfMove::xSpeed)
        .field("ySpeed", &SelfMove::ySpeed)
        .field("zSpeed", &SelfMove::zSpeed);
}
ENG_REGISTER_COMPONENT(SelfMove)

void SelfMove::update() {
    if (!isMoving || !obj) return;
    // Only z is scaled by frame time: at 60 frames per second a zSpeed of 6 moves 0.1 units per
    // frame, an xSpeed of 6 moves 6.
    obj->transform().translate(eng::Vec3(xSpeed, ySpeed, zSpeed * eng::Time::deltaTime()), false);
}
