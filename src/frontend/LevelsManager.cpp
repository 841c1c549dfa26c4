/*
 * Runs the level selection screen for the mode stored under "ModeIs". awake switches on the level
 * buttons that exist, then start shows the mode's panel, sets its locks, marks and best times, and
 * picks the button that gets the first focus. Modes 1 to 4 store a level through loadLevel_, while
 * the highway mode asks for a type and then an environment; both paths end in the car selection
 * scene. leaving_, set by leave, blocks further choices once an exit has begun.
 */
#include "frontend/LevelsManager.h"

#include "ads/AdsManagerRefined.h"
#include "ads/RemoteKeys.h"
#include "ads/myAdsManager.h"
#include "frontend/ScreenActions.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "platform/ui/Button.h"
#include "race/BuildLevel.h"
#include "race/RaceTimer.h"
#include "state/Prefs.h"

using state::Prefs;
namespace keys = state::keys;

eng::Ref<LevelsManager> LevelsManager::instance;

void LevelsManager::reflect(eng::Fields<LevelsManager>& f) {
    f.instance(&LevelsManager::instance)
        .field("hasLevels_1", &LevelsManager::hasLevels_1)
        .field("hasLevels_2", &LevelsManager::hasLevels_2)
        .field("hasLevels_3", &LevelsManager::hasLevels_3)
        .field("hasLevels_4", &LevelsManager::hasLevels_4)
        .field("noOfLevels_1", &LevelsManager::noOfLevels_1)
        .field("noOfLevels_2", &LevelsManager::noOfLevels_2)
        .field("noOfLevels_3", &LevelsManager::noOfLevels_3)
        .field("noOfLevels_4", &LevelsManager::noOfLevels_4)
        .field("levels_1", &LevelsManager::levels_1)
        .field("levels_2", &LevelsManager::levels_2)
        .field("levels_3", &LevelsManager::levels_3)
        .field("levels_4", &LevelsManager::levels_4)
        .field("levelsM1", &LevelsManager::levelsM1)
        .field("levelsM2", &LevelsManager::levelsM2)
        .field("levelsM3", &LevelsManager::levelsM3)
        .field("levelsM4", &LevelsManager::levelsM4)
        .field("levelsM5Type", &LevelsManager::levelsM5Type)
        .field("levelM5Envronment", &LevelsManager::levelM5Envronment)
        .field("loadingPanel", &LevelsManager::loadingPanel)
        .field("CoinsValue", &LevelsManager::CoinsValue)
        .field("highlighterNum", &LevelsManager::highlighterNum)
        .field("ad1Url", &LevelsManager::ad1Url)
        .field("ad2Url", &LevelsManager::ad2Url)
        .field("ad3Url", &LevelsManager::ad3Url)
        .field("focusScope", &LevelsManager::focusScope)
        .op("loadLevel_", &LevelsManager::loadLevel_)
        .op("loadMode5Type", &LevelsManager::loadMode5Type)
        .op("loadMode5Environment", &LevelsManager::loadMode5Environment)
        .op("backBtnClick", &LevelsManager::backBtnClick)
        .op("backBtnClickSound", &LevelsManager::backBtnClickSound)
        .op("gotogarage", &LevelsManager::gotogarage)
        .op("activeLevel_1", &LevelsManager::activeLevel_1)
        .op("activeLevel_2", &LevelsManager::activeLevel_2)
        .op("activeLevel_3", &LevelsManager::activeLevel_3)
        .op("iconAD1", &LevelsManager::iconAD1)
        .op("iconAD2", &LevelsManager::iconAD2)
        .op("iconAD3", &LevelsManager::iconAD3);
}
ENG_REGISTER_COMPONENT(LevelsManager)

int LevelsManager::levelCount(int mode) { return BuildLevel::levelCount(mode); }

// Bundles one mode's settings so the other methods need no switch of their own. The default covers
// mode 4 and any other number, so callers have to rule out the highway mode first.
LevelsManager::ModeList LevelsManager::list(int mode) {
    switch (mode) {
    case 1: return {hasLevels_1, noOfLevels_1, &levels_1};
    case 2: return {hasLevels_2, noOfLevels_2, &levels_2};
    case 3: return {hasLevels_3, noOfLevels_3, &levels_3};
    default: return {hasLevels_4, noOfLevels_4, &levels_4};
    }
}

void LevelsManager::awake() { InitializeLevels(); }

