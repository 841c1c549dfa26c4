/*
 * Runs the scene side of a race: start-up, the player's car and its effects, the speed and nitro
 * displays, and the gas, nitro and Escape input. awake claims the shared instance, start resets
 * the race state and calls startFtnCall, which switches scene objects by mode, and update then
 * refreshes the displays and polls the buttons. selectCar brings up a car from the catalogue,
 * dresses it through getProperties and leaves references that repositionPlayer, playerVehicle and
 * the boost methods use later. The mode, level and car are read from Prefs::raceChoice when needed
 * and not kept in members.
 */
#include "race/GameManager.h"

#include <array>
#include <string>

#include "ads/myAdsManager.h"
#include "platform/audio/AudioListener.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "platform/input/Input.h"
#include "platform/services/AnalyticsLogger.h"
#include "platform/ui/Button.h"
#include "platform/util/Format.h"
#include "platform/vehicle/VehicleChassis.h"
#include "platform/vehicle/VehicleMobileControls.h"
#include "race/GameManagerDetail.h"
#include "race/OpponentsAll.h"
#include "race/carProperties.h"
#include "state/Prefs.h"

using state::Prefs;
namespace keys = state::keys;
using namespace game_manager_detail;

eng::Ref<GameManager> GameManager::instance;

// Handlers are reached through these strings, so a renamed method must keep its string, or the
// string must change wherever it is used too. The last operation takes its key from an engine
// constant and not from a literal, so OnSceneLoadFailed answers to whatever message name the
// engine defines.
void GameManager::reflect(eng::Fields<GameManager>& f) {
    f.instance(&GameManager::instance)
        .field("cntrlSel", &GameManager::cntrlSel)
        .field("cntrlHighlight", &GameManager::cntrlHighlight)
        .field("sportsCar", &GameManager::sportsCar)
        .field("formulaCar", &GameManager::formulaCar)
        .field("gameplayPanel", &GameManager::gameplayPanel)
        .field("pausePanel", &GameManager::pausePanel)
        .field("failPanel", &GameManager::failPanel)
        .field("completePanel", &GameManager::completePanel)
        .field("loadingPanel", &GameManager::loadingPanel)
        .field("revivePanel", &GameManager::revivePanel)
        .field("noThanksBtn", &GameManager::noThanksBtn)
        .field("controlsPanel", &GameManager::controlsPanel)
        .field("winAnimPanel", &GameManager::winAnimPanel)
        .field("failAnimPanel", &GameManager::failAnimPanel)
        .field("posPanel", &GameManager::posPanel)
        .field("rateUsPopUp", &GameManager::rateUsPopUp)
        .field("skipButton", &GameManager::skipButton)
        .field("gasBtn", &GameManager::gasBtn)
        .field("nosGlow", &GameManager::nosGlow)
        .field("musicOnBtn", &GameManager::musicOnBtn)
        .field("musicOffBtn", &GameManager::musicOffBtn)
        .field("soundOnBtn", &GameManager::soundOnBtn)
        .field("soundOffBtn", &GameManager::soundOffBtn)
        .field("musicChange", &GameManager::musicChange)
        .field("torvan_Camera", &GameManager::torvan_Camera)
        .field("Opponents", &GameManager::Opponents)
        .field("EndlessLanex", &GameManager::EndlessLanex)
        .field("FourModesObjs", &GameManager::FourModesObjs)
        .field("nitroPickup", &GameManager::nitroPickup)
        .field("nitroOffset_x", &GameManager::nitroOffset_x)
        .field("nitroOffset_y", &GameManager::nitroOffset_y)
        .field("nitroOffset_z", &GameManager::nitroOffset_z)
        .field("speedText", &GameManager::speedText)
        .field("speedTextLanex", &GameManager::speedTextLanex)
        .field("failCoins", &GameManager::failCoins)
        .field("winCoins", &GameManager::winCoins)
        .field("pauseCoins", &GameManager::pauseCoins)
        .field("earnedCoinsComp", &GameManager::earnedCoinsComp)
        .field("maxSpeedTextComp", &GameManager::maxSpeedTextComp)
        .field("earnedCoinsFail", &GameManager::earnedCoinsFail)
        .field("maxSpeedTextFail", &GameManager::maxSpeedTextFail)
        .field("levelNo", &GameManager::levelNo)
        .field("reviveFiller", &GameManager::reviveFiller)
        .field("nitroFiller", &GameManager::nitroFiller)
        .field("qualityDropDown", &GameManager::qualityDropDown)
        .field("leftNos", &GameManager::leftNos)
        .field("rightNos", &GameManager::rightNos)
        .field("nativeAdUrl", &GameManager::nativeAdUrl)
        .field("ad1Url", &GameManager::ad1Url)
        .field("ad2Url", &GameManager::ad2Url)
        .field("ad3Url", &GameManager::ad3Url)
        .field("gasBtnUi", &GameManager::gasBtnUi)
        .field("activeCar", &GameManager::activeCar)
        .field("tempPlayer", &GameManager::tempPlayer)
        .field("playerRigidbody", &GameManager::playerRigidbody)
        .field("playerPos", &GameManager::playerPos)
        .field("respawnPosition", &GameManager::respawnPosition)
        .field("tempNitroEffect", &GameManager::tempNitroEffect)
        .field("tempAirEffect", &GameManager::tempAirEffect)
        .field("tempTyreDisk1", &GameManager::tempTyreDisk1)
        .field("tempTyreDisk2", &GameManager::tempTyreDisk2)
        .field("tempObj", &GameManager::tempObj)
        .field("tempSpeed", &GameManager::tempSpeed)
        .field("maxSpeed", &GameManager::maxSpeed)
        .field("nosTime", &GameManager::nosTime)
        .field("isGaspress", &GameManager::isGaspress)
        .field("isGiftLevel", &GameManager::isGiftLevel)
        .field("disableSkidParticles", &GameManager::disableSkidParticles)
        .field("disableSkidMarks", &GameManager::disableSkidMarks)
        .field("allowBackWheelie", &GameManager::allowBackWheelie)
        .field("allowSideWheelie", &GameManager::allowSideWheelie)
        .field("allowLandingJerk", &GameManager::allowLandingJerk)
        .field("maxBackWheelie", &GameManager::maxBackWheelie)
        .field("maxSideWheelie", &GameManager::maxSideWheelie)
        .field("formulaHorizLeanLimit", &GameManager::formulaHorizLeanLimit)
        .field("sportsHorizLeanLimit", &GameManager::sportsHorizLeanLimit)
        .field("wingsMR_L", &GameManager::wingsMR_L)
        .field("wingsMR_R", &GameManager::wingsMR_R)
        .field("wingsMat", &GameManager::wingsMat)
        .field("formulaCar1", &GameManager::formulaCar1)
        .field("sportsCar2", &GameManager::sportsCar2)
        // Called by other race components and the intros.
        .op("startFtnCall", &GameManager::startFtnCall)
        .op("EndlessModeCall", &GameManager::EndlessModeCall)
        .op("updateCoins", &GameManager::updateCoins)
        .op("ActivePlayerCar", &GameManager::ActivePlayerCar)
        .op("selectCar", &GameManager::selectCar)
        .op("getProperties", &GameManager::getProperties)
        .op("repositionPlayer", &GameManager::repositionPlayer)
        .op("okSureBtn", &GameManager::okSureBtn)
        .op("boostEffects", &GameManager::boostEffects)
        .op("boostEffects_Lanex", &GameManager::boostEffects_Lanex)
        .op("setControls", &GameManager::setControls)
        .op("playMusic", &GameManager::playMusic)
        .op("levelComplete", &GameManager::levelComplete)
        .op("levelFail", &GameManager::levelFail)
        .op("showPositions", &GameManager::showPositions)
        .op("respawnPlayer", &GameManager::respawnPlayer)
        .op("activeRevivePanel", &GameManager::activeRevivePanel)
        .op("videoWatched", &GameManager::videoWatched)
        .op("skipLevelGranted", &GameManager::skipLevelGranted)
        .op("checkMode2", &GameManager::checkMode2)
        .op("checkMode3", &GameManager::checkMode3)
        .op("checkMode4", &GameManager::checkMode4)
        .op("checkGiftCars", &GameManager::checkGiftCars)
        // Bound to the scene's controls.
        .op("gamePause", &GameManager::gamePause)
        .op("Resume", &GameManager::Resume)
        .op("ButtonsSelected", &GameManager::ButtonsSelected)
        .op("TiltSelected", &GameManager::TiltSelected)
        .op("SteerSelected", &GameManager::SteerSelected)
        .op("ChangeControlFtn", &GameManager::ChangeControlFtn)
        .op("pressGasBtn", &GameManager::pressGasBtn)
        .op("GasEnterPointer", &GameManager::GasEnterPointer)
        .op("GasExitPointer", &GameManager::GasExitPointer)
        .op("NosEnterPointer", &GameManager::NosEnterPointer)
        .op("SoundOn", &GameManager::SoundOn)
        .op("SoundOff", &GameManager::SoundOff)
        .op("MusicOn", &GameManager::MusicOn)
        .op("MusicOff", &GameManager::MusicOff)
        .op("changeSong", &GameManager::changeSong)
        .op("GfxQualityChanged", &GameManager::GfxQualityChanged)
        .op("checkQuality", &GameManager::checkQuality)
        .op("skipStartAnim", &GameManager::skipStartAnim)
        .op("sideCarWheelie", &GameManager::sideCarWheelie)
        .op("iconNativeAd", &GameManager::iconNativeAd)
        .op("iconAD1", &GameManager::iconAD1)
        .op("iconAD2", &GameManager::iconAD2)
        .op("iconAD3", &GameManager::iconAD3)
        // The end-of-race panels.
        .op("watchVideo", &GameManager::watchVideo)
        .op("noThanks", &GameManager::noThanks)
        .op("skipLevel", &GameManager::skipLevel)
        .op("Next", &GameManager::Next)
        .op("Restart", &GameManager::Restart)
        .op("Restart_Pause", &GameManager::Restart_Pause)
        .op("MainMenu", &GameManager::MainMenu)
        .op("MainMenu_Pause", &GameManager::MainMenu_Pause)
        .op("playmode2", &GameManager::playmode2)
        .op("continueUnlockM2", &GameManager::continueUnlockM2)
        .op("continueUnlockM3", &GameManager::continueUnlockM3)
        .op("continueUnlockM4", &GameManager::continueUnlockM4)
        .op(eng::Engine::kLoadFailedMessage, &GameManager::OnSceneLoadFailed);
}
ENG_REGISTER_COMPONENT(GameManager)

