/*
 * Runs a coin through pull, collection and return. The physics step moves it while PickUpCollision
 * reports a magnet, a touch by the player counts it and sets hidden_, and comeBack clears that
 * flag so it can count again.
 */
#include "vehicle/CoinPickUp.h"

#include "highway/Lanex_Manager.h"
#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/core/Time.h"
#include "platform/device/Device.h"
#include "platform/highway/HighwayPlayer.h"
#include "platform/physics/Collider.h"
#include "state/Prefs.h"
#include "vehicle/PickUpCollision.h"

void CoinPickUp::reflect(eng::Fields<CoinPickUp>& f) {
    f.field("CoinParticles", &CoinPickUp::CoinParticles)
        .field("obj", &CoinPickUp::obj)
        .field("source", &CoinPickUp::source)
        .field("player", &CoinPickUp::player)
        .field("OriginalPos", &CoinPickUp::OriginalPos);
}
ENG_REGISTER_COMPONENT(CoinPickUp)

void CoinPickUp::start() {
    player = eng::scene().findWithTag("Player");
    source = gameObject().getComponent<eng::AudioSource>();
}

void CoinPickUp::fixedUpdate() {
    const PickUpCollision* pickups = PickUpCollision::instance.get();
    eng::Transform& t = transform();
    if (!pickups || !pickups->isMagnet) {
        // Once the magnet ends, a coin pulled away from its place snaps back; one already there is
        // not written again.
        if (t.localPosition() != OriginalPos) t.setLocalPosition(OriginalPos);
        return;
    }
    // A coin made before the car came out finds it on the first pull.
    if (!player) player = eng::scene().findWithTag("Player");
    if (!player) return;
    const eng::Vec3 to = player->transform().position();
    const eng::Vec3 at = t.position();
    const float d = glm::length(to - at);
    if (d >= kMagnetReach) return;
    const float step = kMagnetSpeed * eng::Time::deltaTime();
    // Within one step the coin lands exactly on the car, which also avoids dividing by a zero
    // distance. Otherwise it covers step / d of the gap: at 0.02 s a step is 1.1 m, a tenth of an
    // 11 m gap.
    t.setPosition(d <= step ? to : at + (to - at) * (step / d));
}

void CoinPickUp::onTriggerEnter(eng::Collider& other) {
    if (!other.gameObject().compareTag("Player") || hidden_) return;
    // A car touches with several colliders in one step; the coin counts once until it is back.
    hidden_ = true;
    ++Lanex_Manager::coins;
    if (eng::HighwayPlayer* p = eng::HighwayPlayer::instance.get()) p->PickUp();
    if (state::Prefs::get(state::keys::soundOnOff) == 1 && source) source->play();
    if (obj) obj->setActive(false);
    const eng::HighwayPlayer* p = eng::HighwayPlayer::instance.get();
    const bool nitro = p && p->CanDestroy;
    if (eng::Device::graphicsMemoryMB() > kBurstMemoryMB && !nitro && CoinParticles) {
        // The burst object stays active after a collection, so it is switched off first to make
        // the next activation a real change.
        CoinParticles->setActive(false);
        CoinParticles->setActive(true);
    }
    startRoutine(comeBack());
}

eng::Routine CoinPickUp::comeBack() {
    co_await eng::seconds(kHiddenSeconds);
    if (obj) obj->setActive(true);
    // The magnet goes on pulling a hidden coin, so its place is reset before it can count again.
    transform().setLocalPosition(OriginalPos);
    hidden_ = false;
}