// Covers modes 1 to 3; the buttons of mode 4 keep the active state the scene gives them.
void LevelsManager::InitializeLevels() {
    for (int mode = 1; mode <= 3; ++mode) activeLevels(mode);
}
void LevelsManager::activeLevel_1() { activeLevels(1); }
void LevelsManager::activeLevel_2() { activeLevels(2); }
void LevelsManager::activeLevel_3() { activeLevels(3); }

// A button is shown only if its mode is managed and its index is below the configured count: with
// 12 buttons and a count of 10, the last two are hidden. An unmanaged mode hides all of its
// buttons.
void LevelsManager::activeLevels(int mode) {
    const ModeList l = list(mode);
    for (std::size_t i = 0; i < l.buttons->size(); ++i)
        frontend::setActive((*l.buttons)[i], l.managed && static_cast<int>(i) < l.count);
}

void LevelsManager::start() {
    if (!instance) instance = this;
    eng::Time::setTimeScale(1.0f);
    frontend::showCoins(CoinsValue);
    // Falls back to mode 1 when no usable mode is stored. modeStored_ remembers which case it was,
    // for loadLevel_.
    mode_ = frontend::storedChoice(keys::ModeIs, 1, kHighwayMode, 1, "LevelsManager", &modeStored_);
    // The panels are in mode order, so mode m is at m - 1. kHighwayMode must not exceed the five
    // entries here.
    const eng::Ref<eng::GameObject>* panels[] = {&levelsM1, &levelsM2, &levelsM3, &levelsM4, &levelsM5Type};
    for (int m = 1; m <= kHighwayMode; ++m) frontend::setActive(*panels[m - 1], m == mode_);
    frontend::setActive(levelM5Envronment, false);
    switch (mode_) {
    case 1: checkLocks1(); break;
    case 2: checkLocks2(); break;
    case 3: checkLocks3(); break;
    case 4: checkLocks4(); break;
    default: break;
    }
    if (mode_ == kHighwayMode) {
        focusFirst(frontend::child(levelsM5Type, "Choice0"));
    } else {
        // Has to follow the lock check above, which moves highlighterNum to the furthest open
        // level. The range check covers a value from the scene that fits no button.
        const auto& buttons = *list(mode_).buttons;
        if (highlighterNum >= 0 && highlighterNum < static_cast<int>(buttons.size()))
            focusFirst(buttons[static_cast<std::size_t>(highlighterNum)].get());
    }
    frontend::keepMenuMusic();
    if (auto* ads = myAdsManager::instance.get()) ads->requestAdmobRewardedVideo();
    frontend::logEvent("levels_selection_loaded");
}

void LevelsManager::checkLocks1() { checkLocks(1); }
void LevelsManager::checkLocks2() { checkLocks(2); }
void LevelsManager::checkLocks3() { checkLocks(3); }
void LevelsManager::checkLocks4() { checkLocks(4); }

// Walks the levels in order, so highlighterNum ends on the highest unlocked index. If none above 0
// is open, it keeps the value it had before. An unmanaged mode is left untouched.
void LevelsManager::checkLocks(int mode) {
    const ModeList l = list(mode);
    if (!l.managed) return;
    auto& buttons = *l.buttons;
    // Ignores an index past the list and a button without the named child, so callers need not
    // check either.
    auto mark = [&](std::size_t k, const char* name, bool on) {
        if (k < buttons.size())
            if (eng::GameObject* g = frontend::child(buttons[k], name)) g->setActive(on);
    };
    // Starts at 1 because each open level also marks the one before it as completed; level 0 gets
    // no lock handling. With levels 0 to 3 open, 0 to 2 are marked completed and highlighterNum
    // becomes 3.
    for (std::size_t k = 1; k < buttons.size(); ++k) {
        if (static_cast<int>(k) >= l.count) continue;
        const bool open = Prefs::levelUnlocked(mode, static_cast<int>(k));
        if (open) {
            mark(k, "Lock", false);
            mark(k - 1, "completed", true);
            highlighterNum = static_cast<int>(k);
        } else {
            mark(k, "Lock", true);
        }
        // A locked level's button refuses presses, as its lock covers it.
        if (auto* b = buttons[k] ? buttons[k]->getComponent<eng::Button>() : nullptr) b->interactable = open;
    }
    // Each level's best time under its number; nothing for a level without one.
    for (std::size_t k = 0; k < buttons.size() && static_cast<int>(k) < l.count; ++k)
        if (eng::GameObject* g = frontend::child(buttons[k], "BestTime"))
            if (auto* text = g->getComponent<eng::Text>()) {
                const int ms = Prefs::bestTimeMs(mode, static_cast<int>(k));
                // A time of 0 or less counts as no best time and clears the text.
                text->setText(ms > 0 ? RaceTimer::format(ms) : "");
            }
    // Levels count from 0, so this index is one past the last level, and its unlock flag stands
    // for the last one being finished. With 10 levels, flag 10 marks level 9 completed; otherwise
    // the furthest open level is highlighted.
    const int last = levelCount(mode);
    if (Prefs::levelUnlocked(mode, last)) mark(static_cast<std::size_t>(last - 1), "completed", true);
    else mark(static_cast<std::size_t>(highlighterNum), "highlight", true);
}

