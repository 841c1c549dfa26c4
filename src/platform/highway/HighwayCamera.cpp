/*
 * Keeps the camera behind and above the player's car and applies the field of view in every
 * lateUpdate(). Only the sideways position is eased, through x_, which carries over between
 * frames; the other two axes are taken straight from the car.
 */
#include "platform/highway/HighwayCamera.h"

#include <algorithm>
#include <cmath>

#include "platform/core/GameObject.h"
#include "platform/core/Time.h"
#include "platform/highway/HighwayPlayer.h"
#include "platform/render/Camera.h"

namespace eng {

Ref<HighwayCamera> HighwayCamera::instance;

void HighwayCamera::reflect(Fields<HighwayCamera>& f) {
    f.instance(&HighwayCamera::instance)
        .field("topViewFov", &HighwayCamera::topViewFov)
        .field("distance", &HighwayCamera::distance)
        .field("height", &HighwayCamera::height)
        .field("lookAhead", &HighwayCamera::lookAhead)
        .field("follow", &HighwayCamera::follow)
        .field("cam", &HighwayCamera::cam);
}
ENG_REGISTER_COMPONENT(HighwayCamera)

void HighwayCamera::awake() {
    instance = this;
    if (!cam) cam = gameObject().getComponent<Camera>();
}

void HighwayCamera::lateUpdate() {
    if (Camera* c = cam.get()) c->fieldOfView = topViewFov;
    const HighwayPlayer* p = HighwayPlayer::instance.get();
    const VehicleController* car = p ? p->vehicle.get() : nullptr;
    if (!car) return;
    const Vec3 at = car->transform().position();
    // Sideways it eases after the car (lane changes read as moves); along the road it stays locked.
    const float dt = Time::unscaledDeltaTime();
    // The first frame with a car snaps into place instead of sweeping in from x = 0.
    if (!placed_) x_ = at.x, placed_ = true;
    // At follow = 8 and a 0.02 s frame this closes 16% of the gap; the cap at 1 stops long frames
    // from overshooting.
    x_ += (at.x - x_) * std::min(1.0f, follow * dt);
    const Vec3 eye(x_, at.y + height, at.z - distance);
    transform().setPosition(eye);
    transform().lookAt(Vec3((x_ + at.x) * 0.5f, at.y + 1.0f, at.z + lookAhead));
}

} // namespace eng
