/*
 * Runs the start sequence of a race as one timed routine. startCountDown() launches
 * countDownStep() and freezes the car; the routine then calls showStep() once per count, releases
 * the car together with the last image and hands over to finish(). `counter` carries the progress
 * between waits. Opponents and intros are called by registered name, so a scene without them runs
 * the same sequence with those calls skipped.
 */
#include "race/playCountDown.h"

#include <string>

#include "audio/SoundManager.h"
#include "camera/fadeInOut.h"
#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/physics/Rigidbody.h"
#include "platform/vehicle/VehicleController.h"
#include "race/RaceTimer.h"
#include "state/Prefs.h"

eng::Ref<playCountDown> playCountDown::instance;

void playCountDown::reflect(eng::Fields<playCountDown>& f) {
    f.instance(&playCountDown::instance)
        .field("countDown", &playCountDown::countDown)
        .field("CD_camera", &playCountDown::CD_camera)
        .field("disableControls", &playCountDown::disableControls)
        .field("counter", &playCountDown::counter)
        .op("startCountDown", &playCountDown::startCountDown);
}
ENG_REGISTER_COMPONENT(playCountDown)

namespace {

// Gives null for an index outside the list, which setActive() ignores. With three cameras
// assigned, step 3 still shows its image and just switches no camera on.
eng::GameObject* at(const std::vector<eng::Ref<eng::GameObject>>& list, int i) {
    return i >= 0 && i < static_cast<int>(list.size()) ? list[static_cast<std::size_t>(i)].get() : nullptr;
}

void setActive(eng::GameObject* object, bool state) {
    if (object) object->setActive(state);
}

// A component reached by its registered type name: the opponents group and the intros are
// optional parts of the scene, and not every build of the race has them.
const eng::TypeInfo* componentType(const std::string& name) {
    const eng::TypeInfo* t = eng::TypeRegistry::instance().find(name);
    return t && t->kind == eng::TypeInfo::Kind::Component ? t : nullptr;
}

} // namespace

void playCountDown::awake() {
    // A later object does not take over while the first is still referenced.
    if (!instance) instance = this;
}

void playCountDown::startCountDown() {
    startRoutine(countDownStep(0.0));
    setPlayerFrozen(true);
    setActive(disableControls.get(), true);
    if (opponentMode()) callOpponents("activeAllOpponents");
    if (audio::SoundManager* sm = audio::SoundManager::instance.get()) sm->playStartRaceSound();
}

eng::Routine playCountDown::countDownStep(double wait) {
    while (true) {
        co_await eng::seconds(wait);
        if (counter >= kSteps) break;
        showStep(counter);
        ++counter;
        wait = kStepSeconds;
        // Tested after the increment, so it holds right after step 3 is shown (counter goes 3 to
        // 4). The car is freed at once, the loop waits one more second, and the check above then
        // breaks out to finish().
        if (counter == kSteps) {
            setPlayerFrozen(false);
            RaceTimer::countdownReleased();
        }
    }
    finish();
    co_await eng::seconds(kStepSeconds);
    gameObject().setActive(false);
}

void playCountDown::showStep(int step) {
    // The last camera goes off before the step's own camera comes on, not only when the loop
    // reaches index 3. In step 3 the loop switches it on again.
    setActive(at(CD_camera, kSteps - 1), false);
    for (int k = 0; k < kSteps; ++k) {
        const bool on = k == step;
        setActive(at(countDown, k), on);
        setActive(at(CD_camera, k), on);
        if (on && fadeInOut::instance) fadeInOut::instance->FadeIn();
    }
}

void playCountDown::finish() {
    setActive(disableControls.get(), false);
    setActive(at(countDown, kSteps - 1), false);
    // The last step's camera goes with its image: left on, it would cover the race camera that
    // the intro switches on below.
    setActive(at(CD_camera, kSteps - 1), false);
    if (opponentMode()) callOpponents("startAllOpponents");
    endIntros();
}

void playCountDown::setPlayerFrozen(bool frozen) {
    eng::VehicleController* car = eng::VehicleController::playerCar();
    if (eng::Rigidbody* body = car ? car->rigid() : nullptr) body->setIsKinematic(frozen);
}

// Read from the store on each call. A mode never written reads as 1, so the opponents are then
// left alone.
bool playCountDown::opponentMode() { return state::Prefs::get(state::keys::ModeIs) == kOpponentMode; }

void playCountDown::callOpponents(const char* op) {
    const eng::TypeInfo* type = componentType("OpponentsAll");
    if (!type) return;
    // Searches the scene for the component instead of using the type's instance accessor, and
    // checks the operation by name before calling it.
    if (eng::Component* group = eng::scene().findComponent(*type); group && group->hasOperation(op)) group->call(op);
}

void playCountDown::endIntros() {
    // A missing number is skipped and does not end the loop, so gaps in the numbering are allowed.
    // Every live intro that offers the operation is told to stop, whether or not it was the one
    // playing.
    for (int n = 1; n <= kIntroCount; ++n) {
        const eng::TypeInfo* type = componentType("animCntrl" + std::to_string(n));
        if (!type || !type->instance) continue;
        eng::Component* intro = type->instance();
        if (intro && intro->alive() && intro->hasOperation("stopAnimCamFtn")) intro->call("stopAnimCamFtn");
    }
}
