/*
 * Turns by a fixed angle per frame: the default 5 degrees makes 300 degrees per second at 60
 * frames per second.
 */
#include "world/Rotatefan.h"

#include "platform/core/Transform.h"

void Rotatefan::reflect(eng::Fields<Rotatefan>& f) { f.field("speed", &Rotatefan::speed); }
ENG_REGISTER_COMPONENT(Rotatefan)

void Rotatefan::update() { transform().rotate(eng::Vec3(0.0f, 0.0f, speed), false); }
