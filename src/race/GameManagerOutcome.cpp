// GameManager: the race outcome, falls and revive, and level progression.
#include "race/GameManager.h"

#include <limits>
#include <array>
#include <string>

#include "ads/AdsManagerRefined.h"
#include "ads/myAdsManager.h"
#include "platform/audio/AudioListener.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "platform/util/Format.h"
#include "race/GameManagerDetail.h"
#include "race/GiftCars.h"
#include "race/RaceRecords.h"
#include "race/RaceTimer.h"
#include "state/Prefs.h"

using state::Prefs;
namespace keys = state::keys;
using namespace game_manager_detail;

// ---- Race outcome ----------------------------------------------------------------------------

int GameManager::levelCount(int mode) { return Prefs::levelCount(mode); }

// The level number is the index plus one. A stored index no level of the mode has (a damaged
// store) shows no number rather than a wrapped or negative one.
std::string GameManager::levelLabel(int mode, int index) {
    const int count = levelCount(mode);
    if (index < 0 || (count > 0 && index >= count)) return "LEVEL";
    return "LEVEL " + std::to_string(index == std::numeric_limits<int>::max() ? index : index + 1);
}

namespace {

// The gift cars in the order they are handed out, each at one stored level index.
struct GiftStep {
    int car;
    int mode;  // whose "StarterMode" key is read
    int index; // the index it must hold
};
constexpr std::array<GiftStep, 6> kGiftSchedule{{
    {2, 1, 3},
    {3, 1, 6},
    {12, 1, 10},
    {5, 1, 14},
    {9, 2, 2},
    {10, 2, 4},
}};
// While "StarterMode2" holds this, no gift is handed out at all.
constexpr int kNoGiftStarterMode2 = 9;

} // namespace

int GameManager::scheduledGiftCar(int starterMode1, int starterMode2) {
    if (starterMode2 == kNoGiftStarterMode2) return -1;
    for (const GiftStep& step : kGiftSchedule) {
        if (Prefs::carOwned(step.car)) continue;
        // Only the first car not yet owned is in line; it waits for its own level.
        const int stored = step.mode == 1 ? starterMode1 : starterMode2;
        return stored == step.index ? step.car : -1;
    }
    return -1;
}

void GameManager::finishCrossed() {
    finishCrossed_ = true;
    RaceTimer::finishLineCrossed();
}

void GameManager::levelComplete() {
    if (decided_) return; // a race pays out once
    decided_ = true;
    RaceRecords::raceCompleted();
    raceEndAudio(true);
    setActive(posPanel, false);
    setActive(winAnimPanel, true);
    startRoutine(completePanelRoutine());

    // Completing the last level stores the mode's completion key ("levels_120", "levels_410").
    const int mode = raceMode();
    const int i = levelIndex();
    if (i >= 0 && i < levelCount(mode)) Prefs::unlockLevel(mode, i + 1);

    payRace(kCompleteCoins, earnedCoinsComp, maxSpeedTextComp);
}

void GameManager::payRace(int coins, const eng::Ref<eng::Text>& earned, const eng::Ref<eng::Text>& topSpeed) {
    Prefs::addBalance(keys::Coins, coins);
    if (earned) earned->setText(std::to_string(coins));
    showMaxSpeed(topSpeed);
    updateCoins();
}

eng::Routine GameManager::completePanelRoutine() {
    co_await eng::seconds(kPanelDelay);
    setActive(completePanel, true);
    setActive(winAnimPanel, false);
    startRoutine(starSounds());
    startRoutine(popUpRoutine(0.5));
    removeCar();

    const int mode = raceMode();
    const int i = levelIndex();
    if (mode == 1 && i == 2 && !Prefs::modeUnlocked(2)) checkMode2();
    else if (mode == 2 && i == 19 && !Prefs::modeUnlocked(3)) checkMode3();
    else if (mode == 3 && i == 19 && !Prefs::modeUnlocked(4)) checkMode4();
    Prefs::set(keys::winorfail, state::words::win);
}

eng::Routine GameManager::starSounds() {
    // One star a third of a second apart, in step with the panel's star animation.
    for (int star = 0; star < 3; ++star) {
        co_await eng::seconds(0.33);
        if (auto* sm = sound()) sm->playStarSound();
    }
}

eng::Routine GameManager::popUpRoutine(double wait) {
    co_await eng::seconds(wait);
    const int i = levelIndex();
    const bool rated = Prefs::get(keys::rate_on_google) == state::words::done;
    if (!rated && (i == 4 || i == 9 || i == 14 || i == 19)) {
        co_await eng::seconds(1.0);
        setActive(rateUsPopUp, true);
    } else {
        checkGiftCars();
    }
    // The main menu asks on its next visit instead.
    if (!rated && ((i >= 5 && i <= 8) || (i >= 15 && i <= 18))) Prefs::set(keys::show_rate_us, state::words::yes);
}

