#pragma once
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Ref.h"
#include "platform/core/TypeRegistry.h"
#include "state/PlacementRecords.h"

// The level modes' object pool: instantiates the selected level's object templates (in order)
// and hands over to the level builder. GetObject(n) answers in modes 1 to 4 only.
class ObjectPool : public eng::Component {
    ENG_TYPE(ObjectPool)
public:
    static eng::Ref<ObjectPool> instance; // the one started last

    std::vector<Mode1_level_objects> mode1_Level_Objects;
    std::vector<Mode2_level_objects> mode2_Level_Objects;
    std::vector<Mode3_level_objects> mode3_Level_Objects;
    std::vector<eng::Ref<eng::GameObject>> pooledObjects;
    int objCounter = 0;
    eng::Ref<eng::GameObject> tempObj;

    void start() override;
    void StartFtn();
    eng::GameObject* GetObject(int number) const;

private:
    const std::vector<eng::Ref<eng::GameObject>>* record(int mode) const;
};
