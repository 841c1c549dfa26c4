#include "platform/ui/ScrollView.h"

#include "platform/ui/Widget.h"

namespace eng {

void ScrollView::reflect(Fields<ScrollView>& f) {
    f.field("content", &ScrollView::content).field("scrollbar", &ScrollView::scrollbar).field("range", &ScrollView::range);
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

void ScrollView::lateUpdate() { apply(); }

void ScrollView::apply() {
    Widget* w = layout(content);
    if (!w || !scrollbar) return;
    if (!haveOrigin_) {
        origin_ = w->anchoredPosition;
        haveOrigin_ = true;
    }
    const float v = scrollbar->value();
    w->anchoredPosition = {origin_.x - range.x * v, origin_.y - range.y * v};
}

} // namespace eng
