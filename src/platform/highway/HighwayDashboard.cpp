/*
 * Refreshes the highway HUD from HighwayPlayer::instance and HighwayGameFlow::instance and runs
 * the pickup gauges down. Each update() drains the gauges, restacks those still showing, then
 * writes the labels. Coin and smash counts take a separate path: a routine begun in start() polls
 * the two class-wide callbacks. Whether a gauge is running is held only in the active state of its
 * fill image's parent, which drain() and stackGauges() both read.
 */
#include "platform/highway/HighwayDashboard.h"

#include <cmath>

#include "platform/core/Time.h"
#include "platform/highway/HighwayCountingText.h"
#include "platform/highway/HighwayGameFlow.h"
#include "platform/highway/HighwayPlayer.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "platform/util/Format.h"

namespace eng {

Ref<HighwayDashboard> HighwayDashboard::instance;
std::function<int()> HighwayDashboard::coinsSource;
std::function<int()> HighwayDashboard::destroyedSource;

void HighwayDashboard::reflect(Fields<HighwayDashboard>& f) {
    f.instance(&HighwayDashboard::instance)
        .field("speedText", &HighwayDashboard::speedText)
        .field("distanceText", &HighwayDashboard::distanceText)
        .field("nearMissText", &HighwayDashboard::nearMissText)
        .field("comboText", &HighwayDashboard::comboText)
        .field("clockText", &HighwayDashboard::clockText)
        .field("coinsText", &HighwayDashboard::coinsText)
        .field("destroyedText", &HighwayDashboard::destroyedText)
        .field("clockPanel", &HighwayDashboard::clockPanel)
        .field("speedFactor", &HighwayDashboard::speedFactor)
        .field("countEvery", &HighwayDashboard::countEvery)
        .field("timeFill", &HighwayDashboard::timeFill)
        .field("NitroFill", &HighwayDashboard::NitroFill)
        .field("MagnetFill", &HighwayDashboard::MagnetFill)
        .field("TimerEffect", &HighwayDashboard::TimerEffect)
        .field("NitroEffect", &HighwayDashboard::NitroEffect)
        .field("MagnetEffect", &HighwayDashboard::MagnetEffect)
        .field("DestroyTxt", &HighwayDashboard::DestroyTxt)
        .field("timeSeconds", &HighwayDashboard::timeSeconds)
        .field("nitroSeconds", &HighwayDashboard::nitroSeconds)
        .field("magnetSeconds", &HighwayDashboard::magnetSeconds)
        .field("gaugeTop", &HighwayDashboard::gaugeTop)
        .field("gaugeStep", &HighwayDashboard::gaugeStep);
}
ENG_REGISTER_COMPONENT(HighwayDashboard)

namespace {
// A number into a label: through its counter when it has one.
void show(Text* t, double v, int decimals, const std::string& suffix = {}) {
    if (!t) return;
    if (auto* c = t->gameObject().getComponent<HighwayCountingText>()) {
        c->decimals = decimals;
        c->suffix = suffix;
        c->setValue(v);
        return;
    }
    std::string s = Format::formatFixed(v, decimals) + suffix;
    if (t->text != s) t->setText(std::move(s));
}
} // namespace

void HighwayDashboard::awake() { instance = this; }

void HighwayDashboard::start() { startRoutine(counters()); }

Routine HighwayDashboard::counters() {
    while (true) {
        // Tested on each round, so a source assigned after the HUD has started is picked up at the
        // next one.
        if (coinsSource) show(coinsText.get(), coinsSource(), 0);
        if (destroyedSource) show(destroyedText.get(), destroyedSource(), 0);
        // A zero or negative interval falls back to 0.04 s.
        co_await seconds(countEvery > 0.0f ? countEvery : 0.04);
    }
}

// The amount is a fraction of the whole gauge. A hidden gauge does not drain, and one hidden at
// empty must be refilled before it is shown again, or the next update hides it once more.
void HighwayDashboard::drain(Image* fill, float amount, bool hideWhenEmpty) {
    if (!fill) return;
    GameObject* gauge = fill->gameObject().parent();
    if (!gauge || !gauge->activeSelf()) return;
    fill->setFillAmount(fill->fillAmount() - amount);
    if (hideWhenEmpty && fill->fillAmount() <= 0.0f) gauge->setActive(false);
}

// A hidden gauge takes no slot: with gaugeTop = -40, gaugeStep = 60 and the magnet hidden, nitro
// sits at -40 and time at -100.
void HighwayDashboard::stackGauges() {
    if (gaugeStep <= 0.0f) return;
    float y = gaugeTop;
    for (Image* fill : {MagnetFill.get(), NitroFill.get(), timeFill.get()}) {
        GameObject* gauge = fill ? fill->gameObject().parent() : nullptr;
        Widget* w = gauge && gauge->activeSelf() ? gauge->getComponent<Widget>() : nullptr;
        if (!w) continue;
        if (w->anchoredPosition.y != y) w->anchoredPosition.y = y;
        y -= gaugeStep;
    }
}

void HighwayDashboard::update() {
    // With timeSeconds = 5, a 0.02 s frame removes 0.004 of the fill. This gauge keeps emptying
    // while game time is slowed or stopped; the two below do not.
    drain(timeFill.get(), Time::unscaledDeltaTime() / timeSeconds, true);
    drain(NitroFill.get(), Time::deltaTime() / nitroSeconds, true);
    drain(MagnetFill.get(), Time::deltaTime() / magnetSeconds, false);
    // Runs after the draining, so a gauge that has just emptied gives up its place in the same
    // frame.
    stackGauges();

    const HighwayPlayer* p = HighwayPlayer::instance.get();
    if (p) {
        if (const VehicleController* car = p->vehicle.get()) {
            // Rounded after scaling: a speed of 61.3 with a factor of 2 gives 122.6, shown as 123.
            const std::string s = Format::formatFixed(std::round(car->speed * speedFactor), 0);
            if (speedText && speedText->text != s) speedText->setText(s);
        }
        show(distanceText.get(), p->distance, 2, " KM");
        show(nearMissText.get(), p->nearMisses, 0);
        if (Text* c = comboText.get()) {
            // Below 2 the empty string wipes the previous combo from the label.
            const std::string s = p->combo >= 2 ? "x" + std::to_string(p->combo) : "";
            if (c->text != s) c->setText(s);
        }
    }
    const HighwayGameFlow* flow = HighwayGameFlow::instance.get();
    // Without a flow in the scene this is false, which hides the clock panel too.
    const bool clockOn = flow && flow->timeAttack();
    if (clockPanel && clockPanel->activeSelf() != clockOn) clockPanel->setActive(clockOn);
    if (clockOn && clockText) {
        // Rounding up shows 0.2 s as one second, so the label does not read zero while time is
        // left.
        const std::string s = Format::formatMinSecFromSeconds(std::ceil(flow->clock));
        if (clockText->text != s) clockText->setText(s);
    }
}

} // namespace eng
