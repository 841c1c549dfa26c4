/*
 * Lends the car's rotation, the clock and the view to a chain of routines when a contact is
 * accepted. The chain starts in changeCamPos, which starts itself again for each station with
 * posCounter as the shared index, and ends in changeCam, which gives everything back.
 */
#include "vehicle/CinematicStunt.h"

#include "platform/core/Time.h"
#include "platform/core/Transform.h"
#include "platform/physics/Rigidbody.h"
#include "vehicle/ZoneCar.h"

void CinematicStunt::reflect(eng::Fields<CinematicStunt>& f) {
    f.field("cinematicCam", &CinematicStunt::cinematicCam)
        .field("activeCar", &CinematicStunt::activeCar)
        .field("playerCamera", &CinematicStunt::playerCamera)
        .field("camPos", &CinematicStunt::camPos)
        .field("camStay", &CinematicStunt::camStay)
        .field("lowTimeScale", &CinematicStunt::lowTimeScale)
        .field("myFixedDeltaTime", &CinematicStunt::myFixedDeltaTime)
        .field("posCounter", &CinematicStunt::posCounter);
}
ENG_REGISTER_COMPONENT(CinematicStunt)

namespace {
// Passing true freezes. The whole constraint set is replaced, so the release also clears freezes
// that other code, such as the wheelies in CarExtensions, put on the same body.
void freeRotation(eng::VehicleController* car, bool frozen) {
    if (eng::Rigidbody* body = car ? car->rigid() : nullptr)
        body->setConstraints(frozen ? eng::Rigidbody::FreezeRotation : eng::Rigidbody::None);
}
} // namespace

void CinematicStunt::start() {
    if (GameManager* gm = zonecar::gm()) playerCamera = gm->torvan_Camera;
}

void CinematicStunt::onTriggerEnter(eng::Collider& other) {
    if (!contact_.first(other)) return;
    if (!activeCar) {
        if (GameManager* gm = zonecar::gm()) activeCar = gm->activeCar;
    }
    freeRotation(activeCar.get(), true);
    eng::Time::setTimeScale(lowTimeScale);
    // At the default 0.004 s, five physics steps cover the game time of one normal 0.02 s step.
    eng::Time::setFixedDeltaTime(myFixedDeltaTime);
    zonecar::showControls(false);
    startRoutine(changeCamPos(0.0));
}

eng::Routine CinematicStunt::changeCamPos(double wait) {
    co_await eng::seconds(wait);
    if (posCounter == 0) {
        if (playerCamera) playerCamera->setActive(false);
        if (cinematicCam) cinematicCam->setActive(true);
    }
    if (posCounter < static_cast<int>(camPos.size())) {
        const auto k = static_cast<std::size_t>(posCounter);
        if (cinematicCam && camPos[k]) cinematicCam->transform().setPosition(camPos[k]->transform().position());
        // A station without its own camStay entry is held for 0 s: with three stations and two
        // holds, the third passes at once. An empty station leaves the camera where it was.
        const double hold = k < camStay.size() ? static_cast<double>(camStay[k]) : 0.0;
        startRoutine(changeCamPos(hold));
        ++posCounter;
    } else {
        startRoutine(changeCam(0.0));
    }
}

eng::Routine CinematicStunt::changeCam(double wait) {
    co_await eng::seconds(wait);
    if (playerCamera) playerCamera->setActive(true);
    if (cinematicCam) cinematicCam->setActive(false);
    freeRotation(activeCar.get(), false);
    // Fixed normal values are set here, whatever was in force on entry.
    eng::Time::setTimeScale(1.0f);
    eng::Time::setFixedDeltaTime(kNormalFixedDeltaTime);
    zonecar::showControls(true);
}