namespace {

// The car catalogue: model family and element, body material, engine part, nitro flame.
constexpr std::array<GameManager::CarEntry, GameManager::kCarCount> kCars{{
    {true, 0, 0, -1, 0},   // 0
    {true, 1, -1, -1, 0},  // 1
    {false, 1, 0, 0, 0},   // 2
    {false, 0, -1, -1, 0}, // 3
    {false, 3, -1, -1, 0}, // 4
    {false, 1, 1, 1, 1},   // 5
    {false, 2, -1, -1, 0}, // 6
    {false, 6, -1, -1, 0}, // 7
    {false, 1, 2, 2, 2},   // 8
    {true, 2, -1, -1, 0},  // 9
    {true, 0, 3, 0, 1},    // 10
    {false, 4, -1, -1, 0}, // 11
    {true, 0, 1, -1, 0},   // 12
    {true, 0, 4, 1, 2},    // 13
    {false, 5, -1, -1, 0}, // 14
    {true, 0, 2, -1, 0},   // 15
    {false, 7, -1, -1, 0}, // 16
}};

// Mode 2 levels whose cars wear their wing materials.
bool wingLevel(int index) { return index == 0 || index == 5 || index == 10 || index == 15; }

// Effects follow the car they dress: they move under the model. A model that keeps a place of
// its own for the effect (a child of that name) gets it there; otherwise the effect keeps the
// local placement the scene gave it.
void attachTo(eng::GameObject* effect, eng::GameObject& model, const char* slot) {
    // An effect the scene does not provide is simply skipped, so callers pass their references on
    // unchecked.
    if (!effect) return;
    // The false argument keeps the effect's local values, so it takes up the same offset from the
    // new model instead of holding its old place in the world.
    if (effect->parent() != &model) effect->transform().setParent(&model.transform(), false);
    if (!slot) return;
    // The effect is by now a child of the model and may itself bear the slot's name, so find could
    // return it. The identity test stops it from being taken for its own slot.
    if (const eng::Transform* place = model.transform().find(slot); place && &place->gameObject() != effect) {
        effect->transform().setLocalPosition(place->localPosition());
        effect->transform().setLocalRotation(place->localRotation());
    }
}

// Where the car models keep their body renderer, for scenes that do not name it.
constexpr const char* kBodyRendererPath = "Chassis/BodyRenderer";

// A null model, an absent path and an object without a renderer all end in null, which
// getProperties tests before it recolours anything.
eng::MeshRenderer* bodyRendererOf(const eng::GameObject* model) {
    if (!model) return nullptr;
    const eng::Transform* t = model->transform().find(kBodyRendererPath);
    return t ? t->gameObject().getComponent<eng::MeshRenderer>() : nullptr;
}

} // namespace

