/*
 * Gives the highway car timed power-ups by changing the shared dashboard, player, camera and game
 * flow objects. onTriggerEnter picks the handler by tag; the handler hides the pickup, applies the
 * effect and starts a routine that waits. Nitro and magnet keep their routine's id in co and co1,
 * so taking another one cancels the running countdown and begins a full one. Their routines also
 * undo what the handlers switched on.
 */
#include "vehicle/PickUpCollision.h"

#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/core/Time.h"
#include "platform/highway/HighwayCamera.h"
#include "platform/highway/HighwayDashboard.h"
#include "platform/highway/HighwayGameFlow.h"
#include "platform/highway/HighwayPlayer.h"
#include "platform/physics/Collider.h"
#include "platform/render/Camera.h"
#include "platform/ui/Image.h"
#include "platform/vehicle/VehicleController.h"
#include "race/GameManager.h"
#include "state/Prefs.h"

using state::Prefs;
namespace keys = state::keys;

eng::Ref<PickUpCollision> PickUpCollision::instance;

void PickUpCollision::reflect(eng::Fields<PickUpCollision>& f) {
    f.instance(&PickUpCollision::instance)
        .field("BoostParticles", &PickUpCollision::BoostParticles)
        .field("NitroSource", &PickUpCollision::NitroSource)
        .field("NitroClipEnd", &PickUpCollision::NitroClipEnd)
        .field("isMagnet", &PickUpCollision::isMagnet)
        .field("timerBonus", &PickUpCollision::timerBonus)
        .field("isSlowMotion", &PickUpCollision::isSlowMotion)
        .field("targetTimeScale", &PickUpCollision::targetTimeScale);
}
ENG_REGISTER_COMPONENT(PickUpCollision)

namespace {
// An effect still active from an earlier pickup would not react to setActive(true) alone;
// switching it off first makes it start over.
void restart(eng::GameObject* effect) {
    if (!effect) return;
    effect->setActive(false);
    effect->setActive(true);
}
eng::VehicleController* highwayCar() {
    eng::HighwayPlayer* p = eng::HighwayPlayer::instance.get();
    return p ? p->vehicle.get() : nullptr;
}
} // namespace

bool PickUpCollision::highwayMode() { return Prefs::get(keys::ModeIs, 0) == 5; }
bool PickUpCollision::soundOn() { return Prefs::get(keys::soundOnOff) == 1; }

void PickUpCollision::awake() {
    // onTriggerEnter tests the mode again and does not rely on the component being disabled here.
    if (!highwayMode()) setEnabled(false);
}

void PickUpCollision::start() {
    instance = this;
    // The particles are the main camera's first child, so the order of its children matters:
    // another object put first would be switched by nitro instead. With no camera or no child the
    // field keeps its value.
    if (eng::Camera* cam = eng::Camera::main())
        if (!cam->transform().children().empty()) BoostParticles = &cam->transform().children().front()->gameObject();
}

void PickUpCollision::update() {
    // The search is repeated each frame until it succeeds, so a source that appears after start()
    // is still found; from then on this costs one test.
    if (NitroSource) return;
    if (eng::GameObject* src = eng::scene().findWithTag("nitroSrc")) NitroSource = src->getComponent<eng::AudioSource>();
}

void PickUpCollision::onTriggerEnter(eng::Collider& other) {
    if (!highwayMode()) return;
    eng::GameObject& pickup = other.gameObject();
    if (pickup.compareTag("timer")) timer(pickup);
    if (pickup.compareTag("nitro")) nitro(pickup);
    if (pickup.compareTag("magnet")) magnet(pickup);
}

void PickUpCollision::timer(eng::GameObject& pickup) {
    pickup.setActive(false);
    eng::HighwayDashboard* dash = eng::HighwayDashboard::instance.get();
    if (dash) restart(dash->TimerEffect.get());
    // At 0.005 s a step, physics runs 200 steps per second of game time.
    eng::Time::setFixedDeltaTime(kTimerStep);
    if (dash && dash->timeFill) {
        dash->timeFill->setFillAmount(1.0f);
        if (eng::GameObject* gauge = dash->timeFill->gameObject().parent()) gauge->setActive(true);
    }
    if (eng::HighwayGameFlow* flow = eng::HighwayGameFlow::instance.get(); flow && flow->timeAttack()) flow->addTime(timerBonus);
    startRoutine(slowMotionRoutine());
}

