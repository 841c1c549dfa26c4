/*
 * Detects the end of a race and plays it out. onTriggerEnter(), or the key in update(), reports
 * the crossing to GameManager, hides the gameplay panel and starts finishSequence(), which waits
 * through the stages, calls showCutScene() and hands the outcome back to GameManager. The flag
 * once blocks a second start while the sequence runs, and raceOver() blocks one whenever
 * GameManager says the race is decided. Opponents share the trigger: their crossings build up
 * playerPosNo until the player's own crossing freezes it.
 */
#include "race/completecheck.h"

#include <algorithm>
#include <array>

#include "audio/SoundManager.h"
#include "camera/fadeInOut.h"
#include "platform/core/Engine.h"
#include "platform/input/Input.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/util/Random.h"
#include "platform/vehicle/VehicleController.h"
#include "race/GameManager.h"
#include "race/RaceRecords.h"
#include "race/cutSceneSet.h"
#include "state/Prefs.h"

eng::Ref<completecheck> completecheck::instance;
bool completecheck::isChar1 = false;

void completecheck::reflect(eng::Fields<completecheck>& f) {
    f.instance(&completecheck::instance)
        .field("particleEffects", &completecheck::particleEffects)
        .field("winChar1", &completecheck::winChar1)
        .field("winChar2", &completecheck::winChar2)
        .field("girlAnimClip", &completecheck::girlAnimClip)
        .field("girlAnim", &completecheck::girlAnim)
        .field("cutScenePlayer", &completecheck::cutScenePlayer)
        .field("cutSceneCamera", &completecheck::cutSceneCamera)
        .field("playerCar", &completecheck::playerCar)
        .field("torvanCamera", &completecheck::torvanCamera)
        .field("once", &completecheck::once)
        .field("stopPlayerPosCount", &completecheck::stopPlayerPosCount)
        .field("playerPosNo", &completecheck::playerPosNo);
}
ENG_REGISTER_COMPONENT(completecheck)

namespace {

eng::GameObject* at(const std::vector<eng::Ref<eng::GameObject>>& list, int i) {
    return i >= 0 && i < static_cast<int>(list.size()) ? list[static_cast<std::size_t>(i)].get() : nullptr;
}

// Accepting null lets callers pass optional references and at() results directly, so a stage with
// parts left empty still plays the rest.
void setActive(eng::GameObject* object, bool state) {
    if (object) object->setActive(state);
}

int currentMode() { return state::Prefs::raceChoice().mode; }

// Mode 2 levels whose own finish jingle plays instead of the win sound.
bool quietMode2Level(int index) {
    constexpr std::array<int, 8> kQuiet{3, 4, 8, 9, 13, 14, 18, 19};
    return std::find(kQuiet.begin(), kQuiet.end(), index) != kQuiet.end();
}

} // namespace

eng::GameObject& completecheck::carOf(eng::Collider& collider) {
    // The cars stand under group objects (the player's models, the opponents), so the car is the
    // object that moves with the collider, not the top of the hierarchy.
    if (eng::Rigidbody* body = collider.attachedRigidbody()) return body->gameObject();
    if (auto* vehicle = collider.gameObject().getComponentInParent<eng::VehicleController>()) return vehicle->gameObject();
    return collider.gameObject();
}

void completecheck::start() {
    if (!instance) instance = this;
    stopPlayerPosCount = true;
    playerPosNo = 0;
    // Has to come before the lookup of girlAnim, because winChar1 may be filled in only by this
    // call.
    takeStageFromScene();
    if (winChar1) girlAnim = winChar1->getComponent<eng::Animation>();
    // As the flag starts out false, the first finish line of a session turns it true and winChar1
    // celebrates; the next one gets winChar2.
    isChar1 = !isChar1;
    if (GameManager* gm = GameManager::instance.get()) torvanCamera = gm->torvan_Camera;
}

void completecheck::takeStageFromScene() {
    const cutSceneSet* stage = eng::scene().findObjectOfType<cutSceneSet>(true);
    if (!stage) return;
    // A value already set on the finish line wins over the stage's. A list is taken whole or not
    // at all: one with a single element is not topped up.
    if (!particleEffects) particleEffects = stage->particleEffects;
    if (!winChar1) winChar1 = stage->winChar1;
    if (!winChar2) winChar2 = stage->winChar2;
    if (girlAnimClip.empty()) girlAnimClip = stage->girlAnimClip;
    if (cutScenePlayer.empty()) cutScenePlayer = stage->cutScenePlayer;
    if (cutSceneCamera.empty()) cutSceneCamera = stage->cutSceneCamera;
}

void completecheck::update() {
    // The finish shortcut is a developer's key, on only when the game was started with it.
    if (!eng::Engine::current().config().debugKeys) return;
    if (!eng::Input::getKeyUp("Y") || once || raceOver()) return;
    // Disqualifying first means the run is already marked when finishCrossed() is called.
    RaceRecords::disqualify("it was finished by the developer key");
    if (GameManager* gm = GameManager::instance.get()) gm->finishCrossed();
    // No collider is involved here, so the car is found by its tag.
    playerCar = eng::scene().findWithTag("Player");
    hideGameplayPanel();
    startRoutine(finishSequence());
    once = true;
}

