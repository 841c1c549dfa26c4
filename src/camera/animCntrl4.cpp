#include "camera/animCntrl4.h"

#include <algorithm>
#include <cmath>

#include "platform/physics/Rigidbody.h"
#include "platform/vehicle/VehicleWheel.h"
#include "race/GameManager.h"

namespace {
// Tuned in the window so the spin reads as doughnuts: the car turns about once in 2.5 s while it
// goes round a circle a few metres wide on the start, its tyres sliding (so they smoke and mark the
// road) at the timeline's light throttle.
constexpr float kDoughnutTorque = 2.0f;    // times the car's own drive: the wheels keep spinning
constexpr float kDoughnutRearGrip = 0.45f; // times the rear wheels' own grip
constexpr float kDoughnutRearSide = 0.3f;  // times their sideways stiffness
constexpr float kDoughnutYawRate = 3.0f;   // rad/s the body is swung towards (the tyres hold it back a little)
constexpr float kDoughnutOrbitRate = 1.6f; // rad/s it goes round the centre: gentle enough to stay on its wheels
constexpr float kDoughnutRadius = 2.0f;    // m from the circle's centre to the car's middle
constexpr float kDoughnutPull = 2.0f;      // 1/s: how fast a drift off the circle is taken back
constexpr float kDoughnutBlend = 0.25f;    // share of the gap to the circling motion closed each physics step
} // namespace

eng::Ref<animCntrl4> animCntrl4::instance;

void animCntrl4::reflect(eng::Fields<animCntrl4>& f) {
    commonFields(f);
    f.instance(&animCntrl4::instance).field("viewCam", &animCntrl4::viewCam).field("canSkid", &animCntrl4::canSkid);
}
ENG_REGISTER_COMPONENT(animCntrl4)

void animCntrl4::start() {
    if (!instance) instance = this;
    takeCamera();
    activePlayerCar();
    if (GameManager* g = gm()) g->disableSkidParticles = false;
    getPlayer();
    startRoutine(timeline());
}

void animCntrl4::fixedUpdate() {
    if (!canSkid || !myCarController) return;
    myCarController->throttleInput = 0.3f;
    myCarController->steerInput = -1.0f;
    // The loose rear alone only widens the turn: the body is swung round a point beside the
    // start, so the car spins doughnuts there instead of running into the rail.
    eng::Rigidbody* body = myCarController->rigid();
    if (!body || body->isKinematic() || !myCarController->anyWheelGrounded()) return;
    const float yaw = kDoughnutYawRate * (myCarController->steerInput < 0.0f ? -1.0f : 1.0f); // left: anticlockwise
    eng::Vec3 w = body->angularVelocity();
    w.y += (yaw - w.y) * kDoughnutBlend;
    body->setAngularVelocity(w);
    const eng::Vec3 p = body->position();
    eng::Vec3 rel(p.x - centre_.x, 0.0f, p.z - centre_.z);
    const float r = std::max(glm::length(rel), 0.01f);
    // Round the centre, pulled back onto the circle.
    const float orbit = yaw < 0.0f ? -kDoughnutOrbitRate : kDoughnutOrbitRate;
    eng::Vec3 want(orbit * rel.z, 0.0f, -orbit * rel.x);
    want += rel * (kDoughnutPull * (kDoughnutRadius - r) / r);
    eng::Vec3 v = body->velocity();
    v.x += (want.x - v.x) * kDoughnutBlend;
    v.z += (want.z - v.z) * kDoughnutBlend;
    body->setVelocity(v);
}

void animCntrl4::skid(bool on) {
    canSkid = on;
    touchInput(!on);
    // Script inputs while skidding: the player's keys must not overwrite them.
    if (myCarController) {
        myCarController->setExternalController(on);
        if (!on) myCarController->throttleInput = myCarController->steerInput = 0.0f;
    }
    looseRear(on);
}

void animCntrl4::looseRear(bool on) {
    if (!myCarController || on == loose_) return;
    loose_ = on;
    eng::VehicleController& c = *myCarController;
    eng::VehicleWheel* rear[] = {c.rearLeftWheel.get(), c.rearRightWheel.get()};
    if (on) {
        // The circle's centre: beside the car on the side it steers to (left lock: its left).
        const eng::Vec3 right = c.transform().right();
        const eng::Vec3 side = glm::normalize(eng::Vec3(right.x, 0.0f, right.z) + eng::Vec3(1e-6f, 0.0f, 0.0f));
        centre_ = c.transform().position() - side * kDoughnutRadius;
        held_.steeringHelper = c.steeringHelper;
        held_.engineTorque = c.engineTorque;
        c.steeringHelper = false;
        c.engineTorque *= kDoughnutTorque;
        for (int i = 0; i < 2; ++i) {
            if (!rear[i]) continue;
            held_.rearGrip[i] = rear[i]->grip;
            held_.rearSideways[i] = rear[i]->sidewaysStiffness;
            rear[i]->grip *= kDoughnutRearGrip;
            rear[i]->sidewaysStiffness *= kDoughnutRearSide;
        }
    } else {
        c.steeringHelper = held_.steeringHelper;
        c.engineTorque = held_.engineTorque;
        for (int i = 0; i < 2; ++i) {
            if (!rear[i]) continue;
            rear[i]->grip = held_.rearGrip[i];
            rear[i]->sidewaysStiffness = held_.rearSideways[i];
        }
    }
}

eng::Routine animCntrl4::timeline() {
    co_await eng::seconds(0.0);
    skid(true);
    co_await eng::seconds(1.0);
    introSound(3, true);
    co_await eng::seconds(7.0);
    skid(false);
    fadeOut();
    startRoutine(ending(0.5));
}

eng::Routine animCntrl4::ending(double wait) {
    co_await eng::seconds(wait);
    if (GameManager* g = gm()) g->repositionPlayer();
    setActive(viewCam, false);
    handOver();
    if (GameManager* g = gm()) g->disableSkidParticles = true;
    introSound(3, false);
}

void animCntrl4::skipStartAnim() {
    if (countdownStarted()) return;
    stopAllRoutines();
    skid(false);
    fadeOut();
    startRoutine(ending(0.5));
}

void animCntrl4::stopAnimCamFtn() {
    raceCameraOn();
    okSureBtn();
    stopAnimObj();
    listener(false);
}
