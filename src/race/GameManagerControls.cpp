// GameManager: control schemes, the gas and nitro buttons, pause and audio, graphics presets
// and the intro skip.
#include "race/GameManager.h"

#include <string>

#include "audio/SoundManager.h"
#include "platform/audio/AudioListener.h"
#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "platform/device/Application.h"
#include "platform/render/QualitySettings.h"
#include "platform/vehicle/VehicleSettings.h"
#include "race/GameManagerDetail.h"
#include "state/Prefs.h"

using state::Prefs;
namespace keys = state::keys;
using namespace game_manager_detail;

// ---- Control schemes -------------------------------------------------------------------------

void GameManager::setMobileScheme(int scheme) {
    // The settings are one shared instance. The controller type goes to Mobile before the scheme
    // is set, whichever scheme is asked for. The numbers here are not the element numbers of the
    // mark arrays: buttons are 0 in both, but the wheel is element 1 and scheme 2, and tilt is
    // element 2 and scheme 1.
    auto& settings = eng::VehicleSettings::instance();
    settings.controllerType = eng::VehicleSettings::ControllerType::Mobile;
    settings.setMobileScheme(scheme);
}

void GameManager::clearSchemeMarks() {
    for (const auto& o : cntrlSel) setActive(o, false);
    for (const auto& o : cntrlHighlight) setActive(o, false);
}

// Clearing first keeps at most one mark lit per array. Where an array yields no object for the
// element, that array simply stays dark.
void GameManager::setSchemeMarks(int element) {
    clearSchemeMarks();
    if (auto* o = at(cntrlSel, element)) o->setActive(true);
    if (auto* o = at(cntrlHighlight, element)) o->setActive(true);
}

// Brings marks and settings in line with the stored name. Unlike the three selection handlers
// below, it neither writes the preference nor clicks.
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

// The three handlers share one pattern: apply the scheme, store its name so that setControls can
// restore it, then move the marks.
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

// Steps to the next scheme from the one in the live settings, not from the stored name. Starting
// at tilt, three presses store SteeringWheel, Buttons and Tilt, which closes the circle.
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

// Every press starts another timer, and a release does not stop it. Releasing only clears the
// flag, which a timer reads when the count runs out.
void GameManager::GasEnterPointer() {
    startRoutine(nosTimer());
    isGaspress = true;
}

void GameManager::GasExitPointer() { isGaspress = false; }

// Pressing nitro clears the gas flag, so a pending timer ends without playing the hint.
void GameManager::NosEnterPointer() { isGaspress = false; }

eng::Routine GameManager::nosTimer() {
    // Every timer started advances the same count, so several presses hurry the hint along.
    while (true) {
        co_await eng::seconds(1.0);
        // The test comes before the increment. With a single timer starting from 0, five ticks
        // raise the count to 5 and the sixth, about six seconds in, gets here. The count is reset
        // for whichever timer ticks next, and only this timer ends.
        if (nosTime == kNosHintTicks) {
            nosTime = 0;
            if (isGaspress) startRoutine(playNosAnim());
            co_return;
        }
        ++nosTime;
    }
}

// Holds both animator flags for one second, then starts a new timer. The hint thus repeats while
// the gas flag is set each time the count runs out, and the chain stops the first time it is not.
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
    // A time scale of zero also halts routines waiting in game time, such as the nitro hint timer,
    // until Resume restores it.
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

// Named after the button pressed, not the result: it swaps the "on" button for the "off" one,
// stores 0 and silences the cars. SoundOff is the reverse and stores 1.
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

// As with the sound pair, this turns music off. Ambience is stopped too, because mode 2 levels may
// be playing one instead of music or along with it.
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

// Picks the audio by mode without consulting the stored music switch, so that decision lies with
// the caller.
void GameManager::playMusic() {
    audio::SoundManager* sm = sound();
    if (!sm) return;
    // The car is looked up at each use, and without one the volume change is skipped.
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
    // The double remainder keeps the result within 0 to 4 even for a negative index: 7 gives 2
    // (winter), and -1 gives 4 rather than -1.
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
        // The one scenery with both ambience and music. The engine is held to 0.13 here and in the
        // music-only case below, lower than in the ambience-only sceneries.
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
    // Presets 1 and 2 share quality level 2 and differ only in shadows, so the preset number must
    // not be taken for the level.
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

// The index is stored as given, even when the preset function rejects it and leaves the settings
// alone.
void GameManager::GfxQualityChanged(int i) {
    Prefs::set(keys::GfxQuality, i);
    applyQualityPreset(i);
}

// Only moves the dropdown to the value; nothing is stored or applied here directly.
void GameManager::checkQuality(int i) {
    if (qualityDropDown) qualityDropDown->setValue(i);
}

// ---- Intro skip and cross-promotion ----------------------------------------------------------

void GameManager::skipStartAnim() {
    setActive(skipButton, false);
    // The component is found by name at the time of the press and asked whether it offers the
    // operation. If either check fails, the press just hides the button.
    if (eng::Component* director = findLive("CameraHandler"); director && director->hasOperation("skipStartAnim"))
        director->call("skipStartAnim");
}

void GameManager::iconNativeAd() { openStorePage(nativeAdUrl, "iconNativeAd"); }
void GameManager::iconAD1() { openStorePage(ad1Url, "iconAD1"); }
void GameManager::iconAD2() { openStorePage(ad2Url, "iconAD2"); }
void GameManager::iconAD3() { openStorePage(ad3Url, "iconAD3"); }

void GameManager::openStorePage(const std::string& url, const char* button) {
    // An unset address is logged with the button's name, and the click follows in both cases.
    if (url.empty()) eng::Log::warning(std::string("GameManager: ") + button + " has no store page address set");
    else eng::Application::openURL(url);
    click();
}
