/*
 * Keeps the list of enabled cameras and converts points between the world, the viewport and screen
 * pixels. Enabling and disabling maintain the list that main() and allCameras() read. The matrices
 * are worked out afresh on each call from the fields, the transform and the shared screen size, so
 * a resize needs no refresh. Both directions of conversion use the same matrices and the same
 * forward-axis depth, which lets screenToWorldPoint undo worldToScreenPoint.
 */
#include "platform/render/Camera.h"

#include <algorithm>

#include "platform/core/GameObject.h"
#include "platform/render/RenderSettings.h"

namespace eng {

namespace {
// Built on first call, so it exists by the time a camera enables itself. The pointers are not
// owned.
std::vector<Camera*>& registry() {
    static std::vector<Camera*> r;
    return r;
}
int screenW = 1280;
int screenH = 720;
} // namespace

void Camera::reflect(Fields<Camera>& f) {
    f.field("fieldOfView", &Camera::fieldOfView)
        .field("nearClip", &Camera::nearClip)
        .field("farClip", &Camera::farClip)
        .field("orthographic", &Camera::orthographic)
        .field("orthographicSize", &Camera::orthographicSize)
        .field("depth", &Camera::depth)
        .field("clearFlags", &Camera::clearFlags)
        .field("backgroundColor", &Camera::backgroundColor)
        .field("viewport", &Camera::viewport)
        .field("cullingMask", &Camera::cullingMask);
}
ENG_REGISTER_COMPONENT(Camera)

// Scenes with a camera are the ones drawn: their render settings must follow scene loads.
void Camera::awake() { RenderSettings::attachToCurrentEngine(); }

void Camera::onEnable() { registry().push_back(this); }

void Camera::onDisable() {
    auto& r = registry();
    r.erase(std::remove(r.begin(), r.end(), this), r.end());
}

// Tagged cameras are tried first, the whole list only if none is found. The strict comparison
// means that on equal depth the camera enabled first wins.
Camera* Camera::main() {
    Camera* best = nullptr;
    for (Camera* c : registry())
        if (c->gameObject().compareTag("MainCamera") && (!best || c->depth > best->depth)) best = c;
    if (best) return best;
    for (Camera* c : registry())
        if (!best || c->depth > best->depth) best = c;
    return best;
}

// Sorts a copy, leaving the list in enable order; the stable sort keeps that order among cameras
// of equal depth.
std::vector<Camera*> Camera::allCameras() {
    std::vector<Camera*> out = registry();
    std::stable_sort(out.begin(), out.end(), [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
    return out;
}

void Camera::setScreenSize(int width, int height) {
    screenW = std::max(1, width);
    screenH = std::max(1, height);
}
int Camera::screenWidth() { return screenW; }
int Camera::screenHeight() { return screenH; }

Vec4 Camera::pixelRect() const {
    const float w = static_cast<float>(screenW), h = static_cast<float>(screenH);
    return {viewport.x * w, viewport.y * h, viewport.z * w, viewport.w * h};
}

// An empty viewport gives 1 instead of a division by zero. A full viewport on 1280 x 720 gives
// about 1.78.
float Camera::aspect() const {
    const Vec4 r = pixelRect();
    return r.w > 0 && r.z > 0 ? r.z / r.w : 1.0f;
}

Mat4 Camera::projectionMatrix() const {
    // A perspective matrix needs a near plane above zero, and equal planes would divide by zero.
    // Near 0.3 with far 0.1 uses 0.301 as far.
    const float n = std::max(nearClip, 1e-4f);
    const float f = std::max(farClip, n + 1e-3f);
    if (orthographic) {
        const float h = orthographicSize, w = h * aspect();
        return glm::ortho(-w, w, -h, h, n, f);
    }
    return glm::perspective(glm::radians(std::clamp(fieldOfView, 1e-2f, 179.0f)), aspect(), n, f);
}

Mat4 Camera::viewMatrix() const {
    const Transform& t = transform();
    // Scale does not change what a camera sees; +z forward becomes GL's -z.
    const Mat4 camToWorld = glm::translate(Mat4(1.0f), t.position()) * glm::mat4_cast(t.rotation());
    // The flip comes after the inverse, so it acts in camera space. It makes this matrix a
    // reflection, which reverses the winding of triangles on screen.
    return glm::scale(Mat4(1.0f), Vec3(1, 1, -1)) * glm::inverse(camToWorld);
}

Vec3 Camera::worldToViewportPoint(const Vec3& world) const {
    const Vec4 clip = projectionMatrix() * viewMatrix() * Vec4(world, 1.0f);
    // Measured in world units along forward, since clip depth is not linear under perspective.
    const float depthAlong = glm::dot(world - transform().position(), transform().forward());
    // In perspective, w is zero for points in the camera's own plane, which have no projection, so
    // the viewport centre is returned. Behind the camera w is negative and x, y come out mirrored;
    // callers must check the sign of z.
    if (clip.w == 0) return {0.5f, 0.5f, depthAlong};
    const Vec3 ndc = Vec3(clip) / clip.w;
    return {(ndc.x + 1) * 0.5f, (ndc.y + 1) * 0.5f, depthAlong};
}

Vec3 Camera::worldToScreenPoint(const Vec3& world) const {
    const Vec3 v = worldToViewportPoint(world);
    const Vec4 r = pixelRect();
    return {r.x + v.x * r.z, r.y + v.y * r.w, v.z};
}

CameraRay Camera::screenPointToRay(const Vec2& screen) const {
    const Vec4 r = pixelRect();
    // Pixels to the -1..1 range: x = 320 in a viewport 1280 wide from 0 gives 0.25 * 2 - 1 = -0.5.
    // An empty viewport uses the centre.
    const float nx = r.z > 0 ? (screen.x - r.x) / r.z * 2 - 1 : 0;
    const float ny = r.w > 0 ? (screen.y - r.y) / r.w * 2 - 1 : 0;
    const Mat4 inv = glm::inverse(projectionMatrix() * viewMatrix());
    // The same pixel is taken back to the world on the near plane (-1) and the far plane (1).
    // Dividing by w undoes the perspective.
    Vec4 a = inv * Vec4(nx, ny, -1, 1);
    Vec4 b = inv * Vec4(nx, ny, 1, 1);
    a /= a.w;
    b /= b.w;
    CameraRay ray;
    ray.origin = Vec3(a);
    const Vec3 d = Vec3(b) - Vec3(a);
    ray.direction = glm::length(d) > 0 ? glm::normalize(d) : transform().forward();
    return ray;
}

Vec3 Camera::screenToWorldPoint(const Vec3& screen) const {
    const CameraRay ray = screenPointToRay(Vec2(screen));
    // Along the ray, to the plane `screen.z` in front of the camera.
    const Vec3 fwd = transform().forward();
    const float along = glm::dot(ray.direction, fwd);
    // The ray starts on the near plane, so that depth is already covered, and dividing by `along`
    // turns depth into length along a slanted ray. With near 0.3, along 0.8 and z 10, the distance
    // is 9.7 / 0.8 = 12.125.
    const float startDepth = glm::dot(ray.origin - transform().position(), fwd);
    if (along <= 0) return ray.origin;
    return ray.pointAt((screen.z - startDepth) / along);
}

} // namespace eng
