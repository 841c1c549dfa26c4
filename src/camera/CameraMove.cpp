/*
 * Circles the camera's object round a target: start() takes the first angles from the object's
 * rotation, then update() advances the yaw, limits the pitch and moves towards the orbit point.
 */
#include "camera/CameraMove.h"

#include "platform/core/Math.h"
#include "platform/core/Time.h"
#include "platform/core/Transform.h"
#include "platform/render/Camera.h"

void CameraMove::reflect(eng::Fields<CameraMove>& f) {
    f.field("target", &CameraMove::target)
        .field("distance", &CameraMove::distance)
        .field("cameraSpeed", &CameraMove::cameraSpeed)
        .field("yMinLimit", &CameraMove::yMinLimit)
        .field("yMaxLimit", &CameraMove::yMaxLimit)
        .field("canDrag", &CameraMove::canDrag)
        .field("xOffset", &CameraMove::xOffset)
        .field("yOffset", &CameraMove::yOffset)
        .field("zOffset", &CameraMove::zOffset);
}
ENG_REGISTER_COMPONENT(CameraMove)

void CameraMove::awake() { tempValueSign = eng::Time::deltaTime() * 5.0f; }

void CameraMove::start() {
    const eng::Vec3 e = transform().eulerAngles();
    // Yaw turns about the y axis and pitch about x, hence the crossed names.
    x = e.y;
    y = e.x;
}

float CameraMove::clampAngle(float angle, float min, float max) {
    // Folds one turn at most: 370 becomes 10, while 800 becomes 440 and is then cut to max.
    if (angle < -360.0f) angle += 360.0f;
    if (angle > 360.0f) angle -= 360.0f;
    // Written out rather than std::clamp: limits set the wrong way round must not be undefined.
    if (angle < min) return min;
    if (angle > max) return max;
    return angle;
}

void CameraMove::update() {
    if (!canDrag || !target || !gameObject().getComponent<eng::Camera>()) return;
    x += 2.0f * tempValueSign;
    y = clampAngle(y, static_cast<float>(yMinLimit), static_cast<float>(yMaxLimit));
    const eng::Quat r = eng::quatFromEuler(eng::Vec3(y, x, 0.0f));
    // The offsets are added after the rotation, so they stay on the world axes as the orbit turns.
    const eng::Vec3 wanted = r * eng::Vec3(0.0f, 0.0f, -distance) + target->transform().position() +
                             eng::Vec3(xOffset, yOffset, zOffset);
    eng::Transform& t = transform();
    // A cameraSpeed of 1 or more reaches the orbit point at once; 0 leaves the position alone.
    t.setPosition(glm::mix(t.position(), wanted, eng::clamp01(static_cast<float>(cameraSpeed))));
    t.setRotation(r);
}