// Translates a stored car number into its catalogue row, or null outside 0 to kCarCount - 1. Car
// 10, for example, is formulaCar[0] with body material 3, engine part 0 and flame 1. A -1 for
// material or engine part means that the car has none to apply.
const GameManager::CarEntry* GameManager::carEntry(int car) {
    if (car < 0 || car >= kCarCount) return nullptr;
    return &kCars[static_cast<std::size_t>(car)];
}

// ---- Start-up --------------------------------------------------------------------------------

void GameManager::awake() {
    // A controller left from an earlier load reads as empty, so every load hands over.
    if (!instance) instance = this;
    // The recoloured bodies: F[0]'s and S[1]'s own body renderers unless the scene names others.
    if (!formulaCar1) formulaCar1 = bodyRendererOf(at(formulaCar, 0));
    // These two renderers are enough because the catalogue gives a body material only to cars 0,
    // 10, 12, 13 and 15, which share formulaCar[0], and to cars 2, 5 and 8, which share
    // sportsCar[1]. A material on any other model would need another renderer here and in
    // getProperties.
    if (!sportsCar2) sportsCar2 = bodyRendererOf(at(sportsCar, 1));
}

void GameManager::start() {
    // The time scale belongs to the engine and not to this scene, so a slowed or stopped value set
    // before the race would otherwise carry over into it.
    eng::Time::setTimeScale(1.0f);
    // These flags are reflected fields and may arrive with other values, so the race sets them
    // outright. disableSkidParticles starts true, the same state boostEffects(false) leaves.
    allowLandingJerk = false;
    allowBackWheelie = false;
    allowSideWheelie = false;
    disableSkidParticles = true;

    // A damaged stored choice plays the first valid car, level or mode; said once per race.
    for (const std::string& line : Prefs::raceChoice().fallbacks) eng::Log::warning("GameManager: " + line);

    startFtnCall();

    const int preset = Prefs::get(keys::GfxQuality);
    // Both the quality and the drop-down are left alone for any value outside 0 to 3, so the
    // control does not show a preset that was not applied.
    if (preset >= 0 && preset <= 3) {
        // The drop-down's change event fires only when the value differs from the one it held
        // (its scene default), so the stored preset is applied here whatever it showed.
        applyQualityPreset(preset);
        if (qualityDropDown) qualityDropDown->setValue(preset);
    } else {
        eng::Log::error("GameManager: the stored graphics preset (\"" + std::string(keys::GfxQuality.name) + "\" = " +
                        std::to_string(preset) + ") is not a preset 0 to 3; the quality is left as it is");
    }
}

