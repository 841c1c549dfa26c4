#pragma once
#include <vector>

#include "platform/core/Asset.h"
#include "platform/core/GameObject.h"
#include "platform/core/Ref.h"
#include "platform/core/TypeRegistry.h"

// One level's object set, loaded by name ("Mode_1/Level_7"): every track piece, prop, pickup and
// the finish, in placement order. Template k goes on marker k of the level's marker record.
class LevelsData : public eng::Asset {
    ENG_TYPE(LevelsData)
public:
    std::vector<eng::Ref<eng::GameObject>> levels_Prefabs;
};
