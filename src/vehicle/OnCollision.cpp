/*
 * Runs a hit, flight and return cycle with isTrigger as its state. onTriggerEnter sets the flag
 * and the target, update() moves the car while it is set, and IsTriggerFalse, invoked by name
 * after the delay, clears it and puts the car back. During the flight the lane controller and body
 * collider are off. The return relies on pos from the hit and PosY from start().
 */
#include "vehicle/OnCollision.h"

#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/core/Time.h"
#include "platform/highway/HighwayDashboard.h"
#include "platform/highway/HighwayPlayer.h"

int OnCollision::destroy = 0;

void OnCollision::reflect(eng::Fields<OnCollision>& f) {
    f.field("rb", &OnCollision::rb)
        .field("contrl", &OnCollision::contrl)
        .field("Explosion", &OnCollision::Explosion)
        .field("bodyCollider", &OnCollision::bodyCollider)
        .field("target", &OnCollision::target)
        .field("isTrigger", &OnCollision::isTrigger)
        .field("pos", &OnCollision::pos)
        .field("PosY", &OnCollision::PosY)
        .field("TxtAnim", &OnCollision::TxtAnim)
        .op("IsTriggerFalse", &OnCollision::IsTriggerFalse);
}
ENG_REGISTER_COMPONENT(OnCollision)

eng::GameObject* OnCollision::car() const {
    // The script may sit on a child object, so the object to move is found through the body, then
    // through the controller, and is this one only when both are unset.
    if (rb) return &rb->gameObject();
    if (contrl) return &contrl->gameObject();
    return &gameObject();
}

void OnCollision::start() {
    PosY = car()->transform().position().y;
    if (eng::HighwayDashboard* d = eng::HighwayDashboard::instance.get(); d && d->DestroyTxt)
        TxtAnim = d->DestroyTxt->getComponent<eng::Animator>();
    bodyCollider = gameObject().getComponent<eng::BoxCollider>();
}

void OnCollision::onTriggerEnter(eng::Collider& other) {
    if (!other.gameObject().compareTag("Player")) return;
    const eng::HighwayPlayer* player = eng::HighwayPlayer::instance.get();
    // The isTrigger test keeps a second contact in flight from counting again and from overwriting
    // pos with a place in the air.
    if (!player || !player->CanDestroy || isTrigger) return;
    if (rb) rb->setMass(kSmashMass);
    pos = car()->transform().position();
    if (contrl) contrl->setEnabled(false);
    // With no marker the target is relative to the hit: a car struck at (2, 0, 100) flies towards
    // (2, 20, 140).
    if (eng::GameObject* marker = eng::scene().findWithTag("pos")) target = marker->transform().position();
    else target = pos + eng::Vec3(0.0f, 20.0f, 40.0f);
    if (Explosion) Explosion->setActive(true);
    isTrigger = true;
    if (bodyCollider) bodyCollider->setEnabled(false);
    ++destroy;
    if (TxtAnim) TxtAnim->play("TextAnim");
    invoke("IsTriggerFalse", kFlySeconds);
}

void OnCollision::update() {
    if (!isTrigger) return;
    eng::Transform& t = car()->transform();
    // Each frame covers a share of the distance left, so the car starts fast and slows down. At
    // 0.02 s a frame the share is 4 %, and the 25 frames of a flight cover about 64 % of the way.
    const eng::Vec3 p = glm::mix(t.position(), target, 2.0f * eng::Time::deltaTime());
    t.setPosition(p);
}

void OnCollision::IsTriggerFalse() {
    isTrigger = false;
    eng::Transform& t = car()->transform();
    // Counts from the place of the hit, not from where the flight ended: struck at z = 100, the
    // car returns at z = 75.
    t.setPosition(pos + eng::Vec3(0.0f, 0.0f, -kDropBack));
    if (contrl) contrl->setEnabled(true);
    if (bodyCollider) bodyCollider->setEnabled(true);
    if (contrl) contrl->OnReAligned();
    // The position is read back after OnReAligned, so a sideways or forward move made there is
    // kept and only the height is forced to PosY.
    const eng::Vec3 now = t.position();
    t.setPosition(eng::Vec3(now.x, PosY, now.z));
    // The body gets the same position as the transform, so physics does not go on from the old
    // one.
    if (rb) rb->setPosition(t.position());
    if (Explosion) Explosion->setActive(false);
}
