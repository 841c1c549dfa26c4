#pragma once
#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Ref.h"
#include "platform/core/Routine.h"
#include "platform/core/TypeRegistry.h"
#include "platform/ui/Text.h"

namespace eng {
class HighwayPlayer;
}

// The highway results panel: when the player-died event comes it shows the run (distance, best
// combo, coins, smashed cars, the coin and highway-money balances), pays the run's money into
// "Currency" once and starts the panel's slide-in ("Animate" to the panel and its children).
// Money = floor(km × per-km) + near misses × per-miss + floor(high-speed s × per-s), in single
// precision. The contents show after 1 s of real time, at once in time attack.
class Lanex_GameOverPanel : public eng::Component {
    ENG_TYPE(Lanex_GameOverPanel)
public:
    eng::Ref<eng::GameObject> content;
    eng::Ref<eng::Text> totalDistance, totalCombo, totalCoins, totalDestroyed, completeCoins;
    eng::Ref<eng::Text> currencyText; // the highway money balance after the pay-out

    int totalDistanceMoneyMP() const;
    int totalNearMissMoneyMP() const;
    int totalOverspeedMoneyMP() const;
    // The run's money by the formula above.
    static int money(float distance, int nearMisses, float highSpeedTotal, int perKm, int perMiss, int perSecond);

    static constexpr double kShowDelay = 1.0;

    void onEnable() override;
    void onDisable() override;
    void update() override;

private:
    void subscribe();
    void showContents();
    eng::Routine results(float distance, int maxCombo, int nearMisses, float highSpeedTotal, bool timeAttack);
    int listener_ = 0;
    eng::Ref<eng::HighwayPlayer> subscribed_;
    bool shown_ = false;
};