// Can also be called by name. Its switches are set to stated values and not toggled, so a second
// call leaves them the same, but it sends the analytics events again.
void GameManager::startFtnCall() {
    // Like the time scale, the volume is set through a static call and not on an object of this
    // scene, so a lower value from earlier has to be undone here.
    eng::AudioListener::setVolume(1.0f);
    if (auto* sm = sound()) sm->menuMusic(false);

    const int mode = raceMode();
    const int index = levelIndex();
    if (levelNo) levelNo->setText(levelLabel(mode, index));

    // Doubles as a flag: it stays empty in mode 5, which thereby skips setControls and the
    // numbered level event below.
    std::string prefix;
    // Does nothing when the scene has no such object or the object has no Button.
    auto musicChangeInteractable = [this](bool on) {
        if (!musicChange) return;
        if (auto* b = musicChange->getComponent<eng::Button>()) b->interactable = on;
    };
    auto fourModes = [this](bool on) {
        for (const auto& o : FourModesObjs) setActive(o, on);
    };
    switch (mode) {
    case 1:
        musicChangeInteractable(true);
        fourModes(true);
        prefix = "mode1_level_";
        break;
    // Differs from mode 1 only in the event prefix and in locking the song button.
    case 2:
        musicChangeInteractable(false);
        fourModes(true);
        prefix = "mode2_level_";
        break;
    case 3:
    case 4:
        musicChangeInteractable(true);
        fourModes(true);
        // Only modes 3 and 4 turn the Opponents object on here.
        setActive(Opponents, true);
        prefix = mode == 3 ? "mode3_level_" : "mode4_level_";
        break;
    // The event carries no level number, and EndlessModeCall turns off the objects that the other
    // four modes turn on.
    case 5:
        EndlessModeCall();
        sendEvent("mode5_loaded");
        break;
    default:
        break; // the stored mode falls back to a valid one (raceChoice)
    }
    if (!prefix.empty()) {
        setControls();
        // The index counts from 0 and the event from 1, so mode 2 with index 4 sends
        // "mode2_level_5_loaded".
        sendEvent(prefix + std::to_string(static_cast<long long>(index) + 1) + "_loaded"); // any stored int, no overflow
    }

    const int car = Prefs::raceChoice().car;
    // Sent outside the switch, so mode 5 reports its car as well.
    sendEvent("car_" + std::to_string(car) + "_selected");

    // Audio switches: the buttons show the state the player can switch away from.
    const int music = Prefs::get(keys::musicOnOff);
    // A stored value other than 0 or 1 matches neither branch and leaves both buttons as the scene
    // has them.
    if (music == 1) {
        setActive(musicOnBtn, true);
        setActive(musicOffBtn, false);
        Prefs::set(keys::musicOnOff, 1);
    } else if (music == 0) {
        setActive(musicOnBtn, false);
        setActive(musicOffBtn, true);
        Prefs::set(keys::musicOnOff, 0);
    }
    const int sfx = Prefs::get(keys::soundOnOff);
    // Sets only the buttons. The engine sounds follow the same stored value in selectCar for the
    // player's car.
    if (sfx == 1) {
        setActive(soundOnBtn, true);
        setActive(soundOffBtn, false);
        Prefs::set(keys::soundOnOff, 1);
    } else if (sfx == 0) {
        setActive(soundOnBtn, false);
        setActive(soundOffBtn, true);
        Prefs::set(keys::soundOnOff, 0);
    }

    updateCoins();
    // Looked up once and kept, because watchPointers asks it on each frame. Without a gas button
    // it is set to null, so no older reference stays in use after a repeated call.
    gasBtnUi = gasBtn ? gasBtn->getComponent<eng::VehicleButtonInput>() : nullptr;
}

