/*
 * Takes the player from the mode buttons to the level selection. awake() unlocks modes 2 to 5
 * before start() has checkLock() read the locks into the buttons. The chosen mode travels to the
 * next scene through the stored ModeIs. gotoLevels() and backBtnClick() share leaving_, so the
 * first accepted press wins and later ones do nothing.
 */
#include "frontend/ModeSelection.h"

#include "frontend/ScreenActions.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/ui/Button.h"
#include "state/Prefs.h"

using state::Prefs;
namespace keys = state::keys;

eng::Ref<ModeSelection> ModeSelection::instance;

void ModeSelection::reflect(eng::Fields<ModeSelection>& f) {
    f.instance(&ModeSelection::instance)
        .field("loadingPanel", &ModeSelection::loadingPanel)
        .field("mode1", &ModeSelection::mode1)
        .field("mode2", &ModeSelection::mode2)
        .field("mode3", &ModeSelection::mode3)
        .field("mode4", &ModeSelection::mode4)
        .field("CoinsValue", &ModeSelection::CoinsValue)
        .field("modeSelAnim", &ModeSelection::modeSelAnim)
        .field("ad1Url", &ModeSelection::ad1Url)
        .field("ad2Url", &ModeSelection::ad2Url)
        .field("ad3Url", &ModeSelection::ad3Url)
        .op("checkLock", &ModeSelection::checkLock)
        .op("gotoLevels", &ModeSelection::gotoLevels)
        .op("backBtnClick", &ModeSelection::backBtnClick)
        .op("iconAD1", &ModeSelection::iconAD1)
        .op("iconAD2", &ModeSelection::iconAD2)
        .op("iconAD3", &ModeSelection::iconAD3);
}
ENG_REGISTER_COMPONENT(ModeSelection)

void ModeSelection::awake() {
    // Starts at 2 because mode 1 has no lock to open.
    for (int mode = 2; mode <= kModeCount; ++mode) Prefs::unlockMode(mode);
}

void ModeSelection::start() {
    checkLock();
    if (!instance) instance = this;
    frontend::showCoins(CoinsValue);
    startRoutine(disableModeSelAnim());
    frontend::keepMenuMusic();
    frontend::logEvent("mode_selection_loaded");
}

void ModeSelection::checkLock() {
    const eng::Ref<eng::GameObject>* buttons[] = {&mode2, &mode3, &mode4};
    for (int i = 0; i < 3; ++i) {
        const eng::Ref<eng::GameObject>& b = *buttons[i];
        // Index i stands for mode i + 2: 0 is mode2 and 2 is mode4. An unset reference or an
        // object without a Button is skipped.
        if (auto* button = b ? b->getComponent<eng::Button>() : nullptr) button->interactable = Prefs::modeUnlocked(i + 2);
    }
}

eng::Routine ModeSelection::disableModeSelAnim() {
    // Real time, so the animation is switched off even while game time stands still.
    co_await eng::realSeconds(kEntranceSeconds);
    if (modeSelAnim) modeSelAnim->setEnabled(false);
}

void ModeSelection::gotoLevels(int num) {
    // Numbers such as 0 or 6 are refused before anything is stored or shown.
    if (num < 1 || num > kModeCount) {
        eng::Log::error("ModeSelection: gotoLevels(" + std::to_string(num) + ") is bound to no mode 1 to 5; nothing stored");
        return;
    }
    // Modes 1 and 5 pass without a lock test.
    if (num >= 2 && num <= 4 && !Prefs::modeUnlocked(num)) return; // a locked mode refuses
    if (leaving_) return;
    // Set only after the checks, so a refused press leaves the screen usable.
    leaving_ = true;
    frontend::setActive(loadingPanel, true);
    // Stored before the load is requested, so the level screen finds the new mode when it starts.
    Prefs::set(keys::ModeIs, num);
    eng::Engine::current().loadScene("LevelsSelection");
    frontend::click();
}

void ModeSelection::backBtnClick() {
    if (leaving_) return;
    leaving_ = true;
    frontend::setActive(loadingPanel, true);
    eng::Engine::current().loadScene("MainMenu");
    frontend::click();
}

void ModeSelection::iconAD1() { frontend::openStorePage(ad1Url, "ModeSelection.iconAD1"); }
void ModeSelection::iconAD2() { frontend::openStorePage(ad2Url, "ModeSelection.iconAD2"); }
void ModeSelection::iconAD3() { frontend::openStorePage(ad3Url, "ModeSelection.iconAD3"); }
