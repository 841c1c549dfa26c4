#pragma once
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/TypeRegistry.h"

namespace eng {

class Scene;

// A rectangle in screen pixels: origin at the bottom-left corner of the screen, y up (a renderer
// with y down flips it with flippedY).
struct ScreenRect {
    float x = 0, y = 0, width = 0, height = 0;
    Vec2 min() const { return {x, y}; }
    Vec2 max() const { return {x + width, y + height}; }
    Vec2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    bool contains(Vec2 p) const { return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height; }
    ScreenRect flippedY(float screenHeight) const { return {x, screenHeight - y - height, width, height}; }
};

// Base of every screen widget: where it sits inside its parent widget's rectangle.
//   anchorMin/anchorMax: corners of the anchor box, as fractions (0..1) of the parent rectangle;
//   equal anchors pin the widget to a point, different ones stretch it with the parent.
//   sizeDelta: size added to the anchor box (the plain size when the anchors meet).
//   pivot: the widget's own reference point (0..1 of its size); anchoredPosition places the pivot
//   relative to the anchor box's matching point.
// Units are canvas units (see Canvas); the transform's local scale (x, y) scales the widget and its
// children about the pivot. The first widget component of an object lays the object out; further
// widgets on the same object share that rectangle. Objects without a widget pass the parent
// rectangle through to their children.
class Widget : public Component {
    ENG_TYPE(Widget)
public:
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 anchoredPosition{0.0f, 0.0f};
    Vec2 sizeDelta{100.0f, 100.0f};
    bool raycastTarget = true;

    // This widget's rectangle on a screen of the given size, from the canvas down.
    ScreenRect screenRect(Vec2 screenSize) const;
    // On the current screen (Screen::width/height).
    ScreenRect screenRect() const;

    // The widget that lays `object` out (its first widget component), or null.
    static const Widget* layoutOf(const GameObject& object);

    // Every active, enabled widget under a root canvas, in drawing order: canvases by sorting
    // order (scene order among equals), then hierarchy order; later entries draw on top.
    static std::vector<Widget*> drawOrder(const Scene& scene);
    // The topmost widget at `point` that takes pointer hits (raycastTarget set, and every canvas
    // group above it lets raycasts through), or null.
    static Widget* raycast(const Scene& scene, Vec2 point, Vec2 screenSize);
};

} // namespace eng