void GameManager::checkGiftCars() {
    const int car = scheduledGiftCar(Prefs::starterMode(1), Prefs::starterMode(2));
    if (car < 0) return;
    GiftCars* gifts = GiftCars::instance.get();
    if (!gifts) {
        // Without the pop-up nothing would ever release the navigation, so it is left free.
        eng::Log::error("GameManager: the scene has no GiftCars; car " + std::to_string(car) +
                        " is granted and equipped without its pop-up");
        Prefs::ownCar(car);
        Prefs::set(keys::CurrentCar, car);
        return;
    }
    isGiftLevel = true;
    gifts->grantCar(car, true);
}

void GameManager::checkMode2() { unlockMode(2); }
void GameManager::checkMode3() { unlockMode(3); }
void GameManager::checkMode4() { unlockMode(4); }

void GameManager::unlockMode(int mode) {
    Prefs::unlockMode(mode);
    isGiftLevel = true;
    startRoutine(modeUnlockHold());
}

eng::Routine GameManager::modeUnlockHold() {
    co_await eng::seconds(kUnlockHold);
    isGiftLevel = false;
    // The unlock card plays out in the seconds after; nothing waits on this end.
    co_await eng::seconds(3.0);
}

void GameManager::continueUnlockM2() { click(); }
void GameManager::continueUnlockM3() { click(); }
void GameManager::continueUnlockM4() { click(); }
void GameManager::playmode2() { MainMenu(); }

void GameManager::levelFail() {
    if (decided_) return;
    decided_ = true;
    raceEndAudio(false);
    setActive(gameplayPanel, false);
    setActive(failAnimPanel, true);
    startRoutine(failPanelRoutine());

    payRace(kFailCoins, earnedCoinsFail, maxSpeedTextFail);
}

eng::Routine GameManager::failPanelRoutine() {
    co_await eng::seconds(kPanelDelay);
    setActive(failPanel, true);
    if (tempPlayer) eng::scene().destroy(*tempPlayer);
    setActive(failAnimPanel, false);
    Prefs::set(keys::winorfail, state::words::fail);
}

void GameManager::raceEndAudio(bool win) {
    if (auto* vc = playerVehicle()) vc->VehicleSoundsOnOff(false);
    if (auto* sm = sound()) {
        sm->gamePlayMusic(false);
        sm->gamePlayAmbience("nothing", false);
        if (win) sm->winSound(true);
        else sm->failSound(true);
    }
    startRoutine(barsSoundLater());
}

eng::Routine GameManager::barsSoundLater() {
    co_await eng::seconds(kBarsDelay);
    if (auto* sm = sound()) sm->playBarsSound();
}

void GameManager::showMaxSpeed(const eng::Ref<eng::Text>& text) const {
    // maxSpeed keeps the vehicle's own km/h; the player is shown twice that, like the read-out.
    if (text) text->setText(eng::Format::formatN0(static_cast<double>(maxSpeed) * 2.0) + " KM");
}

void GameManager::removeCar() {
    if (!tempPlayer) return;
    tempPlayer->setActive(false);
    eng::scene().destroy(*tempPlayer);
}

void GameManager::showPositions() {
    setActive(posPanel, true);
    invoke("levelComplete", kPositionsDelay);
}

// ---- Falls and revive ------------------------------------------------------------------------

void GameManager::activeRevivePanel() {
    if (raceOver()) return;
    if (failAnimPanel && failAnimPanel->activeSelf()) return; // already failing
    AdsManagerRefined* ads = AdsManagerRefined::Instance.get();
    if (!ads || !ads->isRewardedAdLoaded()) {
        levelFail();
        return;
    }
    setActive(revivePanel, true);
    setActive(controlsPanel, false);
    startRoutine(noThanksLater());
}

eng::Routine GameManager::noThanksLater() {
    co_await eng::seconds(kNoThanksDelay);
    setActive(noThanksBtn, true);
}

void GameManager::watchVideo() {
    requestReward(myAdsManager::kRevive);
    click();
}

void GameManager::videoWatched() {
    RaceRecords::disqualify("it was revived");
    respawnPlayer();
}

void GameManager::noThanks() {
    setActive(revivePanel, false);
    setActive(noThanksBtn, false);
    levelFail();
    click();
}

void GameManager::respawnPlayer() {
    if (!playerRigidbody) return;
    setActive(revivePanel, false);
    setActive(controlsPanel, true);
    if (reviveFiller) reviveFiller->setFillAmount(0.0f);
    repositionPlayer();
}

void GameManager::requestReward(const char* kind) {
    myAdsManager* ads = myAdsManager::instance.get();
    if (!ads) {
        eng::Log::warning(std::string("GameManager: no ad placement service; the \"") + kind + "\" video is not requested");
        return;
    }
    ads->r_v_comingFrom = kind;
    ads->toastMessage = kNoVideoToast;
    ads->ShowAdmobRewardedVideo();
}

// ---- Level progression -----------------------------------------------------------------------

void GameManager::skipLevel() {
    requestReward(myAdsManager::kLevelSkip);
    click();
}