// The reverse of what startFtnCall does for modes 1 to 4: the objects those modes share go off
// before the highway objects come on.
void GameManager::EndlessModeCall() {
    for (const auto& o : FourModesObjs) setActive(o, false);
    setActive(EndlessLanex, true);
}

// Formats the stored amount once, so the three panels show the same text. The labels are not
// refreshed per frame, so this must be called again after the stored coins change.
void GameManager::updateCoins() {
    const std::string coins = eng::Format::formatN0(Prefs::get(keys::Coins));
    for (const auto* t : {&failCoins, &winCoins, &pauseCoins})
        if (*t) (*t)->setText(coins);
}

// ---- Per frame -------------------------------------------------------------------------------

void GameManager::update() {
    // Asked again on each frame until a player car exists, since the car may be activated after
    // start. Until then the speed displays are skipped and callNitroPickup fills only the bar.
    if (!activeCar)
        if (auto* car = eng::VehicleController::playerCar()) activeCar = car;

    if (nitroFiller && nosGlow) {
        const float fill = nitroFiller->fillAmount();
        // The exact comparison works because callNitroPickup sets the fill to exactly 1.0f; a bar
        // at 0.99 does not glow. Testing activeSelf first means setActive is called only when the
        // state has to change.
        if (!nosGlow->activeSelf() && fill == 1.0f) nosGlow->setActive(true);
        else if (nosGlow->activeSelf() && fill < 1.0f) nosGlow->setActive(false);
    }

    // The controls panel wins if both displays are visible. Only this branch updates maxSpeed, so
    // the highway display does not raise it.
    if (activeCar && controlsPanel && controlsPanel->activeInHierarchy()) {
        tempSpeed = activeCar->speed;
        // The text shows twice the car's speed, so a speed of 60 reads as 120. tempSpeed and
        // maxSpeed keep the undoubled value, and code that displays them has to double it to
        // match.
        if (speedText) speedText->setText(eng::Format::formatNumber(tempSpeed * 2.0, "F0"));
        if (tempSpeed > maxSpeed) maxSpeed = tempSpeed;
    } else if (activeCar && speedTextLanex && speedTextLanex->gameObject().activeInHierarchy()) {
        tempSpeed = activeCar->speed;
        speedTextLanex->setText(eng::Format::formatNumber(tempSpeed * 2.0, "F0"));
    }

    watchPointers();
    if (eng::Input::getKeyDown("Escape")) escapeKey();
}

