#include "vehicle/CarExtensions.h"

#include <algorithm>
#include <cmath>

#include "audio/SoundManager.h"
#include "camera/CameraShake.h"
#include "camera/RaceCamera.h"
#include "platform/anim/ParticleSystem.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/GameObject.h"
#include "platform/core/Time.h"
#include "platform/core/Transform.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "platform/ui/Image.h"
#include "platform/vehicle/VehicleController.h"
#include "platform/vehicle/VehicleMobileControls.h"
#include "platform/vehicle/VehicleSettings.h"
#include "platform/vehicle/VehicleWheel.h"
#include "race/GameManager.h"
#include "state/Keys.h"
#include "state/Prefs.h"

bool CarExtensions::outOfEnvrmt = false;
std::function<bool()> CarExtensions::highwayBoostLinesShown;

void CarExtensions::reflect(eng::Fields<CarExtensions>& f) {
    f.field("targetedRotation", &CarExtensions::targetedRotation)
        .field("setCarOrientation", &CarExtensions::setCarOrientation)
        .field("isRotationSetteled", &CarExtensions::isRotationSetteled)
        .field("onceRotationSet", &CarExtensions::onceRotationSet)
        .field("backWheelie", &CarExtensions::backWheelie)
        .field("backShifting", &CarExtensions::backShifting)
        .field("canBackWheelie", &CarExtensions::canBackWheelie)
        .field("deltaRotation1", &CarExtensions::deltaRotation1)
        .field("deltaRotation2", &CarExtensions::deltaRotation2)
        .field("sideWheelie", &CarExtensions::sideWheelie)
        .field("canSideWheelie", &CarExtensions::canSideWheelie)
        .field("shakeOnLanding", &CarExtensions::shakeOnLanding)
        .field("CanDestroy", &CarExtensions::CanDestroy)
        .field("SlowMo", &CarExtensions::SlowMo)
        .field("SteerSpeed", &CarExtensions::SteerSpeed)
        .field("checkEngSound", &CarExtensions::checkEngSound)
        .field("timeSinceBoost", &CarExtensions::timeSinceBoost);
}
ENG_REGISTER_COMPONENT(CarExtensions)

