#pragma once
#include <vector>

#include "platform/core/Asset.h"
#include "platform/core/GameObject.h"
#include "platform/core/Ref.h"
#include "platform/core/TypeRegistry.h"

// The objects of one start area or one intro prop set ("AllStartAnims/..."), in placement order.
class StartAnimsData : public eng::Asset {
    ENG_TYPE(StartAnimsData)
public:
    std::vector<eng::Ref<eng::GameObject>> start_anims_prefabs;
};
