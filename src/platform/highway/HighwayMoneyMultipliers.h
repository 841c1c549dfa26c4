#pragma once
#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/TypeRegistry.h"

namespace eng {

// What a run's score is worth in the highway money: per kilometre, per near miss and per second
// of the high-speed total.
class HighwayMoneyMultipliers : public Component {
    ENG_TYPE(HighwayMoneyMultipliers)
public:
    static Ref<HighwayMoneyMultipliers> instance; // the last one woken
    int distanceMoney = 100;
    int nearMissMoney = 10;
    int overspeedMoney = 2;
    void awake() override;
};

} // namespace eng