void GameManager::skipLevelGranted() {
    const int mode = raceMode();
    const int i = levelIndex();
    const int last = levelCount(mode) - 1;
    if (mode >= 1 && mode <= 4 && i < last) {
        Prefs::setStarterMode(mode, i + 1);
        Prefs::unlockLevel(mode, i + 1);
    } else if (mode >= 1 && mode <= 3) {
        // Past the last level: the next mode from its first level. The completion key is not
        // stored, the level was skipped, not completed.
        Prefs::set(keys::ModeIs, mode + 1);
        Prefs::setStarterMode(mode + 1, 0);
    } else if (mode == 4) {
        Prefs::set(keys::ModeIs, 1);
        Prefs::setStarterMode(1, 0);
        Prefs::unlockLevel(4, levelCount(4));
    }
    loadBehindPanel(kRaceScene);
}

void GameManager::Next() {
    if (isGiftLevel || leaving_) return;
    setActive(loadingPanel, true);
    // The next level was opened by the completion; this only moves the stored index on.
    const int mode = raceMode();
    const int i = levelIndex();
    const int last = levelCount(mode) - 1;
    if (mode >= 1 && mode <= 4 && i < last) {
        Prefs::setStarterMode(mode, i + 1);
    } else if (mode >= 1 && mode <= 3) {
        Prefs::set(keys::ModeIs, mode + 1);
        Prefs::setStarterMode(mode + 1, 0);
    } else if (mode == 4) {
        // After the last race of mode 4 comes the highway, on its first type and scenery.
        Prefs::set(keys::ModeIs, 5);
        Prefs::unlockLevel(4, levelCount(4));
        Prefs::set(keys::SelectedModeIndex, 0);
        Prefs::set(keys::SelectedEnvIndex, 0);
    }
    loadBehindPanel(kRaceScene);
    stopRaceAudio();
    click();
    showInterstitial();
}

void GameManager::Restart() {
    if (isGiftLevel || leaving_) return;
    loadBehindPanel(kRaceScene);
    click();
    showInterstitial();
}

void GameManager::Restart_Pause() {
    if (leaving_) return;
    eng::Time::setTimeScale(1.0f); // the delayed load runs in game time
    setActive(loadingPanel, true);
    hideCarForLoad();
    startRoutine(loadSceneLater(kRaceScene, false));
    click();
    stopRaceAudio();
}

void GameManager::MainMenu() {
    if (isGiftLevel || leaving_) return;
    loadBehindPanel(kLevelSelectionScene, true);
    click();
    showInterstitial();
}

void GameManager::MainMenu_Pause() {
    if (leaving_) return;
    eng::Time::setTimeScale(1.0f);
    setActive(loadingPanel, true);
    hideCarForLoad();
    startRoutine(loadSceneLater(kLevelSelectionScene, true));
    stopRaceAudio();
    click();
}

void GameManager::loadBehindPanel(const char* sceneName, bool listenerVolume) {
    setActive(loadingPanel, true);
    startRoutine(loadSceneLater(sceneName, listenerVolume));
}

eng::Routine GameManager::loadSceneLater(std::string sceneName, bool listenerVolume) {
    leaving_ = true;
    co_await eng::seconds(kLoadDelay);
    if (listenerVolume) eng::AudioListener::setVolume(1.0f);
    if (auto* sm = sound()) sm->audioListenerState(true);
    eng::Engine::current().loadScene(std::move(sceneName));
}

void GameManager::hideCarForLoad() {
    // The car goes with the scene; until the load has worked it is only put away, so that a
    // failed load can give it back.
    if (!tempPlayer || !tempPlayer->activeSelf()) return;
    tempPlayer->setActive(false);
    carHiddenForLoad_ = true;
}

void GameManager::OnSceneLoadFailed(const std::string& sceneName, const std::string& error) {
    // The race screen stays and works: the loading panel goes, the car comes back, the buttons
    // answer again and the player is told for a moment.
    leaving_ = false;
    setActive(loadingPanel, false);
    if (carHiddenForLoad_ && tempPlayer) tempPlayer->setActive(true);
    carHiddenForLoad_ = false;
    if (pausePanel && pausePanel->activeSelf()) {
        // Back on the pause menu, paused as it was.
        eng::Time::setTimeScale(0.0f);
        eng::AudioListener::setVolume(0.0f);
    }
    eng::Log::warning("GameManager: \"" + sceneName + "\" did not open (" + error + "); the race screen stays");
    if (myAdsManager* ads = myAdsManager::instance.get()) {
        ads->toastMessage = kLoadFailedToast;
        ads->showToast();
    }
}

void GameManager::stopRaceAudio() {
    if (auto* sm = sound()) {
        sm->gamePlayMusic(false);
        sm->gamePlayAmbience("nothing", false);
    }
}

void GameManager::showInterstitial() {
    if (auto* ads = myAdsManager::instance.get()) ads->ShowAdmobInterstitialVideo();
}
