/*
 * Runs the garage screen: it shows one car model at a time, steps round the list in both
 * directions, sells cars for coins and stores the chosen one for the race. current_car is the
 * state the other methods read: a step button changes it, then showCar swaps model and name,
 * showOffer picks between Start and Buy, and the carSpecs bars are refreshed separately. Ownership
 * and coins live in Prefs, so a purchase is stored at once, while the choice of car is stored only
 * by startButton. Both exits go through leave, which lets one of them through per component.
 */
#include "frontend/CarsSelection.h"

#include "frontend/ScreenActions.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/core/Time.h"
#include "race/carStatBars.h"
#include "state/Prefs.h"

using state::Prefs;
namespace keys = state::keys;

eng::Ref<CarsSelection> CarsSelection::instance;

void CarsSelection::reflect(eng::Fields<CarsSelection>& f) {
    f.instance(&CarsSelection::instance)
        .field("buyBtn", &CarsSelection::buyBtn)
        .field("startBtn", &CarsSelection::startBtn)
        .field("carPriceObj", &CarsSelection::carPriceObj)
        .field("loadingScreen", &CarsSelection::loadingScreen)
        .field("priceText", &CarsSelection::priceText)
        .field("Car", &CarsSelection::Car)
        .field("car_price", &CarsSelection::car_price)
        .field("current_car", &CarsSelection::current_car)
        .field("coinsValue", &CarsSelection::coinsValue)
        .field("carNameText", &CarsSelection::carNameText)
        .field("carNames", &CarsSelection::carNames)
        .field("ownedObj", &CarsSelection::ownedObj)
        .field("ad1Url", &CarsSelection::ad1Url)
        .field("ad2Url", &CarsSelection::ad2Url)
        .op("activeCurrCar", &CarsSelection::activeCurrCar)
        .op("rightButton", &CarsSelection::rightButton)
        .op("leftButton", &CarsSelection::leftButton)
        .op("buyButton", &CarsSelection::buyButton)
        .op("startButton", &CarsSelection::startButton)
        .op("backbtn", &CarsSelection::backbtn)
        .op("updateCoins", &CarsSelection::updateCoins)
        .op("iconAD1", &CarsSelection::iconAD1)
        .op("iconAD2", &CarsSelection::iconAD2);
}
ENG_REGISTER_COMPONENT(CarsSelection)

bool CarsSelection::owned(int car) const { return Prefs::carOwned(car); }

namespace {
// The bars of this scene: their instance, or (when this screen starts first) the scene's own.
carSpecs* specs() {
    if (carSpecs* s = carSpecs::instance.get()) return s;
    // The search can also come back null, so each caller tests the result before using it.
    return eng::scene().findObjectOfType<carSpecs>();
}
} // namespace

void CarsSelection::start() {
    eng::Time::setTimeScale(1.0f);
    if (!instance) instance = this;
    // "CurrentCar" only ever names an owned car; one that does not (a hand-edited store) shows
    // the first car, and nothing is stored until Start.
    bool valid = false;
    // The index has to lie in 0 to carCount() - 1, with 0 as the fallback. valid tells a usable
    // stored index from that fallback, so the ownership warning below is about a value that really
    // was stored.
    current_car = frontend::storedChoice(keys::CurrentCar, 0, carCount() - 1, 0, "CarsSelection", &valid);
    if (valid && !owned(current_car)) {
        eng::Log::warning("CarsSelection: the stored \"CurrentCar\" " + std::to_string(current_car) +
                          " is not an owned car; using 0");
        current_car = 0;
    }
    activeCurrCar(current_car);
    if (carSpecs* s = specs()) s->showSpecsCar(current_car);
    updateCoins();
    frontend::logEvent("car_selection_loaded");
}

// Shows car num as an owned one, with Start on and Buy off, without asking Prefs. start therefore
// replaces an unowned stored choice before calling this, and the step buttons use showOffer
// instead.
void CarsSelection::activeCurrCar(int num) {
    // A refused index leaves current_car and the display as they were. With an empty Car list even
    // 0 is refused.
    if (num < 0 || num >= carCount()) {
        eng::Log::error("CarsSelection: no car " + std::to_string(num) + " on display (" + std::to_string(carCount()) +
                        " models)");
        return;
    }
    current_car = num;
    showCar();
    frontend::setActive(startBtn, true);
    frontend::setActive(buyBtn, false);
    frontend::setActive(carPriceObj, false);
    frontend::setActive(ownedObj, true);
}

