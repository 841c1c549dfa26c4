/*
 * Runs a highway session around the highway package: awake sets the sky and installs the provider
 * that hands the package the race's car, start resets the run's counters and hooks the music, the
 * coin banking and the dashboard sources to the package, and update turns key presses into pause
 * or resume. The panel handlers change settings in the store and apply them at once, or leave the
 * scene through leaveFirst. The static coins and OnCollision::destroy carry the run's totals to
 * the dashboard and the results panel, so they must be zeroed before each run.
 */
#include "highway/Lanex_Manager.h"

#include <string>
#include <vector>

#include "ads/myAdsManager.h"
#include "audio/SoundManager.h"
#include "camera/AnimatorControllerForRotation.h"
#include "camera/animationEventCaller.h"
#include "platform/anim/Animation.h"
#include "platform/audio/AudioListener.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/core/Time.h"
#include "platform/highway/HighwayChoice.h"
#include "platform/highway/HighwayDashboard.h"
#include "platform/highway/HighwayGameFlow.h"
#include "platform/highway/HighwayPlayer.h"
#include "platform/highway/HighwayRotateButton.h"
#include "platform/input/Input.h"
#include "platform/render/Material.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/RenderSettings.h"
#include "platform/util/Format.h"
#include "platform/vehicle/VehicleWheel.h"
#include "platform/vehicle/VehicleSettings.h"
#include "race/GameManager.h"
#include "state/Prefs.h"
#include "vehicle/OnCollision.h"
#include "vehicle/PickUpCollision.h"

using state::Prefs;
namespace keys = state::keys;

eng::Ref<Lanex_Manager> Lanex_Manager::instance;
// Static, so the dashboard source and the results panel can read it without a manager; start sets
// it back to 0.
int Lanex_Manager::coins = 0;

void Lanex_Manager::reflect(eng::Fields<Lanex_Manager>& f) {
    f.instance(&Lanex_Manager::instance)
        .field("isOver", &Lanex_Manager::isOver)
        .field("cntrlSel", &Lanex_Manager::cntrlSel)
        .field("cntrlHighlight", &Lanex_Manager::cntrlHighlight)
        .field("GamePlayPanel", &Lanex_Manager::GamePlayPanel)
        .field("PausePanel", &Lanex_Manager::PausePanel)
        .field("LoadingPanel", &Lanex_Manager::LoadingPanel)
        .field("qualityDropDown", &Lanex_Manager::qualityDropDown)
        .field("musicOnBtn", &Lanex_Manager::musicOnBtn)
        .field("musicOffBtn", &Lanex_Manager::musicOffBtn)
        .field("soundOnBtn", &Lanex_Manager::soundOnBtn)
        .field("soundOffBtn", &Lanex_Manager::soundOffBtn)
        .field("countDownSound", &Lanex_Manager::countDownSound)
        .field("pauseCoins", &Lanex_Manager::pauseCoins)
        .field("nitroClipEnd", &Lanex_Manager::nitroClipEnd)
        .op("playMusic", &Lanex_Manager::playMusic)
        .op("changeSong", &Lanex_Manager::changeSong)
        .op("setControls", &Lanex_Manager::setControls)
        .op("ButtonsSelected", &Lanex_Manager::ButtonsSelected)
        .op("SteerSelected", &Lanex_Manager::SteerSelected)
        .op("TiltSelected", &Lanex_Manager::TiltSelected)
        .op("checkQuality", &Lanex_Manager::checkQuality)
        .op("GfxQualityChanged", &Lanex_Manager::GfxQualityChanged)
        .op("hidePanels", &Lanex_Manager::hidePanels)
        .op("OnPause", &Lanex_Manager::OnPause)
        .op("OnResume", &Lanex_Manager::OnResume)
        .op("OnMenu", &Lanex_Manager::OnMenu)
        .op("Pause_OnMenu", &Lanex_Manager::Pause_OnMenu)
        .op("OnRestart", &Lanex_Manager::OnRestart)
        .op("Pause_OnRestart", &Lanex_Manager::Pause_OnRestart)
        .op("showCompAds", &Lanex_Manager::showCompAds)
        .op("MusicOn", &Lanex_Manager::MusicOn)
        .op("MusicOff", &Lanex_Manager::MusicOff)
        .op("SoundOn", &Lanex_Manager::SoundOn)
        .op("SoundOff", &Lanex_Manager::SoundOff);
}
ENG_REGISTER_COMPONENT(Lanex_Manager)