// Sets only the scope's first selection; a missing scope or button leaves it unchanged.
void LevelsManager::focusFirst(eng::GameObject* button) {
    if (focusScope && button) focusScope->firstSelected = button;
}

// Succeeds once. Each exit calls it before storing or loading anything, so a second press during
// the load delay changes nothing.
bool LevelsManager::leave() {
    if (leaving_) return false;
    leaving_ = true;
    frontend::setActive(loadingPanel, true);
    return true;
}

// All checks come before leave, so a refused press neither shows the loading panel nor blocks the
// next one.
void LevelsManager::loadLevel_(int index) {
    if (mode_ < 1 || mode_ > 4) {
        eng::Log::error("LevelsManager: a level button was pressed while mode " + std::to_string(mode_) +
                        " is shown; nothing stored");
        return;
    }
    const ModeList l = list(mode_);
    // The index has to fit both the count set for this screen and the number of levels BuildLevel
    // reports for the mode.
    if (index < 0 || index >= l.count || index >= levelCount(mode_)) {
        eng::Log::error("LevelsManager: loadLevel_(" + std::to_string(index) + ") is no level of mode " +
                        std::to_string(mode_) + "; nothing stored");
        return;
    }
    if (!Prefs::levelUnlocked(mode_, index)) return; // locked: refuses, stores nothing
    if (!leave()) return;
    // A hand-edited "ModeIs" was shown as mode 1: store the mode the level belongs to as well,
    // so the race plays the level that was picked.
    if (!modeStored_) Prefs::set(keys::ModeIs, mode_);
    Prefs::setStarterMode(mode_, index);
    // The scene loads from a routine after kLoadDelay, so the click and the interstitial request
    // below still run in this scene.
    startRoutine(loadCarSelection());
    frontend::click();
    middleSceneInterstitial();
}

// Only swaps the type panel for the environment panel. It tests leaving_ without calling leave,
// because the environment still has to be picked and loadMode5Environment needs leave to succeed.
void LevelsManager::loadMode5Type(int modeIs) {
    if (leaving_) return;
    Prefs::set(keys::SelectedModeIndex, modeIs);
    frontend::setActive(levelsM5Type, false);
    frontend::setActive(levelM5Envronment, true);
    // Moves the first selection to the new panel, since the earlier choice sits on the one just
    // hidden.
    focusFirst(frontend::child(levelM5Envronment, "Choice0"));
    frontend::click();
    middleSceneInterstitial();
}

void LevelsManager::loadMode5Environment(int EnvrnmntIs) {
    if (!leave()) return;
    Prefs::set(keys::SelectedEnvIndex, EnvrnmntIs);
    frontend::click();
    startRoutine(loadCarSelection());
}

eng::Routine LevelsManager::loadCarSelection() {
    co_await eng::seconds(kLoadDelay);
    eng::Engine::current().loadScene("CarSelection");
}

// Shows an ad only when the remote switch is on and both ad objects exist; otherwise the flow
// simply continues.
void LevelsManager::middleSceneInterstitial() {
    auto* service = AdsManagerRefined::Instance.get();
    if (service && service->getRemoteValueBool(remotekeys::is_show_int_middle_scene))
        if (auto* ads = myAdsManager::instance.get()) ads->ShowAdmobInterstitialVideo();
}

void LevelsManager::backBtnClick() {
    if (!leave()) return;
    eng::Engine::current().loadScene("ModeSelection");
    frontend::click();
}

void LevelsManager::backBtnClickSound() { frontend::click(); }

// Opens the garage at once, without the delay and without storing a level.
void LevelsManager::gotogarage() {
    if (!leave()) return;
    eng::Engine::current().loadScene("CarSelection");
    frontend::click();
}

void LevelsManager::iconAD1() { frontend::openStorePage(ad1Url, "LevelsManager.iconAD1"); }
void LevelsManager::iconAD2() { frontend::openStorePage(ad2Url, "LevelsManager.iconAD2"); }
void LevelsManager::iconAD3() { frontend::openStorePage(ad3Url, "LevelsManager.iconAD3"); }