eng::Routine PickUpCollision::slowMotionRoutine() {
    isSlowMotion = true;
    targetTimeScale = 0.25f;
    // Real time, so the length of this wait does not depend on the time scale.
    co_await eng::realSeconds(kTimerSeconds);
    isSlowMotion = false;
    targetTimeScale = 1.0f;
}

void PickUpCollision::nitro(eng::GameObject& pickup) {
    eng::VehicleController* car = highwayCar();
    if (car) car->fullThrottle = true;
    pickup.setActive(false);
    // The old countdown must end before a new one starts. Left running, a nitro taken at 0 s would
    // switch off at 30 s the boost renewed at 20 s, which should last until 50 s, and the camera
    // step would be taken off twice.
    if (co) stopRoutine(co);
    if (soundOn() && NitroSource) NitroSource->play();
    eng::HighwayDashboard* dash = eng::HighwayDashboard::instance.get();
    if (dash) {
        restart(dash->NitroEffect.get());
        if (dash->NitroFill) {
            dash->NitroFill->setFillAmount(1.0f);
            if (eng::GameObject* gauge = dash->NitroFill->gameObject().parent()) gauge->setActive(true);
        }
    }
    if (eng::HighwayPlayer* p = eng::HighwayPlayer::instance.get()) p->CanDestroy = true;
    if (car) car->maxSpeed = kNitroTopSpeed;
    // The step is added only at the normal 50. A second nitro finds 60 and leaves it, and since
    // the cancelled routine never reaches its subtraction, the one that finishes brings 60 back to
    // 50.
    if (eng::HighwayCamera* cam = eng::HighwayCamera::instance.get(); cam && cam->topViewFov == kNormalFov)
        cam->topViewFov += kNitroFovStep;
    if (GameManager* gm = GameManager::instance.get()) gm->boostEffects_Lanex(true);
    if (BoostParticles) BoostParticles->setActive(true);
    co = startRoutine(nitroRoutine());
}

eng::Routine PickUpCollision::nitroRoutine() {
    co_await eng::seconds(kBoostSeconds);
    // The sound setting is read again because it can change during the 28 s wait.
    if (soundOn() && NitroSource) {
        NitroSource->playOneShot(NitroClipEnd.get());
        // The source is not stopped, only kept from repeating, so its current pass can run out
        // beside the end clip.
        NitroSource->loop = false;
    }
    // The boost stays on while the end sound plays; 28 s and these 2 s make up the 30 s.
    co_await eng::seconds(kEndingSeconds);
    // Forgets the id, so the next nitro does not try to stop a routine that is over. No wait
    // follows, so the steps below run together and a new pickup cannot cut in halfway.
    co = {};
    if (eng::HighwayCamera* cam = eng::HighwayCamera::instance.get()) cam->topViewFov -= kNitroFovStep;
    eng::VehicleController* car = highwayCar();
    if (car) car->fullThrottle = false;
    if (eng::HighwayPlayer* p = eng::HighwayPlayer::instance.get()) p->CanDestroy = false;
    if (car) car->maxSpeed = kTopSpeed;
    if (BoostParticles) BoostParticles->setActive(false);
    if (GameManager* gm = GameManager::instance.get()) gm->boostEffects_Lanex(false);
}

void PickUpCollision::magnet(eng::GameObject& pickup) {
    pickup.setActive(false);
    isMagnet = true;
    eng::HighwayDashboard* dash = eng::HighwayDashboard::instance.get();
    if (dash) restart(dash->MagnetEffect.get());
    // Otherwise a magnet renewed at 6 s would end at 10 s with the first countdown, not at 16 s.
    if (co1) stopRoutine(co1);
    if (dash && dash->MagnetFill) dash->MagnetFill->setFillAmount(1.0f);
    co1 = startRoutine(magnetRoutine());
}

eng::Routine PickUpCollision::magnetRoutine() {
    co_await eng::seconds(kMagnetSeconds);
    co1 = {};
    // The flag is the whole effect held here; the pull on the coins is not done in this class.
    isMagnet = false;
}