namespace {
audio::SoundManager* sound() { return audio::SoundManager::instance.get(); }
void setActive(const eng::Ref<eng::GameObject>& o, bool on) {
    if (o) o->setActive(on);
}
eng::VehicleController* playerCar() {
    eng::HighwayPlayer* p = eng::HighwayPlayer::instance.get();
    return p ? p->vehicle.get() : nullptr;
}

// Makes the car the rotating vehicle: its visible body (every child with meshes and no wheel)
// moves under a pivot at the body's middle, which carries the roll clip, so the roll turns the
// body while the physics body and the wheels' rays stay on the road.
void rigForRoll(eng::GameObject& car) {
    // The pivot doubles as the mark of a rigged car: a second call for the same car finds it and
    // leaves the body alone.
    if (car.transform().find(Lanex_Manager::kRollPivot)) return;
    eng::GameObject& pivot = eng::Engine::current().scene().createObject(Lanex_Manager::kRollPivot, &car.transform());
    pivot.transform().setLocalPosition({0.0f, Lanex_Manager::kRollHeight, 0.0f});
    pivot.setTag(AnimatorControllerForRotation::kRotatingTag);
    // Gathered first and moved afterwards, because each setParent takes a child away from the car
    // whose children are being walked.
    std::vector<eng::Transform*> body;
    for (eng::Transform* t : car.transform().children()) {
        const eng::GameObject& g = t->gameObject();
        // A child that holds a wheel anywhere below it stays under the car, even if it also has
        // meshes.
        if (&g != &pivot && g.getComponentInChildren<eng::MeshRenderer>(true) && !g.getComponentInChildren<eng::VehicleWheel>(true))
            body.push_back(t);
    }
    for (eng::Transform* t : body) t->setParent(&pivot.transform(), true);
    auto* anim = pivot.addComponent<eng::Animation>();
    anim->playAutomatically = false;
    if (auto* clip = eng::Engine::current().resources().load<eng::AnimationClip>(Lanex_Manager::kRollClipPath))
        anim->addClip(*clip, AnimatorControllerForRotation::kRollClip);
    else eng::Log::error(std::string("Lanex_Manager: the roll clip \"") + Lanex_Manager::kRollClipPath + "\" did not load; the car cannot roll");
    pivot.addComponent<animationEventCaller>(); // the clip's end puts the wheels back to turning
}
} // namespace

const char* Lanex_Manager::skyFor(int scenery) {
    switch (scenery) {
    case 0: return "SkyBox/sk13";
    case 1: return "SkyBox/sk14";
    case 2: return "SkyBox/sk11";
    // Null tells awake to keep the scene's own sky, without an error in the log.
    default: return nullptr;
    }
}

void Lanex_Manager::awake() {
    // The sky of the scenery; a bad stored index reads as scenery 0 (HighwayChoice warns).
    const int scenery = eng::HighwayChoice::scenery(eng::Engine::current().store());
    if (const char* path = skyFor(scenery)) {
        if (auto* m = eng::Engine::current().resources().load<eng::Material>(path)) eng::RenderSettings::setSkybox(m);
        else eng::Log::error("Lanex_Manager: the sky material \"" + std::string(path) + "\" did not load; the scene's sky stays");
    }
    // The package takes the race's car, dressed with the pickup handler.
    eng::HighwayPlayer::carProvider = [clip = nitroClipEnd]() -> eng::VehicleController* {
        // Looked up on each call, so the game manager and its car may appear after the provider is
        // installed; until then the package gets null.
        GameManager* gm = GameManager::instance.get();
        eng::VehicleController* car = gm ? gm->getPlayerCar() : nullptr;
        // The handler is added just once per car, however often the provider is called, and only a
        // new one gets the nitro clip.
        if (car && !car->gameObject().getComponent<PickUpCollision>())
            if (auto* p = car->gameObject().addComponent<PickUpCollision>()) p->NitroClipEnd = clip;
        if (car) rigForRoll(car->gameObject());
        return car;
    };
    // The highway has its own camera and HUD: the race's rig and panel stay off for the run.
    if (GameManager* gm = GameManager::instance.get()) {
        // The list holds addresses of the references, so the first star gives the reference, which
        // may be empty, and the arrow then reaches the object.
        for (const auto* o : {&gm->torvan_Camera, &gm->gameplayPanel, &gm->skipButton})
            if (*o) (*o)->setActive(false);
    }
}

