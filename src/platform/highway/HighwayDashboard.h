#pragma once
#include <functional>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Ref.h"
#include "platform/core/TypeRegistry.h"

namespace eng {

class Image;
class Text;

// The highway dashboard: the run's numbers and the pickup gauges.
//
// Numbers (any may be empty): speed (the car's km/h × `speedFactor`, no decimals), distance (km,
// two decimals, then " KM"), near misses, combo ("x" and the count, shown while 2 or more),
// the time-attack clock as minutes and seconds (`clockPanel` shows in time attack only), and
// every `countEvery` seconds the coins and the smashed cars from `coinsSource` and
// `destroyedSource`. Labels with a HighwayCountingText count to their numbers.
//
// Gauges: while a gauge (the parent of its fill image) shows, `timeFill` empties in
// `timeSeconds` of real time, `NitroFill` in `nitroSeconds` and `MagnetFill` in `magnetSeconds`
// of game time; the time and nitro gauges hide when empty. `TimerEffect`, `NitroEffect`,
// `MagnetEffect` and `DestroyTxt` are the pickup flashes and the smash banner the game plays.
class HighwayDashboard : public Component {
    ENG_TYPE(HighwayDashboard)
public:
    static Ref<HighwayDashboard> instance; // the last one woken

    Ref<Text> speedText, distanceText, nearMissText, comboText, clockText, coinsText, destroyedText;
    Ref<GameObject> clockPanel;
    float speedFactor = 2.0f;
    float countEvery = 0.04f;
    Ref<Image> timeFill, NitroFill, MagnetFill;
    Ref<GameObject> TimerEffect, NitroEffect, MagnetEffect, DestroyTxt;
    float timeSeconds = 5.0f, nitroSeconds = 30.0f, magnetSeconds = 10.0f;
    // With a step, the shown gauges stack down from `gaugeTop` (their anchored y) without gaps,
    // magnet, nitro, then time; a step of 0 leaves them where the scene put them.
    float gaugeTop = 0.0f, gaugeStep = 0.0f;

    // Where the coin and smash counts come from (class-wide: the game sets them before the HUD shows).
    static std::function<int()> coinsSource, destroyedSource;

    void awake() override;
    void start() override;
    void update() override;

private:
    Routine counters();
    void drain(Image* fill, float amount, bool hideWhenEmpty);
    void stackGauges();
};

} // namespace eng
