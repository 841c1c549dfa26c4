#pragma once
#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/core/TypeRegistry.h"
#include "platform/render/Material.h"

// A scene with one sky and its own ambient light: both are set on the first frame.
class setRenderSettingsM2 : public eng::Component {
    ENG_TYPE(setRenderSettingsM2)
public:
    eng::Ref<eng::Material> skyboxM2;
    eng::Color ambientColor{0.212f, 0.227f, 0.259f, 1.0f};

    void start() override;
};