void Lanex_Manager::start() {
    instance = this;
    isOver = false;
    OnCollision::destroy = 0;
    coins = 0;
    // The time scale is engine-wide, so a scene left while paused would otherwise start frozen.
    eng::Time::setTimeScale(1.0f);

    // 1 shows the on button and 0 the off button; any other stored value leaves both as the scene
    // has them.
    const int music = Prefs::get(keys::musicOnOff);
    if (music == 1) {
        setActive(musicOnBtn, true);
        setActive(musicOffBtn, false);
        Prefs::set(keys::musicOnOff, 1);
    } else if (music == 0) {
        setActive(musicOnBtn, false);
        setActive(musicOffBtn, true);
    }
    const int sfx = Prefs::get(keys::soundOnOff);
    if (sfx == 1) {
        setActive(soundOnBtn, true);
        setActive(soundOffBtn, false);
        Prefs::set(keys::soundOnOff, 1);
    } else if (sfx == 0) {
        setActive(soundOnBtn, false);
        setActive(soundOffBtn, true);
    }
    if (Prefs::get(keys::soundOnOff) == 1) setActive(countDownSound, true);
    if (Prefs::get(keys::ModeIs) == 5) setControls();
    if (qualityDropDown) qualityDropDown->setValue(Prefs::get(keys::GfxQuality));

    if (eng::HighwayGameFlow* flow = eng::HighwayGameFlow::instance.get()) {
        // The listeners hold a reference instead of this, so an event after the manager is gone
        // does nothing; the ids are kept for onDestroy.
        startedListener_ = flow->addRunStartedListener([self = eng::Ref<Lanex_Manager>(this)] {
            if (Lanex_Manager* m = self.get()) m->playMusic(true);
        });
        overListener_ = flow->addGameOverListener([self = eng::Ref<Lanex_Manager>(this)] {
            if (Lanex_Manager* m = self.get()) m->runOver();
        });
    }
    // The crash sound on every hit (it plays even with the sound switched off).
    if (eng::HighwayPlayer* p = eng::HighwayPlayer::instance.get())
        p->addHitListener([](eng::HighwayPlayer&) {
            if (auto* sm = sound()) sm->playerCrashSound();
        });
    // These two read statics and capture nothing, so they stay valid after this component is
    // destroyed.
    eng::HighwayDashboard::coinsSource = [] { return coins; };
    eng::HighwayDashboard::destroyedSource = [] { return OnCollision::destroy; };
    // The package's rotate button rolls the rotating vehicle (the player's car, rigged at spawn).
    eng::HighwayRotateButton::onRotate = [] {
        if (AnimatorControllerForRotation* r = AnimatorControllerForRotation::Instance()) r->RotatingRikshaw();
    };
}

void Lanex_Manager::update() {
    // Escape (or a controller's Start) pauses and resumes like the II button; while paused a
    // controller's B resumes too, as Back closes an open panel.
    const bool escape = eng::Input::getKeyDown("Escape");
    // The paused case comes first and excludes the other, so one Escape press cannot resume and
    // pause in the same frame.
    if (PausePanel && PausePanel->activeSelf()) {
        if (escape || eng::Input::getKeyDown("PadB")) OnResume();
    } else if (escape && !isOver && GamePlayPanel && GamePlayPanel->activeSelf() &&
               !(LoadingPanel && LoadingPanel->activeInHierarchy())) {
        // Barred once the run is over or a loading panel shows: stopping time then would hold up
        // the leave routines, which wait in game time.
        OnPause();
    }
}

void Lanex_Manager::onDestroy() {
    // The hook is static and would outlive the manager, so it is taken out here.
    eng::HighwayRotateButton::onRotate = nullptr;
    if (eng::HighwayGameFlow* flow = eng::HighwayGameFlow::instance.get()) {
        flow->removeListener(startedListener_);
        flow->removeListener(overListener_);
    }
}

