#pragma once
#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/TypeRegistry.h"
#include "platform/render/Material.h"

// Scrolls a material's main texture every physics step (water, belts, signs): by
// (`xOffSetValue`, `yOffSetValue`) when `isXoffSetChange`, else by (0, `yOffSetValue`) when
// `isYoffSetChange`. The material is shared, so everything drawn with it scrolls.
class playOffSet : public eng::Component {
    ENG_TYPE(playOffSet)
public:
    eng::Ref<eng::Material> offSetMat;
    float xOffSetValue = 0.0f, yOffSetValue = 0.0f;
    bool isXoffSetChange = false, isYoffSetChange = false;
    void fixedUpdate() override;
};
