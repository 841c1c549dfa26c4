#include "race/GameManager.h"

#include <limits>
#include <array>
#include <string>

#include "ads/AdsManagerRefined.h"
#include "ads/myAdsManager.h"
#include "audio/SoundManager.h"
#include "platform/audio/AudioListener.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/core/Time.h"
#include "platform/device/Application.h"
#include "platform/input/Input.h"
#include "platform/render/QualitySettings.h"
#include "platform/services/AnalyticsLogger.h"
#include "platform/ui/Button.h"
#include "platform/util/Format.h"
#include "platform/vehicle/VehicleChassis.h"
#include "platform/vehicle/VehicleMobileControls.h"
#include "platform/vehicle/VehicleSettings.h"
#include "race/GiftCars.h"
#include "race/OpponentsAll.h"
#include "race/RaceRecords.h"
#include "race/RaceTimer.h"
#include "race/carProperties.h"
#include "state/Prefs.h"

using state::Prefs;
namespace keys = state::keys;

eng::Ref<GameManager> GameManager::instance;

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

template <class T>
T* at(const std::vector<eng::Ref<T>>& list, int i) {
    if (i < 0 || i >= static_cast<int>(list.size())) return nullptr;
    return list[static_cast<std::size_t>(i)].get();
}

audio::SoundManager* sound() { return audio::SoundManager::instance.get(); }

// The live component of a registered type (its class-wide instance first), or null when the type
// is not part of this build or has no component in the scene.
eng::Component* findLive(const char* typeName) {
    const eng::TypeInfo* type = eng::TypeRegistry::instance().find(typeName);
    if (!type || type->kind != eng::TypeInfo::Kind::Component) return nullptr;
    eng::Component* c = eng::scene().findComponent(*type);
    return c && c->alive() ? c : nullptr;
}

// Effects follow the car they dress: they move under the model. A model that keeps a place of
// its own for the effect (a child of that name) gets it there; otherwise the effect keeps the
// local placement the scene gave it.
void attachTo(eng::GameObject* effect, eng::GameObject& model, const char* slot) {
    if (!effect) return;
    if (effect->parent() != &model) effect->transform().setParent(&model.transform(), false);
    if (!slot) return;
    if (const eng::Transform* place = model.transform().find(slot); place && &place->gameObject() != effect) {
        effect->transform().setLocalPosition(place->localPosition());
        effect->transform().setLocalRotation(place->localRotation());
    }
}

// Where the car models keep their body renderer, for scenes that do not name it.
constexpr const char* kBodyRendererPath = "Chassis/BodyRenderer";

eng::MeshRenderer* bodyRendererOf(const eng::GameObject* model) {
    if (!model) return nullptr;
    const eng::Transform* t = model->transform().find(kBodyRendererPath);
    return t ? t->gameObject().getComponent<eng::MeshRenderer>() : nullptr;
}

} // namespace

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
    if (!sportsCar2) sportsCar2 = bodyRendererOf(at(sportsCar, 1));
}

void GameManager::start() {
    eng::Time::setTimeScale(1.0f);
    allowLandingJerk = false;
    allowBackWheelie = false;
    allowSideWheelie = false;
    disableSkidParticles = true;

    // A damaged stored choice plays the first valid car, level or mode; said once per race.
    for (const std::string& line : Prefs::raceChoice().fallbacks) eng::Log::warning("GameManager: " + line);

    startFtnCall();

    const int preset = Prefs::get(keys::GfxQuality);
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

void GameManager::startFtnCall() {
    eng::AudioListener::setVolume(1.0f);
    if (auto* sm = sound()) sm->menuMusic(false);

    const int mode = raceMode();
    const int index = levelIndex();
    if (levelNo) levelNo->setText(levelLabel(mode, index));

    std::string prefix;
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
    case 2:
        musicChangeInteractable(false);
        fourModes(true);
        prefix = "mode2_level_";
        break;
    case 3:
    case 4:
        musicChangeInteractable(true);
        fourModes(true);
        setActive(Opponents, true);
        prefix = mode == 3 ? "mode3_level_" : "mode4_level_";
        break;
    case 5:
        EndlessModeCall();
        sendEvent("mode5_loaded");
        break;
    default:
        break; // the stored mode falls back to a valid one (raceChoice)
    }
    if (!prefix.empty()) {
        setControls();
        sendEvent(prefix + std::to_string(static_cast<long long>(index) + 1) + "_loaded"); // any stored int, no overflow
    }

    const int car = Prefs::raceChoice().car;
    sendEvent("car_" + std::to_string(car) + "_selected");

    // Audio switches: the buttons show the state the player can switch away from.
    const int music = Prefs::get(keys::musicOnOff);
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
    gasBtnUi = gasBtn ? gasBtn->getComponent<eng::VehicleButtonInput>() : nullptr;
}

