#pragma once
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Ref.h"
#include "platform/core/TypeRegistry.h"
#include "platform/ui/Text.h"

// The garage "CarSelection": steps through the 17 cars, shows each one's model and stat bars,
// sells locked cars for coins, and on Start stores the shown car as "CurrentCar" and opens the
// race. Cars won as gifts are owned like bought ones.
class CarsSelection : public eng::Component {
    ENG_TYPE(CarsSelection)
public:
    // The first one that starts.
    static eng::Ref<CarsSelection> instance;

    eng::Ref<eng::GameObject> buyBtn, startBtn, carPriceObj, loadingScreen;
    eng::Ref<eng::Text> priceText;
    std::vector<eng::Ref<eng::GameObject>> Car; // the models on display, by car index
    std::vector<int> car_price;                 // coins, by car index
    int current_car = 0;
    eng::Ref<eng::Text> coinsValue;
    // The shown car's name, and the mark shown instead of the price for an owned car.
    eng::Ref<eng::Text> carNameText;
    std::vector<std::string> carNames;
    eng::Ref<eng::GameObject> ownedObj;
    std::string ad1Url, ad2Url; // store pages of the promoted games

    void start() override;

    void activeCurrCar(int num);
    void rightButton();
    void leftButton();
    void buyButton();
    void startButton();
    void backbtn();
    void updateCoins();
    void iconAD1();
    void iconAD2();

    int carCount() const { return static_cast<int>(Car.size()); }

private:
    void showCar();   // model, name and bars of current_car
    void showOffer(); // Start for an owned car, else the price and Buy
    bool owned(int car) const;
    bool leave();
    bool leaving_ = false;
};
