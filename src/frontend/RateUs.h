#pragma once
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/TypeRegistry.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

// A rate-us pop-up: the player picks up to five stars; three or more send the submit on to the
// game's store page, fewer are thanked and kept in the game. Submitting (either way) stops every
// later rate prompt; closing only stops this one until the race asks again.
class RateUs : public eng::Component {
    ENG_TYPE(RateUs)
public:
    std::vector<eng::Ref<eng::Image>> star;
    eng::Ref<eng::Text> rateUsBodyText;
    eng::Ref<eng::Text> rateUsBtnText;
    bool isRateUsOnGoogle = false;
    std::string storeUrl; // the game's store page (a setting)

    void starClick(int number);
    void submitRateUsBtn();
    void closeRateUsPopUp();
};
