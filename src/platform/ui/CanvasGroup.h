#pragma once
#include "platform/core/Component.h"
#include "platform/core/TypeRegistry.h"

namespace eng {

class GameObject;

// Fades and locks a whole widget subtree. Groups multiply down the hierarchy: a widget's
// effective alpha is the product of the alphas of the enabled groups on its object and its
// ancestors, up to and including the first group that ignores its parents.
class CanvasGroup : public Component {
    ENG_TYPE(CanvasGroup)
public:
    bool interactable = true;
    bool blocksRaycasts = true;
    bool ignoreParentGroups = false;

    float alpha() const;           // 0..1
    void setAlpha(float alpha);    // clamped to 0..1

    // The chain rules, for any object (1 / true when no group is above it).
    static float effectiveAlpha(const GameObject& object);
    static bool allowsInteraction(const GameObject& object);
    static bool allowsRaycasts(const GameObject& object);

private:
    float alpha_ = 1.0f;
};

} // namespace eng
