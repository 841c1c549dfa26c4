/*
 * Combines the canvas groups on an object and its ancestors into one alpha or one yes/no answer.
 * The three queries share a single upward walk and differ only in what they accumulate; nothing is
 * cached, so a changed group counts at the next query.
 */
#include "platform/ui/CanvasGroup.h"

#include "platform/core/GameObject.h"

namespace eng {

namespace {
// NaN from data or arithmetic must not spread into the renderer: it reads as 0.
float unit(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

// Calls f on enabled groups from the object upwards. A disabled group is skipped entirely, so its
// ignoreParentGroups does not end the walk.
template <class F>
void forEachGroup(const GameObject& object, F&& f) {
    for (const GameObject* g = &object; g; g = g->parent()) {
        bool stop = false;
        for (CanvasGroup* cg : g->getComponents<CanvasGroup>()) {
            if (!cg->enabled()) continue;
            f(*cg);
            stop = stop || cg->ignoreParentGroups;
        }
        // Checked after the inner loop, so other groups on the same object still count when one of
        // them ignores its parents.
        if (stop) return;
    }
}
} // namespace

void CanvasGroup::reflect(Fields<CanvasGroup>& f) {
    // Loading through this field bypasses setAlpha, which is why alpha() clamps again on reading.
    f.field("alpha", &CanvasGroup::alpha_)
        .field("interactable", &CanvasGroup::interactable)
        .field("blocksRaycasts", &CanvasGroup::blocksRaycasts)
        .field("ignoreParentGroups", &CanvasGroup::ignoreParentGroups)
        .op("setAlpha", &CanvasGroup::setAlpha);
}
ENG_REGISTER_COMPONENT(CanvasGroup)

float CanvasGroup::alpha() const { return unit(alpha_); }
void CanvasGroup::setAlpha(float a) { alpha_ = unit(a); }

float CanvasGroup::effectiveAlpha(const GameObject& object) {
    float a = 1.0f;
    // Two nested groups at 0.5 give 0.25; if the inner one ignores its parents, the result stays
    // 0.5.
    forEachGroup(object, [&](const CanvasGroup& g) { a *= g.alpha(); });
    return a;
}

bool CanvasGroup::allowsInteraction(const GameObject& object) {
    bool ok = true;
    forEachGroup(object, [&](const CanvasGroup& g) { ok = ok && g.interactable; });
    return ok;
}

bool CanvasGroup::allowsRaycasts(const GameObject& object) {
    bool ok = true;
    forEachGroup(object, [&](const CanvasGroup& g) { ok = ok && g.blocksRaycasts; });
    return ok;
}

} // namespace eng
