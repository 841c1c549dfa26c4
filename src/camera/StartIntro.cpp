/*
 * Supplies the steps from which the start intros build their timelines: finding the camera and
 * car, saving and restoring the car's pose, showing a display car, and passing sound, fade and
 * button requests to the live managers. The managers are looked up at the time of use, and a step
 * whose manager is absent is skipped. takeCamera must come before raceCameraOn, and getPlayer
 * before the steps that move or aim at the car, since those work on the stored references.
 */
#include "camera/StartIntro.h"

#include "audio/SoundManager.h"
#include "camera/CameraHandler.h"
#include "camera/fadeInOut.h"
#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/core/Transform.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/MeshRenderer.h"
#include "platform/vehicle/VehicleMobileControls.h"
#include "race/GameManager.h"
#include "race/carProperties.h"
#include "race/playCountDown.h"
#include "state/Prefs.h"
#include "vehicle/carStunts.h"

namespace {
constexpr const char* kBodyPart = "BodyRenderer"; // the painted part of a car model
}

GameManager* StartIntro::gm() { return GameManager::instance.get(); }
audio::SoundManager* StartIntro::sound() { return audio::SoundManager::instance.get(); }

void StartIntro::takeCamera() {
    if (GameManager* g = gm()) torvanCamera = g->torvan_Camera;
}

void StartIntro::getPlayer() {
    eng::GameObject* tagged = eng::scene().findWithTag("Player");
    // With no tagged object, a car found earlier is kept.
    if (!tagged) return;
    // The car models stand under a group object, so the car is the controller on the tagged
    // object or the nearest one above it (the top of the hierarchy is the group).
    auto* car = tagged->getComponent<eng::VehicleController>();
    if (!car) car = tagged->getComponentInParent<eng::VehicleController>();
    myCarController = car;
}

void StartIntro::activePlayerCar() {
    if (GameManager* g = gm()) g->ActivePlayerCar();
}

void StartIntro::raceCameraOn() { setActive(torvanCamera, true); }

void StartIntro::controls(bool on) {
    if (GameManager* g = gm()) setActive(g->controlsPanel, on);
}

void StartIntro::skipButton(bool on) {
    if (GameManager* g = gm()) setActive(g->skipButton, on);
}

// May be called again: the controls and button are set to the same state, and startCountDown
// ignores the repeat.
void StartIntro::handOver() {
    controls(true);
    skipButton(false);
    startCountDown();
}

void StartIntro::startCountDown() {
    if (countdownStarted_) return;
    // Set before the lookup, so later calls are ignored even when no playCountDown was live this
    // time.
    countdownStarted_ = true;
    if (playCountDown* c = playCountDown::instance.get()) c->startCountDown();
}

bool StartIntro::countdownStarted() {
    // Asking also hides the skip button when the countdown is already running, so a skip handler
    // can simply return on true.
    if (countdownStarted_) skipButton(false);
    return countdownStarted_;
}

void StartIntro::stopAnimObj() {
    if (CameraHandler* h = CameraHandler::instance.get()) h->stopAnimObj();
}

void StartIntro::introSound(int clip, bool on) {
    if (audio::SoundManager* s = sound()) s->startAnimSound(clip, on);
}

void StartIntro::listener(bool on) {
    if (audio::SoundManager* s = sound()) s->audioListenerState(on);
}

void StartIntro::fadeIn() {
    if (fadeInOut* f = fadeInOut::instance.get()) f->FadeIn();
}
void StartIntro::fadeOut() {
    if (fadeInOut* f = fadeInOut::instance.get()) f->FadeOut();
}
void StartIntro::fadeInDirect() {
    if (fadeInOut* f = fadeInOut::instance.get()) f->FadeInDirect();
}
void StartIntro::fadeOutDirect() {
    if (fadeInOut* f = fadeInOut::instance.get()) f->FadeOutDirect();
}

void StartIntro::touchInput(bool on) {
    if (eng::VehicleMobileControls* c = eng::VehicleMobileControls::find()) c->setTouchInput(on);
}

void StartIntro::wings(bool open) {
    if (carStunts* s = carStunts::instance.get()) s->openCloseWings(open);
}

void StartIntro::okSureBtn() {
    if (GameManager* g = gm()) g->okSureBtn();
}

// Must run after getPlayer and before the intro moves the car; without it restoreCar would use the
// default pose at the world origin.
void StartIntro::rememberCar() {
    if (!myCarController) return;
    originalPosition = myCarController->transform().position();
    originalRotation = myCarController->transform().rotation();
}

void StartIntro::setKinematic(bool kinematic) {
    if (eng::Rigidbody* body = myCarController ? myCarController->rigid() : nullptr) body->setIsKinematic(kinematic);
}

void StartIntro::restoreCar() {
    if (!myCarController) return;
    eng::Rigidbody* body = myCarController->rigid();
    // Kinematic during the move, so physics does not push the car while it jumps. Transform and
    // body both get the pose to keep them in agreement, and the speeds are cleared so the car does
    // not carry on with motion from the intro. The body ends non-kinematic, whatever it was
    // before.
    if (body) body->setIsKinematic(true);
    myCarController->transform().setPositionAndRotation(originalPosition, originalRotation);
    if (body) {
        body->setPosition(originalPosition);
        body->setRotation(originalRotation);
        body->setVelocity(eng::Vec3(0.0f));
        body->setAngularVelocity(eng::Vec3(0.0f));
        body->setIsKinematic(false);
    }
}

void StartIntro::showDisplayCar(const std::vector<eng::Ref<eng::GameObject>>& cars) {
    const int car = state::Prefs::get(state::keys::CurrentCar);
    // Hiding comes first, so an index outside the list or an empty slot leaves no display car
    // showing.
    for (const auto& c : cars) setActive(c, false);
    if (car < 0 || car >= static_cast<int>(cars.size()) || !cars[static_cast<std::size_t>(car)]) return;
    eng::GameObject& shown = *cars[static_cast<std::size_t>(car)];
    shown.setActive(true);
    // Cars that share a model differ by their paint: the display car takes the one the race
    // gives this car (the model's own where the car keeps it).
    const GameManager::CarEntry* entry = GameManager::carEntry(car);
    carProperties* props = carProperties::instance.get();
    // A negative bodyMaterial means the model keeps its own paint; testing it here also keeps the
    // cast below from turning -1 into a huge index.
    if (!entry || entry->bodyMaterial < 0 || !props) return;
    const auto k = static_cast<std::size_t>(entry->bodyMaterial);
    eng::Material* paint = k < props->carMaterials.size() ? props->carMaterials[k].get() : nullptr;
    if (!paint) return;
    for (eng::MeshRenderer* r : shown.getComponentsInChildren<eng::MeshRenderer>(true))
        if (r->gameObject().name() == kBodyPart) r->setSharedMaterial(paint);
}

void StartIntro::setActive(const eng::Ref<eng::GameObject>& object, bool on) {
    if (object) object->setActive(on);
}

void StartIntro::aimAtCar(const eng::Ref<eng::GameObject>& camera) const {
    if (!camera || !myCarController) return;
    // Aims 0.8 above the car's origin, not at the origin itself.
    camera->transform().lookAt(myCarController->transform().position() + eng::Vec3(0.0f, 0.8f, 0.0f));
}
