#pragma once
#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/core/TypeRegistry.h"
#include "platform/ui/Scrollbar.h"

namespace eng {

// Moves a content widget with a scroll bar: at value 0 the content sits where the scene put it,
// at value 1 it is moved back by `range` canvas units (x to the left, y downwards), in between in
// proportion. Nothing is clipped: content wider than the screen runs off its edges.
class ScrollView : public Component {
    ENG_TYPE(ScrollView)
public:
    Ref<GameObject> content;
    Ref<Scrollbar> scrollbar;
    Vec2 range{0.0f, 0.0f};
    float padding = 0.0f;

    void awake() override;
    void lateUpdate() override;
    // Places the content for the scroll bar's value now.
    void apply();
    // Moves the scroll bar so the focused widget, when it is in the content, is in view.
    void followFocus();

private:
    Vec2 origin_{0.0f, 0.0f};
    bool haveOrigin_ = false;
};

} // namespace eng
