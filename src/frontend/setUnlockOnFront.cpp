#include "frontend/setUnlockOnFront.h"

#include "frontend/LevelsManager.h"
#include "frontend/ScreenActions.h"
#include "state/Keys.h"

void setUnlockOnFront::reflect(eng::Fields<setUnlockOnFront>& f) {
    f.field("myScrollbar", &setUnlockOnFront::myScrollbar)
        .field("tempLvlNo", &setUnlockOnFront::tempLvlNo)
        .field("sliderValue", &setUnlockOnFront::sliderValue);
}
ENG_REGISTER_COMPONENT(setUnlockOnFront)

void setUnlockOnFront::onEnable() {
    const int mode = frontend::storedChoice(state::keys::ModeIs, 1, LevelsManager::kHighwayMode, 1, "setUnlockOnFront");
    // Only the level-based modes have a list to scroll; a stored level past the mode's end (a
    // hand-edited store) counts as the first level.
    const int levels = LevelsManager::levelCount(mode);
    int n = 1;
    if (levels > 0) n = frontend::storedChoice(state::keys::starterMode(mode), 0, 0, levels - 1, 0, "setUnlockOnFront") + 1;
    tempLvlNo = n;
    if (n < 2) return;
    if (mode == 4) {
        sliderValue = static_cast<float>(n) / 9.0f;
    } else {
        if (n > 9) n += 2;
        sliderValue = static_cast<float>(n) / 20.0f;
    }
    startRoutine(scrollLater(sliderValue));
}

eng::Routine setUnlockOnFront::scrollLater(float value) {
    co_await eng::realSeconds(kDelay);
    if (myScrollbar) myScrollbar->setValue(value);
}
