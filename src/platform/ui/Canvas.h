#pragma once
#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/TypeRegistry.h"

namespace eng {

// The root of a widget tree. Its rectangle is the whole screen; widgets below it are laid out in
// canvas units, which are screen pixels divided by the canvas scale factor. A canvas below another
// canvas is laid out like any widget; a root canvas's own widget fields, if any, are ignored.
class Canvas : public Component {
    ENG_TYPE(Canvas)
public:
    enum class ScaleMode { ConstantPixelSize, ScaleWithScreenSize };
    // How width and height are weighed when scaling with the screen size.
    enum class MatchMode { MatchWidthOrHeight, Expand, Shrink };

    ScaleMode scaleMode = ScaleMode::ScaleWithScreenSize;
    Vec2 referenceResolution{1280.0f, 720.0f};
    MatchMode matchMode = MatchMode::MatchWidthOrHeight;
    // 0: follow the width, 1: follow the height, between: a blend (in log scale).
    float matchWidthOrHeight = 0.0f;
    // Used by ConstantPixelSize.
    float scaleFactor = 1.0f;
    // Canvases with a higher order draw on top.
    int sortingOrder = 0;

    // Screen pixels per canvas unit on a screen of this size.
    float scaleFor(Vec2 screenSize) const;
    // True when no ancestor object carries a canvas.
    bool isRootCanvas() const;
};

} // namespace eng