// Sets each model on or off in one pass, so the result does not depend on which car was shown
// before. carNames may be shorter than Car; past its end the name text stays unchanged.
void CarsSelection::showCar() {
    for (int i = 0; i < carCount(); ++i) frontend::setActive(Car[static_cast<std::size_t>(i)], i == current_car);
    if (carNameText && current_car < static_cast<int>(carNames.size()))
        carNameText->setText(carNames[static_cast<std::size_t>(current_car)]);
}

// One ownership flag drives all four objects, so Start and Buy are not shown together.
void CarsSelection::showOffer() {
    const bool mine = owned(current_car);
    frontend::setActive(startBtn, mine);
    frontend::setActive(ownedObj, mine);
    frontend::setActive(buyBtn, !mine);
    frontend::setActive(carPriceObj, !mine);
    if (!mine && priceText && current_car < static_cast<int>(car_price.size()))
        priceText->setText(std::to_string(car_price[static_cast<std::size_t>(current_car)]));
}

void CarsSelection::rightButton() {
    if (carCount() == 0) return;
    // Steps past the last car to the first: with 17 cars, 16 + 1 reaches the count and gives 0.
    current_car = current_car + 1 >= carCount() ? 0 : current_car + 1;
    showCar();
    showOffer();
    if (carSpecs* s = specs()) s->showSpecsCar(current_car);
    frontend::click();
}

void CarsSelection::leftButton() {
    if (carCount() == 0) return;
    // Steps from the first car to the last: with 17 cars, 0 gives 16. The empty-list check above
    // keeps this from producing -1.
    current_car = current_car <= 0 ? carCount() - 1 : current_car - 1;
    showCar();
    showOffer();
    if (carSpecs* s = specs()) s->showSpecsCar(current_car);
    frontend::click();
}

void CarsSelection::buyButton() {
    frontend::click();
    // An owned car is not sold again: a second press of Buy pays nothing.
    if (owned(current_car)) return;
    // Checked before any coins move. A price of 0 is accepted, but a negative one is refused,
    // because subtracting it would add coins.
    if (current_car < 0 || current_car >= static_cast<int>(car_price.size()) ||
        car_price[static_cast<std::size_t>(current_car)] < 0) {
        eng::Log::error("CarsSelection: car " + std::to_string(current_car) + " has no price in car_price (" +
                        std::to_string(car_price.size()) + " entries); it cannot be bought");
        return;
    }
    const int price = car_price[static_cast<std::size_t>(current_car)];
    if (Prefs::get(keys::Coins) < price) return; // not enough coins: nothing changes
    // With 5000 coins and a price of 3000 this adds -3000 and leaves 2000; a balance equal to the
    // price is enough.
    Prefs::addBalance(keys::Coins, -static_cast<long long>(price));
    Prefs::ownCar(current_car);
    frontend::setActive(startBtn, true);
    frontend::setActive(ownedObj, true);
    frontend::setActive(buyBtn, false);
    frontend::setActive(carPriceObj, false);
    updateCoins();
}

// Returns true for the first exit and false afterwards, so a second press while the loading screen
// is up cannot load another scene.
bool CarsSelection::leave() {
    if (leaving_) return false;
    leaving_ = true;
    frontend::setActive(loadingScreen, true);
    return true;
}

void CarsSelection::startButton() {
    // Only an owned car can be raced (Start is hidden for the others).
    if (!owned(current_car) || leaving_) return;
    // Stored before the scene load, so the next scene can read the choice.
    Prefs::set(keys::CurrentCar, current_car);
    leave();
    frontend::click();
    eng::Engine::current().loadScene("Levels");
}

void CarsSelection::backbtn() {
    if (!leave()) return;
    eng::Engine::current().loadScene("LevelsSelection");
    frontend::click();
}

void CarsSelection::updateCoins() { frontend::showCoins(coinsValue); }

void CarsSelection::iconAD1() { frontend::openStorePage(ad1Url, "CarsSelection.iconAD1"); }
void CarsSelection::iconAD2() { frontend::openStorePage(ad2Url, "CarsSelection.iconAD2"); }