void GameManager::EndlessModeCall() {
    for (const auto& o : FourModesObjs) setActive(o, false);
    setActive(EndlessLanex, true);
}

void GameManager::updateCoins() {
    const std::string coins = eng::Format::formatN0(Prefs::get(keys::Coins));
    for (const auto* t : {&failCoins, &winCoins, &pauseCoins})
        if (*t) (*t)->setText(coins);
}

// ---- Per frame -------------------------------------------------------------------------------

void GameManager::update() {
    if (!activeCar)
        if (auto* car = eng::VehicleController::playerCar()) activeCar = car;

    if (nitroFiller && nosGlow) {
        const float fill = nitroFiller->fillAmount();
        if (!nosGlow->activeSelf() && fill == 1.0f) nosGlow->setActive(true);
        else if (nosGlow->activeSelf() && fill < 1.0f) nosGlow->setActive(false);
    }

    if (activeCar && controlsPanel && controlsPanel->activeInHierarchy()) {
        tempSpeed = activeCar->speed;
        if (speedText) speedText->setText(eng::Format::formatNumber(tempSpeed * 2.0, "F0"));
        if (tempSpeed > maxSpeed) maxSpeed = tempSpeed;
    } else if (activeCar && speedTextLanex && speedTextLanex->gameObject().activeInHierarchy()) {
        tempSpeed = activeCar->speed;
        speedTextLanex->setText(eng::Format::formatNumber(tempSpeed * 2.0, "F0"));
    }

    watchPointers();
    if (eng::Input::getKeyDown("Escape")) escapeKey();
}

void GameManager::escapeKey() {
    // The highway run has its own pause; a race that is over or being left has nothing to pause.
    if (pausePanel && pausePanel->activeSelf()) Resume();
    else if (raceMode() != 5 && !leaving_ && !raceOver() && gameplayPanel && gameplayPanel->activeInHierarchy()) gamePause();
}

void GameManager::watchPointers() {
    // The pointer handlers of the gas and nitro buttons: a finger going down on gas, coming up
    // from gas, and going down on nitro.
    const bool gas = gasBtnUi && gasBtnUi->held();
    if (gas && !gasWasHeld_) GasEnterPointer();
    if (!gas && gasWasHeld_) GasExitPointer();
    gasWasHeld_ = gas;

    const auto* controls = eng::VehicleMobileControls::find();
    const bool nos = controls && controls->nitroButton && controls->nitroButton->held();
    if (nos && !nosWasHeld_) NosEnterPointer();
    nosWasHeld_ = nos;
}

// ---- The car ---------------------------------------------------------------------------------

void GameManager::ActivePlayerCar() { selectCar(Prefs::raceChoice().car); }

eng::VehicleController* GameManager::getPlayerCar() {
    ActivePlayerCar();
    if (!tempPlayer) return nullptr;
    tempPlayer->transform().setLocalScale({0.6f, 0.6f, 0.6f});
    return tempPlayer->getComponent<eng::VehicleController>();
}

eng::GameObject* GameManager::carModel(const CarEntry& entry) const {
    return at(entry.formula ? formulaCar : sportsCar, entry.model);
}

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
    model->setActive(true);
    getProperties(car);
    tempPlayer = model;

    // The chassis just enabled is the shared one; the model's own also serves a model that was
    // already active (a second activation of the same car).
    eng::VehicleChassis* chassis = model->getComponentInChildren<eng::VehicleChassis>();
    if (!chassis) chassis = eng::VehicleChassis::instance.get();
    if (chassis) chassis->setHorizontalLeanLimit(entry->formula ? formulaHorizLeanLimit : sportsHorizLeanLimit);

    const int mode = raceMode();
    if (mode == 2 && wingLevel(levelIndex())) {
        eng::Material* wing = at(wingsMat, car);
        for (auto* r : {at(wingsMR_L, car), at(wingsMR_R, car)})
            if (r && wing) r->setSharedMaterial(wing);
    }

    playerRigidbody = model->getComponent<eng::Rigidbody>();
    playerPos = model;

    // The car follows the sound switch from the start, not only once the player flips it.
    if (auto* vc = model->getComponent<eng::VehicleController>()) vc->VehicleSoundsOnOff(Prefs::get(keys::soundOnOff) == 1);

    if (mode == 3 || mode == 4) repositionPlayer();
}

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
            if (model) attachTo(part, *model, nullptr);
            part->setActive(true);
        }
    }
    tempAirEffect = props->airLines;
    tempNitroEffect = at(props->engineFlame, entry->flame);
    tempTyreDisk1 = at(props->tyreDiskLines, 0);
    tempTyreDisk2 = at(props->tyreDiskLines, 1);
    if (model) {
        attachTo(tempAirEffect.get(), *model, "AirLines");
        attachTo(tempNitroEffect.get(), *model, "NitroFlame");
        attachTo(tempTyreDisk1.get(), *model, "TyreDisk_L");
        attachTo(tempTyreDisk2.get(), *model, "TyreDisk_R");
    }
}

