#pragma once
#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/TypeRegistry.h"
#include "platform/render/Material.h"

// A scene that always has one sky: it becomes the scene's sky on the first frame.
class setRenderSettingsM1 : public eng::Component {
    ENG_TYPE(setRenderSettingsM1)
public:
    eng::Ref<eng::Material> skyboxM2;

    void start() override;
};
