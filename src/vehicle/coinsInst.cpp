/*
 * Copies one coin ten times under this object at start and gives each copy its own place in a row.
 */
#include "vehicle/coinsInst.h"

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "vehicle/CoinPickUp.h"

void coinsInst::reflect(eng::Fields<coinsInst>& f) {
    f.field("coinObj", &coinsInst::coinObj).field("coinPosIs", &coinsInst::coinPosIs).field("tempCoin", &coinsInst::tempCoin);
}
ENG_REGISTER_COMPONENT(coinsInst)

void coinsInst::start() {
    if (!coinObj) {
        eng::Log::error("coinsInst on \"" + gameObject().path() + "\": no coin to copy");
        return;
    }
    for (int i = 0; i < kCoins; ++i) {
        eng::GameObject& coin = eng::scene().instantiate(*coinObj, &transform());
        coin.setActive(true);
        tempCoin = &coin;
        // The step comes before the use, so no coin lies on the marker itself: from the default
        // start z runs -3, -6 and so on to -30. CoinPickUp receives the place; the coin's
        // transform is not set here.
        coinPosIs -= eng::Vec3(0.0f, 0.0f, kSpacing);
        if (auto* c = coin.getComponent<CoinPickUp>()) c->OriginalPos = coinPosIs;
    }
}