void GameManager::repositionPlayer() {
    if (!playerRigidbody || !playerPos || !respawnPosition) return;
    playerRigidbody->setIsKinematic(true);
    const eng::Transform& spot = respawnPosition->transform();
    playerPos->transform().setPositionAndRotation(spot.position(), spot.rotation());
    playerRigidbody->setIsKinematic(false);
}

void GameManager::okSureBtn() {
    allowLandingJerk = false;
    allowBackWheelie = false;
    playMusic();
}

void GameManager::callNitroPickup(const eng::Transform& point) {
    if (nitroPickup) {
        const eng::Vec3 pos = point.position() + eng::Vec3(nitroOffset_x, nitroOffset_y, nitroOffset_z);
        eng::GameObject& effect = eng::scene().instantiate(*nitroPickup, pos, point.rotation());
        tempObj = &effect;
        startRoutine(destroyLater(tempObj, 2.0));
    }
    if (activeCar) activeCar->nitro = 100.0f;
    if (nitroFiller) nitroFiller->setFillAmount(1.0f);
    if (auto* sm = sound()) sm->nitroSound();
}

eng::Routine GameManager::destroyLater(eng::Ref<eng::GameObject> object, double seconds) {
    co_await eng::seconds(seconds);
    if (object) eng::scene().destroy(*object);
}

void GameManager::boostEffects(bool state) {
    for (const auto* e : {&tempNitroEffect, &tempAirEffect, &tempTyreDisk1, &tempTyreDisk2}) setActive(*e, state);
    if (eng::Component* jerks = findLive("cameraJerks"); jerks && jerks->hasOperation("callBumps"))
        jerks->call("callBumps", nlohmann::json::array({state}));
    disableSkidParticles = !state;
}

void GameManager::boostEffects_Lanex(bool state) {
    for (const auto* e : {&tempNitroEffect, &tempTyreDisk1, &tempTyreDisk2}) setActive(*e, state);
    disableSkidParticles = !state;
}

void GameManager::sideCarWheelie() { allowSideWheelie = !allowSideWheelie; }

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

// ---- Control schemes -------------------------------------------------------------------------

void GameManager::setMobileScheme(int scheme) {
    auto& settings = eng::VehicleSettings::instance();
    settings.controllerType = eng::VehicleSettings::ControllerType::Mobile;
    settings.setMobileScheme(scheme);
}

void GameManager::clearSchemeMarks() {
    for (const auto& o : cntrlSel) setActive(o, false);
    for (const auto& o : cntrlHighlight) setActive(o, false);
}

void GameManager::setSchemeMarks(int element) {
    clearSchemeMarks();
    if (auto* o = at(cntrlSel, element)) o->setActive(true);
    if (auto* o = at(cntrlHighlight, element)) o->setActive(true);
}

void GameManager::setControls() {
    clearSchemeMarks();
    const std::string scheme = Prefs::get(keys::VehicleControl);
    if (scheme == kButtonsName) {
        setSchemeMarks(kSchemeButtons);
        setMobileScheme(0);
    } else if (scheme == kSteerName) {
        setSchemeMarks(kSchemeSteer);
        setMobileScheme(2);
    } else if (scheme == kTiltName) {
        setSchemeMarks(kSchemeTilt);
        setMobileScheme(1);
    }
    // Any other stored value: nothing highlighted and the settings stay as they are.
}

void GameManager::ButtonsSelected() {
    setMobileScheme(0);
    Prefs::set(keys::VehicleControl, kButtonsName);
    setSchemeMarks(kSchemeButtons);
    click();
}