// An open pause panel is tested first, so the key closes it in any mode. The conditions for
// pausing are weighed only when it is shut.
void GameManager::escapeKey() {
    // The highway run has its own pause; a race that is over or being left has nothing to pause.
    if (pausePanel && pausePanel->activeSelf()) Resume();
    else if (raceMode() != 5 && !leaving_ && !raceOver() && gameplayPanel && gameplayPanel->activeInHierarchy()) gamePause();
}

// Turns the held state into single events by comparing it with the previous frame. Gas reading up,
// down, down, up calls GasEnterPointer once on the second frame and GasExitPointer once on the
// fourth.
void GameManager::watchPointers() {
    // The pointer handlers of the gas and nitro buttons: a finger going down on gas, coming up
    // from gas, and going down on nitro.
    const bool gas = gasBtnUi && gasBtnUi->held();
    if (gas && !gasWasHeld_) GasEnterPointer();
    // Also fires if the gas button disappears while held, because gas then reads false; the press
    // still gets its matching release.
    if (!gas && gasWasHeld_) GasExitPointer();
    // Has to follow both tests: stored any earlier, it would equal gas and neither change would
    // show.
    gasWasHeld_ = gas;

    // Looked up on each frame, so absent controls just read as not held. Nitro has no release
    // handler; its flag only keeps one long press from firing again.
    const auto* controls = eng::VehicleMobileControls::find();
    const bool nos = controls && controls->nitroButton && controls->nitroButton->held();
    if (nos && !nosWasHeld_) NosEnterPointer();
    nosWasHeld_ = nos;
}

// ---- The car ---------------------------------------------------------------------------------

void GameManager::ActivePlayerCar() { selectCar(Prefs::raceChoice().car); }

// More than a getter: it activates the stored car first. The scale is set to 0.6 outright and not
// multiplied, so repeated calls do not shrink the car further. Null comes back when no car has
// been selected or the model has no VehicleController.
eng::VehicleController* GameManager::getPlayerCar() {
    ActivePlayerCar();
    if (!tempPlayer) return nullptr;
    tempPlayer->transform().setLocalScale({0.6f, 0.6f, 0.6f});
    return tempPlayer->getComponent<eng::VehicleController>();
}

eng::GameObject* GameManager::carModel(const CarEntry& entry) const {
    // Each family counts its models from 0, so the index means nothing without the formula flag:
    // model 0 is car 3 in sportsCar and cars 0, 10, 12, 13 and 15 in formulaCar.
    return at(entry.formula ? formulaCar : sportsCar, entry.model);
}

