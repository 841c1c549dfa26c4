/*
 * Turns anchored layout into screen rectangles and finds the widget on top at a point. Rectangles
 * are worked out afresh on each call, from the root canvas down through the parents, so a changed
 * anchor or scale shows at once. Drawing order is a flat list from back to front, which raycast
 * walks backwards.
 */
#include "platform/ui/Widget.h"

#include <algorithm>

#include "platform/core/GameObject.h"
#include "platform/core/Scene.h"
#include "platform/device/Screen.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"

namespace eng {

void Widget::reflect(Fields<Widget>& f) {
    f.field("anchorMin", &Widget::anchorMin)
        .field("anchorMax", &Widget::anchorMax)
        .field("pivot", &Widget::pivot)
        .field("anchoredPosition", &Widget::anchoredPosition)
        .field("sizeDelta", &Widget::sizeDelta)
        .field("raycastTarget", &Widget::raycastTarget);
}
ENG_REGISTER_COMPONENT(Widget)

namespace {

// An object's own rectangle in its local units (origin at its pivot) and how local points map to
// screen pixels (a scale per axis, then an offset: the hierarchy has no rotation in layout).
struct Frame {
    Vec2 min{0.0f}, max{0.0f};
    Vec2 scale{1.0f}, offset{0.0f};
    Vec2 toScreen(Vec2 p) const { return p * scale + offset; }
};

Frame frameOf(const GameObject* g, Vec2 screen) {
    // Without a root canvas above, the screen itself is the parent rectangle, one unit to a pixel.
    if (!g) return Frame{{0.0f, 0.0f}, screen, {1.0f, 1.0f}, {0.0f, 0.0f}};
    if (const Canvas* c = g->getComponent<Canvas>(); c && c->isRootCanvas()) {
        const float s = c->scaleFor(screen);
        // Dividing by the scale gives the canvas size in its own units: 1920 pixels at scale 2 are
        // 960 units.
        return Frame{{0.0f, 0.0f}, screen / s, {s, s}, {0.0f, 0.0f}};
    }
    const Widget* w = Widget::layoutOf(*g);
    const Frame parent = frameOf(g->parent(), screen);
    // The object's own local scale is skipped here too, not just its rectangle.
    if (!w) return parent;
    const Vec2 psize = parent.max - parent.min;
    const Vec2 aMin = parent.min + w->anchorMin * psize;
    const Vec2 aMax = parent.min + w->anchorMax * psize;
    const Vec2 size = (aMax - aMin) + w->sizeDelta;
    // In a parent spanning 0 to 800, anchors 0.25 and 0.75 give a box from 200 to 600. With
    // sizeDelta -40, pivot 0.5 and position 10, the size is 360 and the pivot lands at 410, so the
    // widget covers 230 to 590 at scale 1.
    const Vec2 pivotAt = aMin + (aMax - aMin) * w->pivot + w->anchoredPosition;
    const Vec3 ls = g->transform().localScale();
    Frame f;
    f.min = -w->pivot * size;
    f.max = (Vec2(1.0f) - w->pivot) * size;
    f.scale = parent.scale * Vec2(ls.x, ls.y);
    f.offset = parent.toScreen(pivotAt);
    return f;
}

void collect(const GameObject& g, std::vector<Widget*>& out) {
    // An inactive object drops its whole subtree, while a disabled widget below drops only itself
    // and its children are still visited.
    if (!g.activeInHierarchy()) return;
    for (Widget* w : g.getComponents<Widget>())
        if (w->enabled()) out.push_back(w);
    for (Transform* t : g.transform().children()) collect(t->gameObject(), out);
}

} // namespace

const Widget* Widget::layoutOf(const GameObject& object) { return object.getComponent<Widget>(); }

ScreenRect Widget::screenRect(Vec2 screenSize) const {
    const Frame f = frameOf(&gameObject(), screenSize);
    const Vec2 a = f.toScreen(f.min);
    const Vec2 b = f.toScreen(f.max);
    // A negative scale swaps the corners; sorting them keeps width and height from going negative.
    const Vec2 lo = glm::min(a, b);
    const Vec2 hi = glm::max(a, b);
    return ScreenRect{lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

ScreenRect Widget::screenRect() const {
    return screenRect(Vec2(static_cast<float>(Screen::width()), static_cast<float>(Screen::height())));
}

std::vector<Widget*> Widget::drawOrder(const Scene& scene) {
    std::vector<Canvas*> roots;
    for (Canvas* c : scene.findObjectsOfType<Canvas>())
        if (c->isActiveAndEnabled() && c->isRootCanvas()) roots.push_back(c);
    std::stable_sort(roots.begin(), roots.end(),
                     [](const Canvas* a, const Canvas* b) { return a->sortingOrder < b->sortingOrder; });
    std::vector<Widget*> out;
    for (Canvas* c : roots) collect(c->gameObject(), out);
    return out;
}

Widget* Widget::raycast(const Scene& scene, Vec2 point, Vec2 screenSize) {
    const std::vector<Widget*> order = drawOrder(scene);
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        Widget* w = *it;
        // A widget that refuses hits is passed over, so the one beneath it can still be found.
        if (!w->raycastTarget || !CanvasGroup::allowsRaycasts(w->gameObject())) continue;
        if (w->screenRect(screenSize).contains(point)) return w;
    }
    return nullptr;
}

} // namespace eng
