/*
 * Grants a car in two stages. Ownership, and the equipped choice when asked for, goes into Prefs
 * within the call itself; a routine started alongside waits out kPopupDelay, then shows the pop-up
 * and clears isGiftLevel. The two share only the car number, so the grant holds whatever the
 * routine finds.
 */
#include "race/GiftCars.h"

#include <string>

#include "audio/SoundManager.h"
#include "platform/core/Log.h"
#include "race/GameManager.h"
#include "state/Prefs.h"

using state::Prefs;
namespace keys = state::keys;

eng::Ref<GiftCars> GiftCars::instance;

void GiftCars::reflect(eng::Fields<GiftCars>& f) {
    f.instance(&GiftCars::instance)
        .field("giftCarPopup", &GiftCars::giftCarPopup)
        .op("grantCar", &GiftCars::grantCar);
}
ENG_REGISTER_COMPONENT(GiftCars)

void GiftCars::start() {
    if (!instance) instance = this;
}

void GiftCars::grantCar(int num, bool isEquipped) {
    startRoutine(callCarGift(num));
    Prefs::ownCar(num);
    if (isEquipped) Prefs::set(keys::CurrentCar, num);
}

eng::Routine GiftCars::callCarGift(int popUpnum) {
    co_await eng::seconds(kPopupDelay);
    // The car number is the list index. With 3 entries, 2 is the last that shows a pop-up; 3, -1
    // or an empty slot is logged, and the steps below still run.
    if (popUpnum >= 0 && popUpnum < static_cast<int>(giftCarPopup.size()) && giftCarPopup[static_cast<std::size_t>(popUpnum)])
        giftCarPopup[static_cast<std::size_t>(popUpnum)]->setActive(true);
    else
        eng::Log::error("GiftCars: no gift pop-up for car " + std::to_string(popUpnum) + " in giftCarPopup (" +
                        std::to_string(giftCarPopup.size()) + " entries); the car is granted without one");
    // Navigation is released even without a pop-up, so the player is never stuck on the panel.
    if (GameManager* gm = GameManager::instance.get()) gm->isGiftLevel = false;
    if (auto* sm = audio::SoundManager::instance.get()) sm->earlyWinSound(true);
}