void GameManager::SteerSelected() {
    setMobileScheme(2);
    Prefs::set(keys::VehicleControl, kSteerName);
    setSchemeMarks(kSchemeSteer);
    click();
}

void GameManager::TiltSelected() {
    setMobileScheme(1);
    Prefs::set(keys::VehicleControl, kTiltName);
    setSchemeMarks(kSchemeTilt);
    click();
}

void GameManager::ChangeControlFtn() {
    using MC = eng::VehicleSettings::MobileController;
    auto& settings = eng::VehicleSettings::instance();
    settings.controllerType = eng::VehicleSettings::ControllerType::Mobile;
    switch (settings.mobileController) {
    case MC::Gyro:
        settings.mobileController = MC::SteeringWheel;
        Prefs::set(keys::VehicleControl, kSteerName);
        break;
    case MC::SteeringWheel:
        settings.mobileController = MC::TouchScreen;
        Prefs::set(keys::VehicleControl, kButtonsName);
        break;
    case MC::TouchScreen:
        settings.mobileController = MC::Gyro;
        Prefs::set(keys::VehicleControl, kTiltName);
        break;
    }
    click();
}

// ---- Gas and nitro buttons -------------------------------------------------------------------

void GameManager::pressGasBtn(int state) {
    if (gasBtnUi) gasBtnUi->setPressing(state != 0);
}

void GameManager::GasEnterPointer() {
    startRoutine(nosTimer());
    isGaspress = true;
}

void GameManager::GasExitPointer() { isGaspress = false; }

void GameManager::NosEnterPointer() { isGaspress = false; }

eng::Routine GameManager::nosTimer() {
    // Every timer started advances the same count, so several presses hurry the hint along.
    while (true) {
        co_await eng::seconds(1.0);
        if (nosTime == kNosHintTicks) {
            nosTime = 0;
            if (isGaspress) startRoutine(playNosAnim());
            co_return;
        }
        ++nosTime;
    }
}

eng::Routine GameManager::playNosAnim() {
    if (rightNos) rightNos->setBool("playNosScalingRight", true);
    if (leftNos) leftNos->setBool("playNosScalingLeft", true);
    co_await eng::seconds(1.0);
    if (rightNos) rightNos->setBool("playNosScalingRight", false);
    if (leftNos) leftNos->setBool("playNosScalingLeft", false);
    startRoutine(nosTimer());
}

// ---- Pause and audio -------------------------------------------------------------------------

void GameManager::gamePause() {
    eng::Time::setTimeScale(0.0f);
    eng::AudioListener::setVolume(0.0f);
    setActive(gameplayPanel, false);
    setActive(pausePanel, true);
    click();
}

void GameManager::Resume() {
    eng::Time::setTimeScale(1.0f);
    eng::AudioListener::setVolume(1.0f);
    setActive(gameplayPanel, true);
    setActive(pausePanel, false);
    click();
}

void GameManager::SoundOn() {
    setActive(soundOnBtn, false);
    setActive(soundOffBtn, true);
    Prefs::set(keys::soundOnOff, 0);
    carSounds(false);
}

void GameManager::SoundOff() {
    setActive(soundOnBtn, true);
    setActive(soundOffBtn, false);
    Prefs::set(keys::soundOnOff, 1);
    carSounds(true);
    click();
}

void GameManager::MusicOn() {
    setActive(musicOnBtn, false);
    setActive(musicOffBtn, true);
    if (auto* sm = sound()) {
        sm->gamePlayMusic(false);
        sm->gamePlayAmbience("nothing", false);
    }
    Prefs::set(keys::musicOnOff, 0);
}

void GameManager::MusicOff() {
    setActive(musicOnBtn, true);
    setActive(musicOffBtn, false);
    Prefs::set(keys::musicOnOff, 1);
    playMusic();
    click();
}

void GameManager::changeSong() {
    if (auto* sm = sound()) {
        sm->gamePlayMusic(false);
        sm->nextSong();
    }
}

