#pragma once
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/TypeRegistry.h"
#include "platform/render/NamedEnum.h"

namespace eng {

enum class CameraClearFlags { Skybox, SolidColor, Depth, Nothing };
ENG_NAMED_ENUM(CameraClearFlags, {CameraClearFlags::Skybox, "skybox"}, {CameraClearFlags::SolidColor, "solidColor"},
               {CameraClearFlags::Depth, "depth"}, {CameraClearFlags::Nothing, "nothing"})

// A ray from a screen point into the world.
struct CameraRay {
    Vec3 origin{0, 0, 0};
    Vec3 direction{0, 0, 1};
    Vec3 pointAt(float distance) const { return origin + direction * distance; }
};

// A view into the world from its object's transform, looking along the object's forward (+z) with
// its up (+y). Screen points are pixels from the bottom-left corner of the screen; the screen size
// is set by the window back end.
class Camera : public Component {
    ENG_TYPE(Camera)
public:
    float fieldOfView = 60.0f; // vertical, degrees
    float nearClip = 0.3f;
    float farClip = 1000.0f;
    bool orthographic = false;
    float orthographicSize = 5.0f; // half the view height in world units
    float depth = 0.0f;            // higher draws later (on top)
    CameraClearFlags clearFlags = CameraClearFlags::Skybox;
    Color backgroundColor{0.19f, 0.30f, 0.47f, 1.0f};
    Vec4 viewport{0, 0, 1, 1};      // x, y, width, height as fractions of the screen
    int cullingMask = -1;           // one bit per layer

    // The camera tagged "MainCamera" (enabled, on an active object; the deepest if several), else
    // the enabled camera with the highest depth; null when there is none.
    static Camera* main();
    // Enabled cameras on active objects, lowest depth first (the order to draw them in).
    static std::vector<Camera*> allCameras();

    static void setScreenSize(int width, int height);
    static int screenWidth();
    static int screenHeight();

    bool drawsLayer(int layer) const { return (cullingMask >> (layer & 31)) & 1; }
    // The viewport in pixels: x, y, width, height.
    Vec4 pixelRect() const;
    float aspect() const;
    Mat4 projectionMatrix() const;
    // World to view space (OpenGL convention: the view looks along -z).
    Mat4 viewMatrix() const;

    // x, y in screen pixels; z the distance in front of the camera along its forward axis
    // (negative behind it).
    Vec3 worldToScreenPoint(const Vec3& world) const;
    Vec3 worldToViewportPoint(const Vec3& world) const; // x, y in 0..1 across the viewport
    // The world point `screen.z` units in front of the camera under screen pixel (x, y).
    Vec3 screenToWorldPoint(const Vec3& screen) const;
    // From the near plane through the screen pixel.
    CameraRay screenPointToRay(const Vec2& screen) const;

    void awake() override;
    void onEnable() override;
    void onDisable() override;
};

} // namespace eng