namespace {

using audio::SoundManager;
using eng::Rigidbody;
using state::Prefs;
namespace keys = state::keys;

// clamp(v, 0, hi) that stays defined when the scene sets a negative limit.
float clampUpTo(float v, float hi) { return std::max(0.0f, std::min(v, hi)); }

// Normalised linear interpolation, along the shorter way round.
eng::Quat nlerp(const eng::Quat& a, eng::Quat b, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    if (glm::dot(a, b) < 0.0f) b = -b;
    const eng::Quat q(a.w + (b.w - a.w) * t, a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
    const float len = glm::length(q);
    return len > 1e-6f ? q / len : b;
}

GameManager* raceController() { return GameManager::instance.get(); }

} // namespace

bool CarExtensions::actsOn(const eng::VehicleController& vehicle) { return raceController() && isPlayerCar(vehicle); }

bool CarExtensions::isPlayerCar(const eng::VehicleController& vehicle) {
    eng::GameObject& g = vehicle.gameObject();
    return g.compareTag("Player") || g.root().compareTag("Player");
}

// ---- life cycle ---------------------------------------------------------------------------------

void CarExtensions::awake() { vehicle_ = gameObject().getComponent<eng::VehicleController>(); }

void CarExtensions::attach() {
    if (!vehicle_) vehicle_ = gameObject().getComponent<eng::VehicleController>();
    if (vehicle_) vehicle_->addStepExtension(this);
}

void CarExtensions::onEnable() { attach(); }

// A controller added after this component is picked up here.
void CarExtensions::start() { attach(); }

void CarExtensions::onDisable() {
    giveGripBack();
    if (eng::VehicleController* v = vehicle_.get()) {
        v->removeStepExtension(this);
        if (tookEngineSounds_) v->autoEngineSounds = true;
    }
    tookEngineSounds_ = false;
    // A pending release is dropped (a deactivated object loses its routines anyway): the assist
    // starts its timer again once the car is back.
    if (releaseId_) stopRoutine(releaseId_);
    releaseId_ = {};
    if (setCarOrientation) onceRotationSet = false;
}

// ---- the steps ----------------------------------------------------------------------------------

void CarExtensions::afterPlayerInput(eng::VehicleController& v) {
    if (!actsOn(v)) return;
    // Only what the on-screen controls passed: keyboard or held inputs without them stay as set.
    const eng::VehicleMobileControls* controls = eng::VehicleMobileControls::instance.get();
    if (!controls || !controls->touchInput) return;
    if (eng::VehicleSettings::instance().controllerType != eng::VehicleSettings::ControllerType::Mobile) return;
    // The on-screen nitro button alone drives the car: nitro holds full throttle.
    if (v.boostInput > 1.0f) v.throttleInput = 1.0f;
    if (v.highway && highwayBoostLinesShown && highwayBoostLinesShown()) v.throttleInput = 1.0f;
}

void CarExtensions::beforeStep(eng::VehicleController& v) {
    // The engine sounds of the player's car run in afterStep, behind the sound switch.
    if (actsOn(v)) {
        if (v.autoEngineSounds) {
            v.autoEngineSounds = false;
            tookEngineSounds_ = true;
        }
    } else if (tookEngineSounds_) {
        v.autoEngineSounds = true;
        tookEngineSounds_ = false;
    }
}

void CarExtensions::wheelStep(eng::VehicleController& v, eng::VehicleWheel& wheel) {
    GameManager* gm = raceController();
    if (!gm) return;
    if (gm->disableSkidMarks) wheel.cancelSkidMark();
    if (!isPlayerCar(v) || eng::VehicleSettings::instance().dontUseAnyParticleEffects) return;
    if (eng::ParticleSystem* p = wheel.skidParticles.get()) {
        p->emissionEnabled = !gm->disableSkidParticles;
        if (p->emissionEnabled) p->emissionRate = v.speed / 10.0f;
    }
}

void CarExtensions::afterStep(eng::VehicleController& v) {
    if (!actsOn(v)) return;
    const bool soundOn = Prefs::get(keys::soundOnOff) == 1;
    if (!v.highway) rotationDamping(v);
    soundSwitch(v, soundOn);
    nitroStep(v, soundOn);
    offTheBarrier(v);
    orientationStep(v);
    landingShake(v);
    overspeedGuard(v);
    backWheelieStep(v);
    sideWheelieStep(v);
}

void CarExtensions::rotationDamping(eng::VehicleController& v) {
    // Heavy damping in the air keeps jumps from spinning the car; almost none on the ground.
    if (Rigidbody* rb = v.rigid()) rb->setAngularDrag(v.allWheelsGrounded() ? kGroundAngularDrag : kAirAngularDrag);
}

void CarExtensions::soundSwitch(eng::VehicleController& v, bool soundOn) {
    const Rigidbody* rb = v.rigid();
    if (soundOn && rb && !rb->isKinematic()) {
        v.updateEngineSounds();
        checkEngSound = false;
        return;
    }
    if (checkEngSound) return;
    checkEngSound = true;
    if (v.anyEngineSoundPlaying()) v.stopEngineSounds();
}

void CarExtensions::nitroStep(eng::VehicleController& v, bool soundOn) {
    // Automatic nitro zones drive the boost themselves, and without the race camera there is no
    // race to boost in: then the nitro sound stays off, even though the package's sound step
    // (run just before) starts it for any boost.
    const RaceCamera* cam = RaceCamera::instance.get();
    const bool permitted = v.highway || (cam && !cam->isAutoNitro);
    if (!v.useNitro || !permitted) {
        if (soundOn && v.nitroSound && v.nitroSound->isPlaying()) v.nitroSound->stop();
        return;
    }
    const int mode = Prefs::get(keys::ModeIs);
    const bool capped = mode >= 1 && mode <= 5;
    const float dt = eng::Time::deltaTime();
    if (!v.nitroEngaged()) {
        if (v.nitro < 100.0f && timeSinceBoost > kRefillDelay) {
            v.nitro = std::min(100.0f, v.nitro + kRefillPerStep);
            if (capped) v.maxSpeed = kNormalCapKmh;
        }
        timeSinceBoost += dt;
        if (soundOn && v.nitroSound && v.nitroSound->isPlaying()) v.nitroSound->stop();
    } else {
        timeSinceBoost = 0.0f;
        if (capped) v.maxSpeed = kNitroCapKmh;
        if (soundOn) {
            eng::AudioSource* s = v.nitroSoundSource();
            if (s && s->clip && !s->isPlaying()) s->play();
        }
    }
    if (GameManager* gm = raceController())
        if (eng::Image* gauge = gm->nitroFiller.get()) gauge->setFillAmount(std::clamp(v.nitro / 100.0f, 0.0f, 1.0f));
}

bool CarExtensions::standsOnBarrier(const eng::VehicleWheel& wheel, const eng::Vec3& up) {
    // Asked afresh at the contact: the wheel's own hit names a collider only for the step it was
    // found in.
    const eng::Vec3 above = wheel.groundHit().point + up * 0.2f;
    return eng::Physics::raycastMeetsTag(above, -up, 0.4f, kBarrierTag);
}

void CarExtensions::offTheBarrier(eng::VehicleController& v) {
    // The barrier is no road. Its tyres find no grip on it, and a car on the barrier or on its
    // side against it (tyres on a ground far off the car's floor) is righted by the orientation
    // assist, as a stunt zone's request would, so that it slides off or falls instead of riding
    // along held by its grip and the downforce. A side wheelie leans on purpose.
    const eng::Vec3 up = v.transform().up();
    const float sideContact = std::cos(glm::radians(kSideContactDegrees));
    const GameManager* gm = raceController();
    const bool leaning = v.highway || (gm && gm->allowSideWheelie);
    bool off = false;
    const auto wheels = v.allWheels();
    for (std::size_t i = 0; i < wheels.size(); ++i) {
        eng::VehicleWheel* w = wheels[i];
        if (!w) continue;
        const bool noRoad = !leaning && w->isGrounded() &&
                            (glm::dot(w->groundHit().normal, up) < sideContact || standsOnBarrier(*w, up));
        if (noRoad && !gripTaken_[i]) {
            savedGrip_[i] = w->grip;
            w->grip = 0.0f;
            gripTaken_[i] = true;
        } else if (!noRoad && gripTaken_[i]) {
            w->grip = savedGrip_[i];
            gripTaken_[i] = false;
        }
        off = off || noRoad;
    }
    // Nor does the downforce press the car onto it.
    if (off && !downforceTaken_) {
        savedDownforce_ = v.downforce;
        v.downforce = 0.0f;
        downforceTaken_ = true;
    } else if (!off && downforceTaken_) {
        v.downforce = savedDownforce_;
        downforceTaken_ = false;
    }
    if (!off || setCarOrientation) return;
    // Upright on the car's heading, keeping its climb.
    const eng::Vec3 f = v.transform().forward();
    const float yaw = glm::degrees(std::atan2(f.x, f.z));
    const float pitch = -glm::degrees(std::asin(std::clamp(f.y, -1.0f, 1.0f)));
    targetedRotation = eng::Vec3(pitch, yaw, 0.0f);
    setCarOrientation = true;
}

void CarExtensions::giveGripBack() {
    eng::VehicleController* v = vehicle_.get();
    if (!v) return;
    const auto wheels = v->allWheels();
    for (std::size_t i = 0; i < wheels.size(); ++i) {
        if (gripTaken_[i] && wheels[i]) wheels[i]->grip = savedGrip_[i];
        gripTaken_[i] = false;
    }
    if (downforceTaken_) v->downforce = savedDownforce_;
    downforceTaken_ = false;
}

void CarExtensions::orientationStep(eng::VehicleController& v) {
    if (setCarOrientation) {
        orientationAssist(v);
    } else if (isRotationSetteled) {
        isRotationSetteled = false;
        onceRotationSet = false;
    }
}

void CarExtensions::orientationAssist(eng::VehicleController& v) {
    Rigidbody* rb = v.rigid();
    if (!rb || rb->isKinematic() || !eng::VehicleSettings::instance().autoReset) return;
    if (!isRotationSetteled) {
        rb->setConstraints(rb->constraints() | Rigidbody::FreezeRotation);
        const eng::Quat target = eng::quatFromEuler(targetedRotation);
        rb->setRotation(nlerp(v.transform().rotation(), target, kOrientationRate * eng::Time::deltaTime()));
    }
    if (!onceRotationSet) {
        onceRotationSet = true;
        releaseId_ = startRoutine(releaseOrientation());
    }
}

eng::Routine CarExtensions::releaseOrientation() {
    co_await eng::seconds(kOrientationRelease);
    if (eng::VehicleController* v = vehicle_.get())
        if (Rigidbody* rb = v->rigid()) rb->setConstraints(Rigidbody::None);
    setCarOrientation = false;
    isRotationSetteled = true;
    releaseId_ = {};
}

void CarExtensions::landingShake(eng::VehicleController& v) {
    GameManager* gm = raceController();
    if (!gm) return;
    if (!gm->allowLandingJerk) {
        // A take-off counts only while shakes are allowed: one left over from a withdrawn
        // permission would shake the camera the moment the next permission comes, on the ground.
        shakeOnLanding = false;
        return;
    }
    const eng::VehicleWheel* wheel = v.rearLeftWheel.get();
    if (!wheel) return;
    if (!wheel->isGrounded()) {
        shakeOnLanding = true;
    } else if (shakeOnLanding) {
        if (CameraShake* shake = CameraShake::instance.get()) shake->shakecamera();
        shakeOnLanding = false;
        if (SoundManager* sound = SoundManager::instance.get()) sound->playCarHitGround();
    }
}

void CarExtensions::overspeedGuard(eng::VehicleController& v) {
    if (outOfEnvrmt || !(v.speed > kOverspeedKmh) || !isPlayerCar(v)) return;
    Rigidbody* rb = v.rigid();
    if (!rb) return;
    outOfEnvrmt = true;
    rb->setIsKinematic(true); // stops the body
    v.speed = 0.0f;
}

void CarExtensions::setRollOrPitch(eng::VehicleController& v, int axis, float degrees) {
    eng::Transform& t = v.transform();
    eng::Vec3 e = t.localEulerAngles();
    e[axis] = degrees;
    t.setLocalEulerAngles(e);
}

void CarExtensions::backWheelieStep(eng::VehicleController& v) {
    GameManager* gm = raceController();
    if (!gm || !gm->allowBackWheelie) return;
    if (v.direction == 1 && v.throttleInput > kBackWheelieThrottle) canBackWheelie = true;
    if (!canBackWheelie) return;
    Rigidbody* rb = v.rigid();
    if (backShifting) {
        if (rb) rb->setConstraints(rb->constraints() | Rigidbody::FreezeRotationX);
        backWheelie = clampUpTo(backWheelie, gm->maxBackWheelie) + kBackWheelieRate * eng::Time::deltaTime();
        setRollOrPitch(v, 0, -backWheelie);
        deltaRotation1 = eng::quatFromEuler(eng::Vec3(-backWheelie, 0.0f, 0.0f));
        // Only one rising wheelie per car: backShifting is never set again.
        if (backWheelie >= gm->maxBackWheelie) backShifting = false;
    } else {
        if (rb) rb->setConstraints(Rigidbody::None);
        backWheelie = 0.0f;
        deltaRotation1 = eng::Quat(1.0f, 0.0f, 0.0f, 0.0f);
        canBackWheelie = false;
        gm->allowBackWheelie = false;
    }
}

void CarExtensions::sideWheelieStep(eng::VehicleController& v) {
    GameManager* gm = raceController();
    if (!gm) return;
    Rigidbody* rb = v.rigid();
    if (gm->allowSideWheelie && v.speed > kSideWheelieSpeed) {
        // Past the limit the frozen roll holds the car on two wheels.
        if (sideWheelie < gm->maxSideWheelie) {
            canSideWheelie = true;
            if (rb) rb->setConstraints(rb->constraints() | Rigidbody::FreezeRotationZ);
            sideWheelie = clampUpTo(sideWheelie, gm->maxSideWheelie) + v.speed * eng::Time::deltaTime();
            setRollOrPitch(v, 2, sideWheelie);
            deltaRotation2 = eng::quatFromEuler(eng::Vec3(0.0f, 0.0f, sideWheelie));
        }
    } else if (canSideWheelie) {
        if (!v.highway && rb) rb->setConstraints(rb->constraints() & ~Rigidbody::FreezeRotation);
        sideWheelie = 0.0f;
        deltaRotation2 = eng::Quat(1.0f, 0.0f, 0.0f, 0.0f);
        canSideWheelie = false;
    }
}