void Lanex_Manager::runOver() {
    // The run's coins go into the balance once, here.
    Prefs::addBalance(keys::Coins, coins);
    // This bars pausing from update. coins keeps its value, as the results panel still shows it
    // about a second later.
    isOver = true;
    if (Prefs::get(keys::musicOnOff) == 1)
        if (auto* sm = sound()) sm->gamePlayMusic(false);
}

void Lanex_Manager::playMusic(bool isPlayMusic) {
    auto* sm = sound();
    if (!sm) return;
    if (isPlayMusic && Prefs::get(keys::ModeIs, 0) == 5) {
        // In mode 5 the sequence is music on, music off, next song: changeSong stops the playing
        // track before it asks for another.
        sm->gamePlayMusic(true);
        changeSong();
    } else {
        sm->gamePlayMusic(isPlayMusic);
    }
}

void Lanex_Manager::changeSong() {
    if (auto* sm = sound()) {
        sm->gamePlayMusic(false);
        sm->nextSong();
    }
}

void Lanex_Manager::clearMarks() {
    for (std::size_t i = 0; i < cntrlSel.size(); ++i) {
        setActive(cntrlSel[i], false);
        if (i < cntrlHighlight.size()) setActive(cntrlHighlight[i], false);
    }
}

void Lanex_Manager::setControls() {
    clearMarks();
    const std::string scheme = Prefs::get(keys::VehicleControl);
    // The list position and the mobile scheme number differ: buttons are 0 and 0, steering 1 and
    // 2, tilt 2 and 1. A stored steering choice thus highlights entry 1 and sets scheme 2. The
    // callers of selectScheme must pass the same pairs.
    int element = -1, mobile = 0;
    if (scheme == GameManager::kButtonsName) element = 0, mobile = 0;
    else if (scheme == GameManager::kSteerName) element = 1, mobile = 2;
    else if (scheme == GameManager::kTiltName) element = 2, mobile = 1;
    if (element < 0) return; // an unknown scheme: nothing marked, settings as they were
    if (element < static_cast<int>(cntrlHighlight.size())) setActive(cntrlHighlight[static_cast<std::size_t>(element)], true);
    auto& settings = eng::VehicleSettings::instance();
    settings.controllerType = eng::VehicleSettings::ControllerType::Mobile;
    settings.setMobileScheme(mobile);
}

// Applies the choice to the vehicle settings and stores its name, which setControls reads back at
// a later start. All marks go off before one highlight goes on, so two are not lit together. An
// element past the end of the highlight list is still applied and stored but lights nothing.
void Lanex_Manager::selectScheme(int element, int scheme, const char* name) {
    auto& settings = eng::VehicleSettings::instance();
    settings.controllerType = eng::VehicleSettings::ControllerType::Mobile;
    settings.setMobileScheme(scheme);
    Prefs::set(keys::VehicleControl, name);
    for (const auto& o : cntrlSel) setActive(o, false);
    for (const auto& o : cntrlHighlight) setActive(o, false);
    if (element < static_cast<int>(cntrlHighlight.size())) setActive(cntrlHighlight[static_cast<std::size_t>(element)], true);
    if (auto* sm = sound()) sm->buttonClick();
}

void Lanex_Manager::ButtonsSelected() { selectScheme(0, 0, GameManager::kButtonsName); }
void Lanex_Manager::SteerSelected() { selectScheme(1, 2, GameManager::kSteerName); }
void Lanex_Manager::TiltSelected() { selectScheme(2, 1, GameManager::kTiltName); }

void Lanex_Manager::checkQuality(int index) {
    if (qualityDropDown) qualityDropDown->setValue(index);
}

void Lanex_Manager::GfxQualityChanged(int i) {
    // Stored as well as applied, because start sets the drop-down from this key.
    Prefs::set(keys::GfxQuality, i);
    GameManager::applyQualityPreset(i);
}

void Lanex_Manager::hidePanels() {
    setActive(GamePlayPanel, false);
    setActive(PausePanel, false);
    setActive(LoadingPanel, false);
}

void Lanex_Manager::OnPause() {
    setActive(GamePlayPanel, false);
    setActive(PausePanel, true);
    // The balance with this run's coins is shown; the coins are banked once, at game over.
    if (pauseCoins) pauseCoins->setText(eng::Format::formatN0(static_cast<double>(Prefs::get(keys::Coins)) + coins));
    // Game time stops here, but update has to keep running, since it is what lets a key press
    // resume.
    eng::Time::setTimeScale(0.0f);
    eng::AudioListener::setVolume(0.0f);
}

