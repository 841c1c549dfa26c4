/*
 * Computes how many screen pixels one canvas unit covers, and tells whether a canvas is the top
 * one in its hierarchy. The scale comes either from a fixed factor or from the ratios of screen to
 * reference size.
 */
#include "platform/ui/Canvas.h"

#include <algorithm>
#include <cmath>

#include "platform/core/GameObject.h"

namespace eng {

void Canvas::reflect(Fields<Canvas>& f) {
    f.field("scaleMode", &Canvas::scaleMode)
        .field("referenceResolution", &Canvas::referenceResolution)
        .field("matchMode", &Canvas::matchMode)
        .field("matchWidthOrHeight", &Canvas::matchWidthOrHeight)
        .field("scaleFactor", &Canvas::scaleFactor)
        .field("sortingOrder", &Canvas::sortingOrder);
}
ENG_REGISTER_COMPONENT(Canvas)

float Canvas::scaleFor(Vec2 screen) const {
    // A zero, negative or NaN factor falls back to 1, so the scale can be divided by.
    if (scaleMode == ScaleMode::ConstantPixelSize) return scaleFactor > 0.0f ? scaleFactor : 1.0f;
    // The negated comparisons below also catch NaN, which fails every ordering test.
    const Vec2 ref = referenceResolution;
    // A degenerate reference or screen would give infinities; draw unscaled instead.
    if (!(ref.x > 0.0f) || !(ref.y > 0.0f) || !(screen.x > 0.0f) || !(screen.y > 0.0f)) return 1.0f;
    const float sx = screen.x / ref.x;
    const float sy = screen.y / ref.y;
    switch (matchMode) {
    case MatchMode::Expand: return std::min(sx, sy);
    case MatchMode::Shrink: return std::max(sx, sy);
    case MatchMode::MatchWidthOrHeight: break;
    }
    // Blend in log space so that halving one side and doubling the other cancel out.
    const float m = std::clamp(std::isnan(matchWidthOrHeight) ? 0.0f : matchWidthOrHeight, 0.0f, 1.0f);
    // At m = 0.5, ratios 0.5 and 2 give logs -1 and 1, which sum to 0 and a scale of 1; a plain
    // average would give 1.25.
    const float logScale = std::log2(sx) * (1.0f - m) + std::log2(sy) * m;
    return std::exp2(logScale);
}

bool Canvas::isRootCanvas() const {
    // Starts at the parent so that the canvas does not find itself.
    for (const GameObject* g = gameObject().parent(); g; g = g->parent())
        if (g->getComponent<Canvas>()) return false;
    return true;
}

} // namespace eng
