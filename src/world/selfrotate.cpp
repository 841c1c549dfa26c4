/*
 * Adds a constant turn in each physics step, so the turning speed follows the step rate and not
 * the frame rate.
 */
#include "world/selfrotate.h"

#include "platform/core/Transform.h"

void selfrotate::reflect(eng::Fields<selfrotate>& f) {
    f.field("xRot", &selfrotate::xRot).field("yRot", &selfrotate::yRot).field("zRot", &selfrotate::zRot).field("value", &selfrotate::value);
}
ENG_REGISTER_COMPONENT(selfrotate)

void selfrotate::fixedUpdate() {
    // One axis at most turns per step: with xRot and yRot both set, only x does.
    if (xRot) transform().rotate(eng::Vec3(value, 0.0f, 0.0f), false);
    else if (yRot) transform().rotate(eng::Vec3(0.0f, value, 0.0f), false);
    else if (zRot) transform().rotate(eng::Vec3(0.0f, 0.0f, value), false);
}
