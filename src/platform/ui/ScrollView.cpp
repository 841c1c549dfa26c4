/*
 * Each late update first moves the scroll bar so that a focused widget inside the content comes
 * into view, then places the content from the bar's value. The bar is the only link between the
 * two steps, so this order lets a focus move show in the same frame.
 */
#include "platform/ui/ScrollView.h"

#include "platform/core/Transform.h"
#include "platform/device/Screen.h"
#include "platform/ui/FocusNavigation.h"
#include "platform/ui/Selectable.h"
#include "platform/ui/Widget.h"

namespace eng {

void ScrollView::reflect(Fields<ScrollView>& f) {
    f.field("content", &ScrollView::content)
        .field("scrollbar", &ScrollView::scrollbar)
        .field("range", &ScrollView::range)
        .field("padding", &ScrollView::padding);
}
ENG_REGISTER_COMPONENT(ScrollView)

namespace {
Widget* layout(const Ref<GameObject>& g) { return g ? const_cast<Widget*>(Widget::layoutOf(*g)) : nullptr; }
} // namespace

void ScrollView::awake() {
    if (Widget* w = layout(content)) {
        origin_ = w->anchoredPosition;
        haveOrigin_ = true;
    }
}

void ScrollView::lateUpdate() {
    followFocus();
    apply();
}

void ScrollView::followFocus() {
    Selectable* f = FocusNavigation::focused();
    Widget* c = layout(content);
    const Widget* view = Widget::layoutOf(gameObject());
    if (!f || !c || !view || !scrollbar || range.x <= 0.0f || !FocusNavigation::ringVisible()) return;
    bool inside = false;
    // Climbs from the focused widget to the root; the content object itself counts as inside.
    for (const Transform* t = &f->transform(); t && !inside; t = t->parent()) inside = &t->gameObject() == content.get();
    if (!inside) return;
    const Vec2 screen{static_cast<float>(Screen::width()), static_cast<float>(Screen::height())};
    const ScreenRect item = f->screenRect(screen);
    const ScreenRect box = view->screenRect(screen);
    const ScreenRect all = c->screenRect(screen);
    if (c->sizeDelta.x <= 0.0f || all.width <= 0.0f) return;
    // Takes sizeDelta.x as the content's full width, which holds when its left and right anchors
    // meet: 1600 pixels over 800 units gives 2.
    const float pixelsPerUnit = all.width / c->sizeDelta.x;
    const float left = box.x + padding * pixelsPerUnit, right = box.x + box.width - padding * pixelsPerUnit;
    float shift = 0.0f; // pixels the content must move left
    if (item.x < left) shift = item.x - left;
    else if (item.x + item.width > right) shift = item.x + item.width - right;
    // A shift of 60 pixels at 2 pixels per unit is 30 units; with range.x 300 the value rises by
    // 0.1. The bar clamps the result.
    if (shift != 0.0f) scrollbar->setValue(scrollbar->value() + shift / pixelsPerUnit / range.x);
}

void ScrollView::apply() {
    Widget* w = layout(content);
    if (!w || !scrollbar) return;
    // Covers content that had no layout widget yet in awake.
    if (!haveOrigin_) {
        origin_ = w->anchoredPosition;
        haveOrigin_ = true;
    }
    const float v = scrollbar->value();
    // Measured from the stored origin, not the current position, so repeated calls do not add up.
    w->anchoredPosition = {origin_.x - range.x * v, origin_.y - range.y * v};
}

} // namespace eng
