#pragma once
#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/core/TypeRegistry.h"

// A row of ten coins behind a marker: copies of `coinObj` under the marker, 3 m apart along its
// negative z axis.
class coinsInst : public eng::Component {
    ENG_TYPE(coinsInst)
public:
    eng::Ref<eng::GameObject> coinObj;
    eng::Vec3 coinPosIs{0.0f, 0.3f, 0.0f};
    eng::Ref<eng::GameObject> tempCoin;

    static constexpr int kCoins = 10;
    static constexpr float kSpacing = 3.0f;

    void start() override;
};