// Player and opponents take separate branches. With two opponents across first, playerPosNo is 2;
// the player's crossing raises it to 3 and clears stopPlayerPosCount, so later opponents no longer
// change it. The opponent branch does not test once, so rivals arriving during the cut-scene are
// still stopped.
void completecheck::onTriggerEnter(eng::Collider& other) {
    eng::GameObject& hit = other.gameObject();
    if (hit.tag() == "Player" && !once && !raceOver()) {
        if (GameManager* gm = GameManager::instance.get()) gm->finishCrossed();
        playerCar = &carOf(other);
        hideGameplayPanel();
        startRoutine(finishSequence());
        once = true;
        stopPlayerPosCount = false;
        ++playerPosNo;
    }
    if (currentMode() == kOpponentMode && hit.tag() == "opponent") {
        eng::GameObject& car = carOf(other);
        // A car with several colliders enters once per collider; it is one rival all the same.
        const bool first = std::find(crossedOpponents_.begin(), crossedOpponents_.end(), car.instanceId()) ==
                           crossedOpponents_.end();
        if (first) {
            // Recorded even when the place is already frozen; storing ids rather than references
            // keeps no hold on the cars.
            crossedOpponents_.push_back(car.instanceId());
            if (stopPlayerPosCount) ++playerPosNo;
        }
        stopOpponent(car);
    }
}

// carOf() may return an object that has the controller on itself or further down, so both are
// tried; a car without one is left alone.
void completecheck::stopOpponent(eng::GameObject& car) {
    eng::VehicleController* vehicle = car.getComponent<eng::VehicleController>();
    if (!vehicle) vehicle = car.getComponentInChildren<eng::VehicleController>(true);
    if (!vehicle) return;
    vehicle->setCanControl(false);
    vehicle->killEngine();
}

// Without a GameManager the race counts as not over, so the line still works on its own.
bool completecheck::raceOver() {
    const GameManager* gm = GameManager::instance.get();
    return gm && gm->raceOver();
}

void completecheck::hideGameplayPanel() {
    if (GameManager* gm = GameManager::instance.get()) setActive(gm->gameplayPanel.get(), false);
}

// The waits add up: 0.5 s, then 1.0 s, then 4.0 s, which puts the outcome at 5.5 s. The managers
// are looked up again after each wait rather than held across it, since the scene may change
// meanwhile.
eng::Routine completecheck::finishSequence() {
    co_await eng::seconds(kFadeOutAfter);
    if (fadeInOut* fader = fadeInOut::instance.get()) fader->FadeOut();

    co_await eng::seconds(kCutSceneAfter);
    showCutScene();

    co_await eng::seconds(kOutcomeAfter);
    // Undoes the lowering to kCheerMusicVolume done for winChar1; after winChar2 it sets full
    // volume just the same.
    if (audio::SoundManager* sm = audio::SoundManager::instance.get()) sm->setGamePlayMusicVolume(1.0f);
    if (GameManager* gm = GameManager::instance.get()) {
        const int mode = currentMode();
        if (mode >= 1 && mode <= 3) gm->levelComplete();
        else if (mode == kOpponentMode) gm->showPositions();
    }
    // From here raceOver() alone keeps the finish from starting again.
    once = false;
}

// Swaps the race view for the stage. Everything is switched before FadeIn() is called, so the
// change happens behind the faded-out screen.
void completecheck::showCutScene() {
    audio::SoundManager* sm = audio::SoundManager::instance.get();
    setActive(torvanCamera.get(), false);
    setActive(playerCar.get(), false);
    if (isChar1) {
        setActive(winChar1.get(), true);
        // Runs beside finishSequence(): its two waits of 1 s end well before the outcome, 4 s
        // after the cut-scene starts.
        startRoutine(girlCelebration());
        if (sm) {
            sm->setGamePlayMusicVolume(kCheerMusicVolume);
            sm->playGirlCheer();
        }
    } else {
        setActive(winChar2.get(), true);
        if (sm) sm->playDriverRap();
    }
    setActive(particleEffects.get(), true);
    setActive(at(cutScenePlayer, state::Prefs::raceChoice().car), true);
    // The upper end is excluded, so three cameras give index 0, 1 or 2.
    setActive(at(cutSceneCamera, eng::Random::range(0, static_cast<int>(cutSceneCamera.size()))), true);
    if (fadeInOut* fader = fadeInOut::instance.get()) fader->FadeIn();
    const int mode = currentMode();
    // Only mode 2 plays the win sound here: level 5 does, while level 4 is in the quiet list and
    // does not.
    if (mode == 2 && !quietMode2Level(state::Prefs::raceChoice().level) && sm) sm->winSound(true);
    if (sm) sm->audioListenerState(true);
}

eng::Routine completecheck::girlCelebration() {
    co_await eng::seconds(kCharacterStep);
    if (eng::Animation* anim = girlAnim.get()) anim->crossFade(kVictoryClip, kCrossFade);
    co_await eng::seconds(kCharacterStep);
    // Fetched again because the character may have been destroyed during the wait. Without a
    // player or an idle clip the routine ends and the victory clip is left as it is.
    eng::Animation* anim = girlAnim.get();
    eng::AnimationClip* idle = girlAnimClip.empty() ? nullptr : girlAnimClip.front().get();
    if (!anim || !idle) co_return;
    // The idle clip is named by the finish line; the character's player may not list it yet.
    if (!anim->state(idle->name())) anim->addClip(*idle);
    anim->crossFade(idle->name(), kCrossFade);
}
