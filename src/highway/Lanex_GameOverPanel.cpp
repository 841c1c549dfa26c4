/*
 * A death event carries the run's figures from the highway player to this panel, which turns them
 * into money and text. subscribe hooks the listener on enable, or from update once a player
 * exists, and onDisable takes it off again. Each event starts the results routine, which opens the
 * contents through showContents, fills the texts, pays the money and sends the animation message
 * last.
 */
#include "highway/Lanex_GameOverPanel.h"

#include <cmath>

#include "highway/Lanex_Manager.h"
#include "platform/highway/HighwayGameFlow.h"
#include "platform/highway/HighwayMoneyMultipliers.h"
#include "platform/highway/HighwayPlayer.h"
#include "platform/util/Format.h"
#include "state/Prefs.h"
#include "vehicle/OnCollision.h"

using state::Prefs;
namespace keys = state::keys;

void Lanex_GameOverPanel::reflect(eng::Fields<Lanex_GameOverPanel>& f) {
    f.field("content", &Lanex_GameOverPanel::content)
        .field("totalDistance", &Lanex_GameOverPanel::totalDistance)
        .field("totalCombo", &Lanex_GameOverPanel::totalCombo)
        .field("totalCoins", &Lanex_GameOverPanel::totalCoins)
        .field("totalDestroyed", &Lanex_GameOverPanel::totalDestroyed)
        .field("completeCoins", &Lanex_GameOverPanel::completeCoins)
        .field("currencyText", &Lanex_GameOverPanel::currencyText);
}
ENG_REGISTER_COMPONENT(Lanex_GameOverPanel)

namespace {
const eng::HighwayMoneyMultipliers* multipliers() { return eng::HighwayMoneyMultipliers::instance.get(); }
} // namespace

// Without the multipliers object each rate is 0, so the run pays nothing and the panel still fills
// its texts.
int Lanex_GameOverPanel::totalDistanceMoneyMP() const { return multipliers() ? multipliers()->distanceMoney : 0; }
int Lanex_GameOverPanel::totalNearMissMoneyMP() const { return multipliers() ? multipliers()->nearMissMoney : 0; }
int Lanex_GameOverPanel::totalOverspeedMoneyMP() const { return multipliers() ? multipliers()->overspeedMoney : 0; }

int Lanex_GameOverPanel::money(float distance, int nearMisses, float highSpeedTotal, int perKm, int perMiss, int perSecond) {
    // The distance and time parts are rounded down separately: 2.5 km at 15, 4 misses at 10 and
    // 6.5 s at 3 give 37 + 40 + 19 = 96, where rounding the sum would give 97.
    const float m = std::floor(distance * static_cast<float>(perKm)) + static_cast<float>(nearMisses) * static_cast<float>(perMiss) +
                    std::floor(highSpeedTotal * static_cast<float>(perSecond));
    // Far beyond any run; keeps the conversion defined on a damaged score.
    if (!(m > 0.0f)) return 0;
    // This bound is the largest float below 2^31; above it a cast to int would overflow.
    if (m >= 2147483520.0f) return 2147483647;
    return static_cast<int>(std::floor(m));
}

void Lanex_GameOverPanel::onEnable() { subscribe(); }

void Lanex_GameOverPanel::update() {
    // The player handler may come after the panel; the panel waits for it.
    if (!subscribed_) subscribe();
}

void Lanex_GameOverPanel::subscribe() {
    eng::HighwayPlayer* p = eng::HighwayPlayer::instance.get();
    if (!p || subscribed_.get() == p) return;
    subscribed_ = p;
    listener_ = p->addPlayerDiedListener([self = eng::Ref<Lanex_GameOverPanel>(this)](eng::HighwayPlayer& h) {
        Lanex_GameOverPanel* panel = self.get();
        if (!panel) return;
        const eng::HighwayGameFlow* flow = eng::HighwayGameFlow::instance.get();
        // The figures are handed over by value, so the routine shows the run as it stood at death
        // even after its wait.
        panel->startRoutine(panel->results(h.distance, h.maxCombo, h.nearMisses, h.highSpeedTotal, flow && flow->timeAttack()));
    });
}

void Lanex_GameOverPanel::onDisable() {
    if (eng::HighwayPlayer* p = subscribed_.get()) p->removePlayerDiedListener(listener_);
    subscribed_ = nullptr;
    listener_ = 0;
}

void Lanex_GameOverPanel::showContents() {
    if (shown_) return;
    shown_ = true;
    if (completeCoins) completeCoins->setText(eng::Format::formatN0(Prefs::get(keys::Coins)));
    if (content) content->setActive(true);
}

eng::Routine Lanex_GameOverPanel::results(float distance, int maxCombo, int nearMisses, float highSpeedTotal, bool timeAttack) {
    // Each death starts afresh; in time attack showContents runs now, and the later call finds
    // shown_ set and does nothing.
    shown_ = false;
    if (timeAttack) showContents();
    co_await eng::realSeconds(kShowDelay);
    showContents();
    if (totalDistance) totalDistance->setText(eng::Format::formatFixed(distance, 2) + "KM");
    if (totalCombo) totalCombo->setText(eng::Format::formatFixed(maxCombo, 0));
    if (totalCoins) totalCoins->setText(eng::Format::formatFixed(Lanex_Manager::coins, 1));
    if (totalDestroyed) totalDestroyed->setText(eng::Format::formatFixed(OnCollision::destroy, 1));
    const int m = money(distance, nearMisses, highSpeedTotal, totalDistanceMoneyMP(), totalNearMissMoneyMP(), totalOverspeedMoneyMP());
    // Paid here and not in showContents, which can be called twice in one run.
    const int balance = Prefs::addBalance(keys::Currency, m);
    if (currencyText) currencyText->setText(eng::Format::formatN0(balance));
    gameObject().broadcastMessage("Animate");
}