// A bad number or an absent model returns before anything is changed, so tempPlayer and the other
// references keep their earlier values. The chosen model is switched on, but no other model is
// switched off here.
void GameManager::selectCar(int car) {
    const CarEntry* entry = carEntry(car);
    if (!entry) {
        reportBadCar(car);
        return;
    }
    eng::GameObject* model = carModel(*entry);
    if (!model) {
        eng::Log::error("GameManager: car " + std::to_string(car) + " drives " + (entry->formula ? "formulaCar" : "sportsCar") +
                        "[" + std::to_string(entry->model) + "], which the scene does not provide; no car is activated");
        return;
    }
    // Has to come before the chassis lookup below, whose fallback is the shared chassis that this
    // call enables.
    model->setActive(true);
    getProperties(car);
    tempPlayer = model;

    // The chassis just enabled is the shared one; the model's own also serves a model that was
    // already active (a second activation of the same car).
    eng::VehicleChassis* chassis = model->getComponentInChildren<eng::VehicleChassis>();
    if (!chassis) chassis = eng::VehicleChassis::instance.get();
    if (chassis) chassis->setHorizontalLeanLimit(entry->formula ? formulaHorizLeanLimit : sportsHorizLeanLimit);

    const int mode = raceMode();
    // The wing lists are indexed by car number, not by model. In mode 2 at level index 10, car 5
    // puts wingsMat[5] on both wingsMR_L[5] and wingsMR_R[5]; a car without a wing material keeps
    // what it has.
    if (mode == 2 && wingLevel(levelIndex())) {
        eng::Material* wing = at(wingsMat, car);
        for (auto* r : {at(wingsMR_L, car), at(wingsMR_R, car)})
            if (r && wing) r->setSharedMaterial(wing);
    }

    // repositionPlayer works on this body and on playerPos, so both must be set before the call at
    // the end of this method.
    playerRigidbody = model->getComponent<eng::Rigidbody>();
    playerPos = model;

    // The car follows the sound switch from the start, not only once the player flips it.
    if (auto* vc = model->getComponent<eng::VehicleController>()) vc->VehicleSoundsOnOff(Prefs::get(keys::soundOnOff) == 1);

    // Modes 3 and 4 start the car from respawnPosition; in the other modes selectCar leaves it
    // where the model stands.
    if (mode == 3 || mode == 4) repositionPlayer();
}

// Repeats the catalogue check because it can be called by name without selectCar. Body material
// and engine part are optional, but the four effect references are replaced on each call that gets
// this far, so they follow the latest car.
void GameManager::getProperties(int car) {
    const CarEntry* entry = carEntry(car);
    if (!entry) {
        reportBadCar(car);
        return;
    }
    carProperties* props = carProperties::instance.get();
    if (!props) {
        eng::Log::error("GameManager: the scene has no carProperties; car " + std::to_string(car) + " is not dressed");
        return;
    }
    eng::GameObject* model = carModel(*entry);

    if (entry->bodyMaterial >= 0) {
        eng::MeshRenderer* body = (entry->formula ? formulaCar1 : sportsCar2).get();
        eng::Material* m = at(props->carMaterials, entry->bodyMaterial);
        if (body && m) body->setSharedMaterial(m);
    }
    if (entry->enginePart >= 0) {
        if (eng::GameObject* part = at(props->carEngine, entry->enginePart)) {
            // No slot is passed, so the engine part keeps its own local placement under the model.
            // It is switched on at once, unlike the effects below, which wait for boostEffects.
            if (model) attachTo(part, *model, nullptr);
            part->setActive(true);
        }
    }
    tempAirEffect = props->airLines;
    // The flame is the only one of the four effects that depends on the car: car 8 takes
    // engineFlame[2], while the air lines and tyre disks are the same objects for each car.
    tempNitroEffect = at(props->engineFlame, entry->flame);
    tempTyreDisk1 = at(props->tyreDiskLines, 0);
    tempTyreDisk2 = at(props->tyreDiskLines, 1);
    // Without a model the references are still stored, so the effects can be switched but stay
    // under their present parent.
    if (model) {
        attachTo(tempAirEffect.get(), *model, "AirLines");
        attachTo(tempNitroEffect.get(), *model, "NitroFlame");
        attachTo(tempTyreDisk1.get(), *model, "TyreDisk_L");
        attachTo(tempTyreDisk2.get(), *model, "TyreDisk_R");
    }
}

void GameManager::repositionPlayer() {
    if (!playerRigidbody || !playerPos || !respawnPosition) return;
    // The body is kinematic only for the move, so physics does not drive it while its transform is
    // set by hand. If it were not released afterwards, the car would no longer respond to forces.
    playerRigidbody->setIsKinematic(true);
    const eng::Transform& spot = respawnPosition->transform();
    playerPos->transform().setPositionAndRotation(spot.position(), spot.rotation());
    playerRigidbody->setIsKinematic(false);
}

// Leaves allowSideWheelie alone; that flag is cleared in start and flipped by sideCarWheelie.
void GameManager::okSureBtn() {
    allowLandingJerk = false;
    allowBackWheelie = false;
    playMusic();
}

