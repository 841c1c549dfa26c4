#pragma once
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Ref.h"
#include "platform/core/Routine.h"
#include "platform/core/TypeRegistry.h"

// The one place that hands out a car for free. The race outcome decides when; this stores the
// car as owned (and equipped), then announces it with that car's pop-up 2 s of game time later,
// which is also when GameManager's navigation buttons work again.
class GiftCars : public eng::Component {
    ENG_TYPE(GiftCars)
public:
    // Seconds of game time between the grant and its pop-up.
    static constexpr double kPopupDelay = 2.0;

    // The first one that starts.
    static eng::Ref<GiftCars> instance;

    std::vector<eng::Ref<eng::GameObject>> giftCarPopup; // the pop-up announcing each car index

    void start() override;

    void grantCar(int num, bool isEquipped);
    eng::Routine callCarGift(int popUpnum);
};