void Lanex_Manager::OnResume() {
    setActive(PausePanel, false);
    setActive(GamePlayPanel, true);
    eng::Time::setTimeScale(1.0f);
    if (eng::HighwayDashboard* dash = eng::HighwayDashboard::instance.get()) {
        setActive(dash->NitroEffect, false);
        setActive(dash->MagnetEffect, false);
        setActive(dash->TimerEffect, false);
    }
    // Undoes the mute from OnPause, but only while the value under keys::sound is 0; with any
    // other value the listener stays at volume 0.
    if (Prefs::get(keys::sound) == 0) eng::AudioListener::setVolume(1.0f);
}

void Lanex_Manager::leaveFirst() {
    // hidePanels also hides the loading panel, so it has to come before that panel is shown.
    hidePanels();
    setActive(LoadingPanel, true);
    playMusic(false);
    // The leave routines wait in game time, so a time scale left at 0 by the pause would keep them
    // from ever finishing.
    eng::Time::setTimeScale(1.0f);
}

void Lanex_Manager::showCompAds() {
    if (myAdsManager* ads = myAdsManager::instance.get()) ads->ShowAdmobInterstitialVideo();
}

void Lanex_Manager::OnMenu() {
    leaveFirst();
    showCompAds();
    startRoutine(menuLater());
}

void Lanex_Manager::Pause_OnMenu() {
    // Leaving from the pause menu takes the same path as OnMenu without the ad.
    leaveFirst();
    startRoutine(menuLater());
}

eng::Routine Lanex_Manager::menuLater() {
    co_await eng::seconds(kLeaveDelay);
    // OnPause may have left the listener at 0, and that volume is engine-wide, so it is raised
    // before the next scene loads.
    eng::AudioListener::setVolume(1.0f);
    if (auto* sm = sound()) sm->audioListenerState(true);
    eng::Engine::current().loadScene(GameManager::kLevelSelectionScene);
}

void Lanex_Manager::OnRestart() {
    leaveFirst();
    showCompAds();
    startRoutine(restartLater());
}

eng::Routine Lanex_Manager::restartLater() {
    co_await eng::seconds(kLeaveDelay);
    eng::Engine::current().loadScene(GameManager::kRaceScene);
    if (auto* sm = sound()) sm->audioListenerState(true);
}

void Lanex_Manager::Pause_OnRestart() {
    leaveFirst();
    // Loads within the same call, with no ad and no delay.
    eng::Engine::current().loadScene(GameManager::kRaceScene);
}

// Handles the button shown while music is on: pressing it turns the music and ambience off and
// stores 0.
void Lanex_Manager::MusicOn() {
    setActive(musicOffBtn, true);
    setActive(musicOnBtn, false);
    if (auto* sm = sound()) {
        sm->gamePlayMusic(false);
        sm->gamePlayAmbience("", false);
    }
    Prefs::set(keys::musicOnOff, 0);
}

// The reverse of MusicOn: the button shown while music is off turns it on, and the setting is
// stored as 1 before playMusic runs.
void Lanex_Manager::MusicOff() {
    setActive(musicOnBtn, true);
    setActive(musicOffBtn, false);
    Prefs::set(keys::musicOnOff, 1);
    playMusic(true);
    if (auto* sm = sound()) sm->buttonClick();
}

// Named after the button's state like MusicOn, so it turns the sound off. The car's own sounds
// change at once; with no car yet, only the buttons and the stored setting change.
void Lanex_Manager::SoundOn() {
    setActive(soundOffBtn, true);
    setActive(soundOnBtn, false);
    Prefs::set(keys::soundOnOff, 0);
    if (eng::VehicleController* car = playerCar()) car->VehicleSoundsOnOff(false);
}

void Lanex_Manager::SoundOff() {
    setActive(soundOnBtn, true);
    setActive(soundOffBtn, false);
    Prefs::set(keys::soundOnOff, 1);
    if (eng::VehicleController* car = playerCar()) car->VehicleSoundsOnOff(true);
    if (auto* sm = sound()) sm->buttonClick();
}