// The refill does not depend on the visual effect, so a scene without a nitroPickup prefab still
// fills the tank and the bar. A tank of 100 goes with a fill of 1.0, and that full bar is what
// makes update turn the glow on.
void GameManager::callNitroPickup(const eng::Transform& point) {
    if (nitroPickup) {
        // The offset is added along the world axes and does not turn with the pickup point,
        // although the effect takes the point's rotation.
        const eng::Vec3 pos = point.position() + eng::Vec3(nitroOffset_x, nitroOffset_y, nitroOffset_z);
        eng::GameObject& effect = eng::scene().instantiate(*nitroPickup, pos, point.rotation());
        tempObj = &effect;
        startRoutine(destroyLater(tempObj, 2.0));
    }
    if (activeCar) activeCar->nitro = 100.0f;
    if (nitroFiller) nitroFiller->setFillAmount(1.0f);
    if (auto* sm = sound()) sm->nitroSound();
}

// The reference is taken by value because the routine outlives its caller, and tempObj may point
// to a newer effect two seconds later. It is tested again after the wait, as the object may have
// been destroyed meanwhile.
eng::Routine GameManager::destroyLater(eng::Ref<eng::GameObject> object, double seconds) {
    co_await eng::seconds(seconds);
    if (object) eng::scene().destroy(*object);
}

// Switches whatever effects getProperties last picked, so a car must have been dressed first for
// anything to show. Skid particles take the opposite state: they are allowed only while the boost
// is on.
void GameManager::boostEffects(bool state) {
    for (const auto* e : {&tempNitroEffect, &tempAirEffect, &tempTyreDisk1, &tempTyreDisk2}) setActive(*e, state);
    // The camera component is found by name and asked whether it offers the operation, so a scene
    // without it still gets the other effects. The argument travels as a JSON array with one
    // boolean.
    if (eng::Component* jerks = findLive("cameraJerks"); jerks && jerks->hasOperation("callBumps"))
        jerks->call("callBumps", nlohmann::json::array({state}));
    disableSkidParticles = !state;
}

// The highway version leaves out the air lines and the camera bumps.
void GameManager::boostEffects_Lanex(bool state) {
    for (const auto* e : {&tempNitroEffect, &tempTyreDisk1, &tempTyreDisk2}) setActive(*e, state);
    disableSkidParticles = !state;
}

void GameManager::sideCarWheelie() { allowSideWheelie = !allowSideWheelie; }

// ---- Helpers ---------------------------------------------------------------------------------

int GameManager::raceMode() { return Prefs::raceChoice().mode; }
int GameManager::levelIndex() const { return Prefs::raceChoice().level; }

void GameManager::click() {
    if (auto* sm = sound()) sm->buttonClick();
}

// Lets callers pass scene references that may be empty; an unset one is passed over.
void GameManager::setActive(const eng::Ref<eng::GameObject>& object, bool state) {
    if (object) object->setActive(state);
}

// One flag covers all numbers, so selectCar and getProperties together log at most one line per
// controller.
void GameManager::reportBadCar(int car) {
    if (badCarReported_) return;
    badCarReported_ = true;
    eng::Log::error("GameManager: the stored car (\"" + std::string(keys::CurrentCar.name) + "\" = " + std::to_string(car) +
                    ") is not a car 0 to " + std::to_string(kCarCount - 1) + "; no car is activated");
}

// activeCar is filled only once update has found the player's car. Until then the model chosen by
// selectCar stands in, so the sound switch works in that gap too.
eng::VehicleController* GameManager::playerVehicle() const {
    if (activeCar) return activeCar.get();
    return tempPlayer ? tempPlayer->getComponent<eng::VehicleController>() : nullptr;
}

// Empty entries in the rivals' list and cars without a VehicleController are passed over, and a
// scene without rivals switches only the player's car.
void GameManager::carSounds(bool on) {
    if (auto* vc = playerVehicle()) vc->VehicleSoundsOnOff(on);
    // The rivals' engines follow the same switch.
    if (OpponentsAll* rivals = OpponentsAll::instance.get())
        for (const auto& car : rivals->opponent)
            if (auto* vc = car ? car->getComponent<eng::VehicleController>() : nullptr) vc->VehicleSoundsOnOff(on);
}

// An event takes exactly one of the two routes, so it is not sent twice from here.
void GameManager::sendEvent(const std::string& name) {
    if (auto* ads = myAdsManager::instance.get()) ads->myLogEvent(name);
    else eng::Engine::current().analytics().logEvent(name); // an event is never lost for want of the service
}