void GameManager::playMusic() {
    audio::SoundManager* sm = sound();
    if (!sm) return;
    auto engineVolume = [this](float v) {
        if (auto* vc = playerVehicle()) vc->maxEngineSoundVolume = v;
    };
    switch (raceMode()) {
    case 1:
    case 3:
    case 4:
        sm->gamePlayMusic(true);
        changeSong();
        break;
    case 2:
        // Each group of five levels walks through the same sceneries.
        switch (((levelIndex() % 5) + 5) % 5) {
        case 0:
            sm->gamePlayAmbience("jungle", true);
            engineVolume(0.25f);
            break;
        case 1:
            sm->gamePlayAmbience("halloween", true);
            engineVolume(0.25f);
            break;
        case 2:
            sm->gamePlayAmbience("winter", true);
            engineVolume(0.8f);
            break;
        case 3:
            sm->gamePlayAmbience("city", true);
            sm->gamePlayMusic(true);
            changeSong();
            engineVolume(0.13f);
            break;
        case 4:
            sm->gamePlayMusic(true);
            changeSong();
            engineVolume(0.13f);
            break;
        }
        break;
    default:
        break; // the highway run plays its own music
    }
}

// ---- Graphics presets ------------------------------------------------------------------------

bool GameManager::applyQualityPreset(int i) {
    using eng::QualitySettings;
    using eng::ShadowQuality;
    switch (i) {
    case 0:
        QualitySettings::setQualityLevel(1, true);
        QualitySettings::setShadows(ShadowQuality::Disable);
        return true;
    case 1:
        QualitySettings::setQualityLevel(2, true);
        QualitySettings::setShadows(ShadowQuality::Disable);
        return true;
    case 2:
        QualitySettings::setQualityLevel(2, true);
        QualitySettings::setShadows(ShadowQuality::HardOnly);
        return true;
    case 3:
        QualitySettings::setQualityLevel(3, true);
        QualitySettings::setShadows(ShadowQuality::All);
        return true;
    default:
        return false;
    }
}

void GameManager::GfxQualityChanged(int i) {
    Prefs::set(keys::GfxQuality, i);
    applyQualityPreset(i);
}

void GameManager::checkQuality(int i) {
    if (qualityDropDown) qualityDropDown->setValue(i);
}

// ---- Intro skip and cross-promotion ----------------------------------------------------------

void GameManager::skipStartAnim() {
    setActive(skipButton, false);
    if (eng::Component* director = findLive("CameraHandler"); director && director->hasOperation("skipStartAnim"))
        director->call("skipStartAnim");
}

void GameManager::iconNativeAd() { openStorePage(nativeAdUrl, "iconNativeAd"); }
void GameManager::iconAD1() { openStorePage(ad1Url, "iconAD1"); }
void GameManager::iconAD2() { openStorePage(ad2Url, "iconAD2"); }
void GameManager::iconAD3() { openStorePage(ad3Url, "iconAD3"); }

void GameManager::openStorePage(const std::string& url, const char* button) {
    if (url.empty()) eng::Log::warning(std::string("GameManager: ") + button + " has no store page address set");
    else eng::Application::openURL(url);
    click();
}

// ---- Helpers ---------------------------------------------------------------------------------

int GameManager::raceMode() { return Prefs::raceChoice().mode; }
int GameManager::levelIndex() const { return Prefs::raceChoice().level; }

void GameManager::click() {
    if (auto* sm = sound()) sm->buttonClick();
}

void GameManager::setActive(const eng::Ref<eng::GameObject>& object, bool state) {
    if (object) object->setActive(state);
}

void GameManager::reportBadCar(int car) {
    if (badCarReported_) return;
    badCarReported_ = true;
    eng::Log::error("GameManager: the stored car (\"" + std::string(keys::CurrentCar.name) + "\" = " + std::to_string(car) +
                    ") is not a car 0 to " + std::to_string(kCarCount - 1) + "; no car is activated");
}

eng::VehicleController* GameManager::playerVehicle() const {
    if (activeCar) return activeCar.get();
    return tempPlayer ? tempPlayer->getComponent<eng::VehicleController>() : nullptr;
}

void GameManager::carSounds(bool on) {
    if (auto* vc = playerVehicle()) vc->VehicleSoundsOnOff(on);
    // The rivals' engines follow the same switch.
    if (OpponentsAll* rivals = OpponentsAll::instance.get())
        for (const auto& car : rivals->opponent)
            if (auto* vc = car ? car->getComponent<eng::VehicleController>() : nullptr) vc->VehicleSoundsOnOff(on);
}

void GameManager::sendEvent(const std::string& name) {
    if (auto* ads = myAdsManager::instance.get()) ads->myLogEvent(name);
    else eng::Engine::current().analytics().logEvent(name); // an event is never lost for want of the service
}
