/*
 * Watches the player's car from frame to frame and treats a step longer than kJump as a put-back,
 * which sets the clock sinceRespawn to 0. While that clock is not negative, update() works out
 * both opacities from it and then advances it. Once the longer effect has run out, the clock goes
 * back to -1 and update() leaves the two groups alone.
 */
#include "race/RespawnNotice.h"

#include <algorithm>

#include "camera/CameraHandler.h"
#include "platform/core/Time.h"
#include "race/PlayerCar.h"
#include "race/playCountDown.h"

void RespawnNotice::reflect(eng::Fields<RespawnNotice>& f) {
    f.field("veil", &RespawnNotice::veil)
        .field("notice", &RespawnNotice::notice)
        .field("veilSeconds", &RespawnNotice::veilSeconds)
        .field("noticeSeconds", &RespawnNotice::noticeSeconds);
}
ENG_REGISTER_COMPONENT(RespawnNotice)

float RespawnNotice::noticeAlpha(float t, float length) {
    // Rejecting a length of 0 or less here also keeps the divisions below from dividing by zero.
    // With length 1.6 the notice rises until 0.24 s, holds until 0.88 s and then falls: t = 0.12
    // gives 0.5, and so does t = 1.24.
    if (t < 0.0f || length <= 0.0f || t >= length) return 0.0f;
    const float in = 0.15f * length, out = 0.45f * length;
    if (t < in) return t / in;
    if (t > length - out) return (length - t) / out;
    return 1.0f;
}

void RespawnNotice::start() {
    if (auto* v = veil.get()) v->setAlpha(0.0f);
    if (auto* n = notice.get()) n->setAlpha(0.0f);
}

bool RespawnNotice::startingOff() {
    // The start intros carry the car about (into a plane's hold, onto a carrier) and put it back
    // on the line as the countdown starts: none of that is a put-back.
    const CameraHandler* intros = CameraHandler::instance.get();
    if (intros && intros->tempAnimObj && intros->tempAnimObj->activeInHierarchy()) return true;
    const playCountDown* count = playCountDown::instance.get();
    return count && count->counter > 0 && count->counter < playCountDown::kSteps;
}

void RespawnNotice::update() {
    if (const eng::VehicleController* car = racePlayerCar(); car && car->isActiveAndEnabled()) {
        const eng::Vec3 at = car->transform().position();
        // The position is stored below even when a jump is ignored, so the first frame after an
        // intro is compared with the place the intro left the car.
        if (seen_ && !startingOff() && glm::distance(at, last_) > kJump) sinceRespawn = 0.0f;
        last_ = at;
        seen_ = true;
    } else {
        // Forgetting the position keeps a car that appears or is switched on again elsewhere from
        // counting as a jump.
        seen_ = false;
    }
    if (sinceRespawn < 0.0f) return;
    if (auto* v = veil.get()) v->setAlpha(veilSeconds > 0.0f ? 1.0f - std::clamp(sinceRespawn / veilSeconds, 0.0f, 1.0f) : 0.0f);
    if (auto* n = notice.get()) n->setAlpha(noticeAlpha(sinceRespawn, noticeSeconds));
    // Advancing after the opacities are set lets the frame of the jump itself show the veil at
    // full strength.
    sinceRespawn += eng::Time::deltaTime();
    if (sinceRespawn > std::max(veilSeconds, noticeSeconds) + 0.1f) {
        if (auto* v = veil.get()) v->setAlpha(0.0f);
        if (auto* n = notice.get()) n->setAlpha(0.0f);
        sinceRespawn = -1.0f;
    }
}
