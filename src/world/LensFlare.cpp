#include "world/LensFlare.h"

#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/render/Camera.h"

void LensFlare::reflect(eng::Fields<LensFlare>& f) {
    f.field("sunDirection", &LensFlare::sunDirection).field("distance", &LensFlare::distance);
}
ENG_REGISTER_COMPONENT(LensFlare)

void LensFlare::lateUpdate() {
    const eng::Camera* camera = eng::Camera::main();
    if (!camera || glm::dot(sunDirection, sunDirection) <= 0.0f) return;
    const eng::Vec3 dir = glm::normalize(sunDirection);
    const eng::Vec3 eye = camera->gameObject().transform().position();
    eng::Transform& t = transform();
    t.setPosition(eye + dir * distance);
    // The sprite's face looks back along -z: pointing +z away from the camera turns it to face it.
    t.lookAt(eye + dir * (distance * 2.0f));
}
