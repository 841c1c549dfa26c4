#pragma once
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Ref.h"
#include "platform/core/TypeRegistry.h"
#include "platform/render/Material.h"

// The dressing the race scene's car models share: alternative body materials, extra engine parts,
// nitro flames and the air-stream and tyre-disc effects. The race controller picks from these by
// car index when it activates the chosen car.
class carProperties : public eng::Component {
    ENG_TYPE(carProperties)
public:
    // The first one created.
    static eng::Ref<carProperties> instance;

    eng::Ref<eng::GameObject> airLines;                  // air stream, used by every car
    std::vector<eng::Ref<eng::Material>> carMaterials;   // 5 body materials
    std::vector<eng::Ref<eng::GameObject>> carEngine;    // 3 extra engine parts
    std::vector<eng::Ref<eng::GameObject>> tyreDiskLines; // 2 tyre-disc effects
    std::vector<eng::Ref<eng::GameObject>> engineFlame;  // 3 nitro flames

    void awake() override;
};
