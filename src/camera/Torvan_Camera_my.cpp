/*
 * Drives a follow camera in two passes per frame: update() smooths the car's speed, sideways
 * velocity and the field of view, then lateUpdate() runs the handler of the current mode, which
 * places the rig. A mode change just writes cameraMode; lateUpdate() notices that it differs from
 * lastCameraMode and calls ResetCamera(), which clears offsets and parents or frees the rig for
 * the new mode. The handlers rely on that reset, since the mounted views get their position from
 * the parent. Drag input and car collisions arrive between passes and leave values in shared
 * fields (orbitX, orbitY, collisionPos, collisionRot, index) that the next pass reads and fades.
 * Nothing is placed until playerCar and playerRigid are both set.
 */
#include "camera/Torvan_Camera_my.h"

#include "camera/CameraMath.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/core/Time.h"
#include "platform/core/Transform.h"
#include "platform/input/Input.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/vehicle/VehicleCameraConfig.h"

using eng::Quat;
using eng::Vec3;

eng::Ref<Torvan_Camera_my> Torvan_Camera_my::instanc;
Torvan_Camera_my::onKestroCameraSpawned Torvan_Camera_my::OnKestroCameraSpawned;

// ChangeCamera and OnDrag are overloaded, so their casts choose which overload is registered: the
// cycling ChangeCamera() and the two-float OnDrag. A renamed member keeps its registered name only
// if the string is left as it is.
void Torvan_Camera_my::reflect(eng::Fields<Torvan_Camera_my>& f) {
    f.instance(&Torvan_Camera_my::instanc)
        .field("isRendering", &Torvan_Camera_my::isRendering)
        .field("playerCar", &Torvan_Camera_my::playerCar)
        .field("playerRigid", &Torvan_Camera_my::playerRigid)
        .field("thisCam", &Torvan_Camera_my::thisCam)
        .field("pivot", &Torvan_Camera_my::pivot)
        .field("cameraMode", &Torvan_Camera_my::cameraMode)
        .field("useTopCameraMode", &Torvan_Camera_my::useTopCameraMode)
        .field("useHoodCameraMode", &Torvan_Camera_my::useHoodCameraMode)
        .field("useOrbitInTPSCameraMode", &Torvan_Camera_my::useOrbitInTPSCameraMode)
        .field("useOrbitInHoodCameraMode", &Torvan_Camera_my::useOrbitInHoodCameraMode)
        .field("useWheelCameraMode", &Torvan_Camera_my::useWheelCameraMode)
        .field("useFixedCameraMode", &Torvan_Camera_my::useFixedCameraMode)
        .field("useCinematicCameraMode", &Torvan_Camera_my::useCinematicCameraMode)
        .field("useOrthoForTopCamera", &Torvan_Camera_my::useOrthoForTopCamera)
        .field("useOcclusion", &Torvan_Camera_my::useOcclusion)
        .field("occlusionLayerMask", &Torvan_Camera_my::occlusionLayerMask)
        .field("useAutoChangeCamera", &Torvan_Camera_my::useAutoChangeCamera)
        .field("maximumZDistanceOffset", &Torvan_Camera_my::maximumZDistanceOffset)
        .field("topCameraDistance", &Torvan_Camera_my::topCameraDistance)
        .field("TPSDistance", &Torvan_Camera_my::TPSDistance)
        .field("TPSHeight", &Torvan_Camera_my::TPSHeight)
        .field("TPSHeightDamping", &Torvan_Camera_my::TPSHeightDamping)
        .field("TPSRotationDamping", &Torvan_Camera_my::TPSRotationDamping)
        .field("TPSTiltMaximum", &Torvan_Camera_my::TPSTiltMaximum)
        .field("TPSTiltMultiplier", &Torvan_Camera_my::TPSTiltMultiplier)
        .field("TPSYawAngle", &Torvan_Camera_my::TPSYawAngle)
        .field("TPSPitchAngle", &Torvan_Camera_my::TPSPitchAngle)
        .field("targetFieldOfView", &Torvan_Camera_my::targetFieldOfView)
        .field("TPSMinimumFOV", &Torvan_Camera_my::TPSMinimumFOV)
        .field("TPSMaximumFOV", &Torvan_Camera_my::TPSMaximumFOV)
        .field("hoodCameraFOV", &Torvan_Camera_my::hoodCameraFOV)
        .field("wheelCameraFOV", &Torvan_Camera_my::wheelCameraFOV)
        .field("minimumOrtSize", &Torvan_Camera_my::minimumOrtSize)
        .field("maximumOrtSize", &Torvan_Camera_my::maximumOrtSize)
        .field("minOrbitY", &Torvan_Camera_my::minOrbitY)
        .field("maxOrbitY", &Torvan_Camera_my::maxOrbitY)
        .field("orbitXSpeed", &Torvan_Camera_my::orbitXSpeed)
        .field("orbitYSpeed", &Torvan_Camera_my::orbitYSpeed)
        .op("ChangeCamera", static_cast<void (Torvan_Camera_my::*)()>(&Torvan_Camera_my::ChangeCamera))
        .op("ToggleCamera", &Torvan_Camera_my::ToggleCamera)
        .op("OnDrag", static_cast<void (Torvan_Camera_my::*)(float, float)>(&Torvan_Camera_my::OnDrag))
        .op("ResetCamera", &Torvan_Camera_my::ResetCamera)
        .op("GetTarget", &Torvan_Camera_my::GetTarget)
        .op("RemoveTarget", &Torvan_Camera_my::RemoveTarget);
}
ENG_REGISTER_COMPONENT(Torvan_Camera_my)

using cameramath::angleAxis;
using cameramath::finite;
using cameramath::isZero;

namespace {
float lerpf(float a, float b, float t) { return cameramath::lerp(a, b, t); }
Vec3 lerpv(const Vec3& a, const Vec3& b, float t) { return cameramath::lerp(a, b, t); }
Quat lerpq(const Quat& a, const Quat& b, float t) { return cameramath::lerp(a, b, t); }
} // namespace

eng::VehicleSettings& Torvan_Camera_my::TorvanSettings() {
    if (!TorvanSettingsInstance) TorvanSettingsInstance = &eng::VehicleSettings::instance();
    return *TorvanSettingsInstance;
}

// ---- Life cycle ----------------------------------------------------------------------------------

void Torvan_Camera_my::awake() {
    if (!instanc) instanc = this;
    setUpRig();
}

void Torvan_Camera_my::setUpRig() {
    if (!thisCam) thisCam = gameObject().getComponentInChildren<eng::Camera>(true);
    // A rig built without its pivot: the camera's own parent plays that part.
    if (!pivot && thisCam) {
        eng::Transform* p = thisCam->transform().parent();
        // A camera directly under the rig gets no pivot. If the rig itself were taken as the
        // pivot, the kick and the resets, which write the pivot's local pose, would overwrite the
        // rig's own placement.
        if (p && p != &transform()) pivot = &p->gameObject();
    }
    TorvanSettings();
}

// The listener holds a Ref instead of a bare this pointer and tests it on each call, so a
// collision reported after the camera is gone does nothing. The stored id is what onDisable()
// needs to remove the listener; 0 stands for "no listener".
void Torvan_Camera_my::onEnable() {
    OnKestroCameraSpawned.raise(gameObject());
    const eng::Ref<Torvan_Camera_my> self(this);
    collisionListener_ = eng::VehicleController::addPlayerCollisionListener(
        [self](eng::VehicleController&, const eng::Collision& c) {
            if (Torvan_Camera_my* cam = self.get()) cam->Collision(c);
        });
    lastFollowerPosition = transform().position();
    lastTargetPosition = transform().position();
}

void Torvan_Camera_my::onDisable() {
    if (collisionListener_) eng::VehicleController::removePlayerCollisionListener(collisionListener_);
    collisionListener_ = 0;
}

void Torvan_Camera_my::update() { followStep(); }

// Runs before the late pass because TPS(), FPS(), ORBIT() and TOP() read the playerSpeed and
// playerVelocity computed here. The eased values close a share dt * 5 of the gap per frame, about
// 8% at 60 frames a second, so they glide towards their goal instead of jumping.
bool Torvan_Camera_my::followStep() {
    eng::GameObject* camObject = thisCam ? &thisCam->gameObject() : nullptr;
    // The rig keeps running while hidden so that ToggleCamera(true) can bring the view back.
    const bool ownsCamObject = camObject && camObject != &gameObject();
    if (!isRendering) {
        // Only a camera on its own object is switched off. If the camera sits on the rig's object,
        // deactivating it would also stop this component's updates, and nothing here would turn it
        // on again.
        if (ownsCamObject && camObject->activeSelf()) camObject->setActive(false);
        return false;
    }
    if (ownsCamObject && !camObject->activeSelf()) camObject->setActive(true);

    // Covers a playerCar that was assigned directly, without SetTarget(): GetTarget() then fills
    // in the rigid body and the mounts. The step still ends here, so smoothing starts on the next
    // frame. Without a car GetTarget() returns at once, and the attempt repeats each frame.
    if (!playerCar || !playerRigid) {
        GetTarget();
        return false;
    }
    const float dt = eng::Time::deltaTime();
    playerSpeed = lerpf(playerSpeed, playerCar->speed, dt * 5.0f);
    // World velocity is turned into the car's axes so that x is pure sideways slip, whichever way
    // the car faces. The tilt in TPS() and the sideways glance in FPS() depend on that.
    playerVelocity = playerCar->transform().inverseTransformDirection(playerRigid->velocity());
    // The wobble phase falls by 5 per second and stops at 0, so a kick that starts at 10 lasts two
    // seconds.
    if (index > 0.0f) index = std::max(0.0f, index - dt * 5.0f);
    if (thisCam) thisCam->fieldOfView = lerpf(thisCam->fieldOfView, targetFieldOfView, dt * 5.0f);
    return true;
}

// Runs after update() so the rig is placed from this frame's smoothed values. Hiding the view does
// not stop this pass: the mode handlers go on placing the rig while isRendering is false.
void Torvan_Camera_my::lateUpdate() {
    if (!playerCar || !playerRigid || !playerCar->gameObject().activeInHierarchy()) return;

    switch (cameraMode) {
    case CameraMode::TPS:
        TPS();
        if (useOrbitInTPSCameraMode) ORBIT();
        break;
    case CameraMode::FPS:
        FPS();
        if (useOrbitInHoodCameraMode) ORBIT();
        break;
    case CameraMode::WHEEL: WHEEL(); break;
    case CameraMode::FIXED: FIXED(); break;
    case CameraMode::CINEMATIC: CINEMATIC(); break;
    case CameraMode::TOP: TOP(); break;
    }

    // Compared after the handler has run, because WHEEL() and CINEMATIC() may themselves fall back
    // to the chase view; their change is then reset in the same pass. A change made by the key or
    // the timer below comes after this test, so its reset waits for the next pass, once the new
    // mode's handler has run.
    if (cameraMode != lastCameraMode) ResetCamera();
    lastCameraMode = cameraMode;

    // The timer counts even while useAutoChangeCamera is off, and a key press does not restart it.
    // Turning the flag on after more than ten seconds therefore switches the view on the next
    // pass.
    autoChangeCameraTimer += eng::Time::deltaTime();
    if (eng::Input::getKeyDown(TorvanSettings().changeCameraKey)) ChangeCamera();
    if (useAutoChangeCamera && autoChangeCameraTimer > 10.0f) {
        autoChangeCameraTimer = 0.0f;
        ChangeCamera();
    }
}

// ---- Target --------------------------------------------------------------------------------------

void Torvan_Camera_my::SetTarget(eng::GameObject& player) {
    playerCar = player.getComponent<eng::VehicleController>();
    GetTarget();
}

// Gathers what the modes need from the car: rigid body, framing, and hood and wheel mounts. The
// mounts are cleared first so that none from a previous car survives, and the first mount of each
// kind wins. The fixed and cinematic cameras are looked up in the rig's scene, not on the car. It
// ends with a reset because the rig may still be parented to the old car's mount.
void Torvan_Camera_my::GetTarget() {
    eng::VehicleController* car = playerCar.get();
    if (!car) return;
    eng::GameObject& carObject = car->gameObject();
    // A car that carries its own camera config overrides the rig's chase distance and height. A
    // car without one inherits the values now in the fields, including those an earlier car's
    // config wrote.
    if (auto* config = carObject.getComponent<eng::VehicleCameraConfig>()) {
        TPSDistance = config->distance;
        TPSHeight = config->height;
    }
    playerRigid = car->rigid();
    hoodCam.reset();
    wheelCam.reset();
    for (eng::VehicleCameraMount* mount : carObject.getComponentsInChildren<eng::VehicleCameraMount>(true)) {
        if (mount->kind == eng::VehicleCameraMount::Kind::Hood && !hoodCam) hoodCam = mount;
        if (mount->kind == eng::VehicleCameraMount::Kind::Wheel && !wheelCam) wheelCam = mount;
    }
    if (eng::Scene* s = gameObject().scene()) {
        fixedCam = s->findObjectOfType<eng::VehicleFixedCamera>();
        cinematicCam = s->findObjectOfType<eng::VehicleCinematicCamera>();
    }
    ResetCamera();
}

void Torvan_Camera_my::RemoveTarget() {
    // Freed first, since in the hood and wheel views the rig is a child of the car and would
    // otherwise share its fate when the car is destroyed.
    transform().setParent(nullptr);
    playerCar.reset();
    playerRigid.reset();
}

// ---- Modes ---------------------------------------------------------------------------------------

void Torvan_Camera_my::ChangeCamera() {
    // Six steps always reach 0 (the chase view), which is never refused.
    for (int step = 0; step < 6; ++step) {
        cameraSwitchCount += 1;
        if (cameraSwitchCount >= 6) cameraSwitchCount = 0;
        switch (cameraSwitchCount) {
        case 0: cameraMode = CameraMode::TPS; return;
        case 1:
            if (useHoodCameraMode && hoodCam) { cameraMode = CameraMode::FPS; return; }
            break;
        case 2:
            if (useWheelCameraMode && wheelCam) { cameraMode = CameraMode::WHEEL; return; }
            break;
        case 3:
            if (useFixedCameraMode && fixedCam) { cameraMode = CameraMode::FIXED; return; }
            break;
        case 4:
            if (useCinematicCameraMode && cinematicCam) { cameraMode = CameraMode::CINEMATIC; return; }
            break;
        case 5:
            if (useTopCameraMode) { cameraMode = CameraMode::TOP; return; }
            break;
        default: break;
        }
    }
    cameraSwitchCount = 0;
    cameraMode = CameraMode::TPS;
}

// Leaves cameraSwitchCount alone, so the next cycling call goes on from the slot last reached
// there, not from this mode.
void Torvan_Camera_my::ChangeCamera(CameraMode mode) { cameraMode = mode; }

void Torvan_Camera_my::ToggleCamera(bool state) { isRendering = state; }

// The y factor is negative, so positive pointer y lowers orbitY. With the default speeds a drag of
// 100 in x adds 100 * 7.5 * 0.02 = 15 degrees of yaw. Zeroing the timer holds off the recentring
// in ORBIT() for as long as the drag goes on. The limits on orbitY are applied there, not here.
void Torvan_Camera_my::OnDrag(const eng::Vec2& pointerDelta) {
    orbitX += pointerDelta.x * orbitXSpeed * 0.02f;
    orbitY += pointerDelta.y * orbitYSpeed * -0.02f;
    orbitResetTimer = 0.0f;
}

void Torvan_Camera_my::OnDrag(float deltaX, float deltaY) { OnDrag(eng::Vec2(deltaX, deltaY)); }

// From here on the mount carries the rig, so the mounted modes never set a position themselves.
// The local pose is zeroed after parenting because it is then relative to the mount.
void Torvan_Camera_my::mountOn(eng::Transform& mount) {
    transform().setParent(&mount, false);
    transform().setLocalPosition(Vec3(0.0f));
    transform().setLocalRotation(Quat(1, 0, 0, 0));
}

// Brings every offset back to neutral before the switch sets up the mode: a tilt, kick or pivot
// distance left by the previous mode would otherwise shift the new view. Tracking by the fixed
// camera is turned off first and back on only in the FIXED case. A mode whose mount is missing
// keeps its current parent and field of view target.
void Torvan_Camera_my::ResetCamera() {
    if (fixedCam) fixedCam->canTrackNow = false;
    TPSTiltAngle = 0.0f;
    collisionPos = Vec3(0.0f);
    collisionRot = Quat(1, 0, 0, 0);
    if (thisCam) {
        thisCam->transform().setLocalPosition(Vec3(0.0f));
        thisCam->transform().setLocalRotation(Quat(1, 0, 0, 0));
        thisCam->orthographic = false;
    }
    if (pivot) {
        pivot->transform().setLocalPosition(collisionPos);
        pivot->transform().setLocalRotation(collisionRot);
    }
    lastFollowerPosition = transform().position();
    lastTargetPosition = targetPosition;
    orbitX = 0.0f;
    orbitY = 0.0f;

    switch (cameraMode) {
    case CameraMode::TPS:
        transform().setParent(nullptr);
        targetFieldOfView = TPSMaximumFOV;
        break;
    case CameraMode::FPS:
        if (hoodCam) {
            mountOn(hoodCam->transform());
            targetFieldOfView = hoodCameraFOV;
            hoodCam->fixShake();
        }
        break;
    case CameraMode::WHEEL:
        if (wheelCam) {
            mountOn(wheelCam->transform());
            targetFieldOfView = wheelCameraFOV;
        }
        break;
    case CameraMode::FIXED:
        if (fixedCam) {
            mountOn(fixedCam->transform());
            targetFieldOfView = 60.0f;
            fixedCam->canTrackNow = true;
        }
        break;
    case CameraMode::CINEMATIC:
        if (cinematicCam && cinematicCam->pivot) {
            mountOn(cinematicCam->pivot->transform());
            targetFieldOfView = 30.0f;
        }
        break;
    case CameraMode::TOP:
        transform().setParent(nullptr);
        if (pivot) {
            pivot->transform().setLocalPosition(Vec3(0.0f));
            pivot->transform().setLocalRotation(Quat(1, 0, 0, 0));
        }
        if (playerCar) {
            const eng::Transform& car = playerCar->transform();
            targetPosition = car.position() + (car.rotation() * eng::kForward) * distanceOffset;
            // Puts the rig on the car and records matching past positions, so the smoothing in
            // TOP() starts at the car instead of sweeping in from wherever the last mode stood.
            transform().setPosition(car.position());
            lastFollowerPosition = car.position();
            lastTargetPosition = targetPosition;
        }
        break;
    }
}

// Uses the body's raw velocity, converted from m/s to km/h, not the smoothed playerSpeed. At 50
// km/h the factor is 1 - 0.25 * 0.5 = 0.875, which brings a 6 m chase distance down to 5.25 m.
float Torvan_Camera_my::speedFactor() const {
    const float kmh = playerRigid ? glm::length(playerRigid->velocity()) * 3.6f : 0.0f;
    return lerpf(1.0f, 0.75f, kmh / 100.0f);
}

// lastDirection follows the car in each call, but direction is copied only when the value differs,
// so the orbit is cleared once per change and a drag made afterwards is kept.
void Torvan_Camera_my::followDirection() {
    if (playerCar->direction != lastDirection) {
        direction = playerCar->direction;
        orbitX = 0.0f;
        orbitY = 0.0f;
    }
    lastDirection = playerCar->direction;
}

// Builds the chase pose afresh from the car each pass: smoothed rotation, then position, then
// angles, then kick, then occlusion. The order matters, since lookAt() needs the final framing
// position and OccludeRay() must pull in from it. As the position is not carried over, the rig
// returns to full distance as soon as an obstacle is gone.
void Torvan_Camera_my::TPS() {
    const float dt = eng::Time::deltaTime();
    const eng::Transform& car = playerCar->transform();
    const Vec3 carPos = car.position();

    followDirection();

    // Any direction other than 1 turns the view by 180 degrees, so the camera looks the way the
    // car is reversing. Orbit yaw adds to this turn, and orbit pitch is applied after it, about
    // the already turned right axis.
    const float baseYaw = direction == 1 ? 0.0f : 180.0f;
    const float ox = useOrbitInTPSCameraMode ? orbitX : 0.0f;
    const float oy = useOrbitInTPSCameraMode ? orbitY : 0.0f;
    wantedRotation = car.rotation() * angleAxis(baseYaw + ox, eng::kUp) * angleAxis(oy, eng::kRight);
    if (eng::Input::getKey("B")) wantedRotation = wantedRotation * angleAxis(180.0f, eng::kUp);

    // Snap during the first second so the view starts behind the car instead of swinging in.
    if (eng::Time::time() > 1.0) currentRotation = lerpq(currentRotation, wantedRotation, TPSRotationDamping * dt);
    else currentRotation = wantedRotation;

    // Slip to one side leans the view, growing with slip speed. With playerVelocity.x = 10 and the
    // defaults: the clamp gives -1, the lerp takes 10 / 50 of -15, which is -3, and the multiplier
    // makes it -6. The camera then drifts towards -0.6 in local x, and the roll below becomes +6.
    TPSTiltAngle = lerpf(0.0f, TPSTiltMaximum * std::clamp(-playerVelocity.x, -1.0f, 1.0f),
                         std::abs(playerVelocity.x) / 50.0f) *
                   TPSTiltMultiplier;

    const float k = speedFactor();
    targetPosition = carPos - (currentRotation * eng::kForward) * (TPSDistance * k) + eng::kUp * (TPSHeight * k);
    transform().setPosition(targetPosition);

    if (thisCam) {
        eng::Transform& cam = thisCam->transform();
        cam.setLocalPosition(lerpv(cam.localPosition(), Vec3(TPSTiltAngle / 10.0f, 0.0f, 0.0f), dt * 3.0f));
    }

    // Only the yaw of this lookAt() is kept. Pitch is rebuilt from the smoothed rotation plus
    // TPSPitchAngle, so it does not depend on the height of the rig over the car.
    transform().lookAt(carPos);
    const float pitch = eng::eulerFromQuat(currentRotation).x + TPSPitchAngle * k;
    const float yaw = transform().eulerAngles().y;
    const float roll = TPSYawAngle - std::clamp(TPSTiltAngle, -TPSTiltMaximum, TPSTiltMaximum);
    transform().setEulerAngles(Vec3(pitch, yaw, roll));

    lastFollowerPosition = transform().position();
    lastTargetPosition = targetPosition;

    // Two eases are chained: the kick fades at rate 5 while the pivot chases it at rate 10, so the
    // view moves into the kick and back out without a jump. The position fades on unscaled time
    // and so goes on fading when the game clock is stopped; the rotation waits for the clock.
    collisionPos = lerpv(collisionPos, Vec3(0.0f), eng::Time::unscaledDeltaTime() * 5.0f);
    if (dt != 0.0f) collisionRot = lerpq(collisionRot, Quat(1, 0, 0, 0), dt * 5.0f);
    if (pivot) {
        eng::Transform& p = pivot->transform();
        p.setLocalPosition(lerpv(p.localPosition(), collisionPos, dt * 10.0f));
        p.setLocalRotation(lerpq(p.localRotation(), collisionRot, dt * 10.0f));
    }

    // The cosine is 1 when index is 0, so the resting view is 5 degrees wider than the lerp alone:
    // at a playerSpeed of 75 it gives 60 + 5 = 65. While index runs down after a hit, this term
    // swings between -5 and +5.
    targetFieldOfView = lerpf(TPSMinimumFOV, TPSMaximumFOV, std::abs(playerSpeed) / 150.0f) + 5.0f * std::cos(index);

    if (useOcclusion) OccludeRay(carPos);
}

// Called after the view's handler, so the clamped orbitY and the new orbitRotation take effect on
// the next pass. Recentring needs a speed above 10 and two seconds of counting since the last
// drag, and counting needs a yaw over 1 degree. A view turned while the car stands still therefore
// stays turned.
void Torvan_Camera_my::ORBIT() {
    const float dt = eng::Time::deltaTime();
    orbitY = std::clamp(orbitY, minOrbitY, maxOrbitY);
    orbitRotation = eng::quatFromEuler(Vec3(orbitY, orbitX, 0.0f));
    if (playerSpeed > 10.0f && std::abs(orbitX) > 1.0f) orbitResetTimer += dt;
    if (playerSpeed > 10.0f && orbitResetTimer >= 2.0f) {
        orbitX = 0.0f;
        orbitY = 0.0f;
        orbitResetTimer = 0.0f;
    }
}

void Torvan_Camera_my::FPS() {
    const float dt = eng::Time::deltaTime();
    const Quat carRot = playerCar->transform().rotation();
    // Only rotation is written, in world space, so the view lags slightly behind the car's turns
    // while the mount fixes the position. The camera below the rig adds a constant 10 degree pitch
    // and a yaw of one degree per m/s of sideways slip, limited to 25.
    transform().setRotation(lerpq(transform().rotation(), carRot * orbitRotation, dt * 5.0f));
    if (thisCam) {
        eng::Transform& cam = thisCam->transform();
        const Quat look = eng::quatFromEuler(Vec3(10.0f, std::clamp(playerVelocity.x, -25.0f, 25.0f), 0.0f));
        cam.setLocalRotation(lerpq(cam.localRotation(), look, dt * 3.0f));
    }
}

void Torvan_Camera_my::WHEEL() {
    // Falling back to the chase view leads lateUpdate() to reset in the same pass, which also
    // frees the rig from the wheel mount.
    if (useOcclusion && Occluding(playerCar->transform().position())) ChangeCamera(CameraMode::TPS);
}

void Torvan_Camera_my::FIXED() {
    if (!fixedCam) return;
    // The post is detached so that it stays in place in the world instead of moving with a parent.
    // When the car is hidden from it, the post is asked to change its position and the mode stays
    // as it is.
    if (fixedCam->transform().parent()) fixedCam->transform().setParent(nullptr);
    if (useOcclusion && Occluding(playerCar->transform().position())) fixedCam->ChangePosition();
}

void Torvan_Camera_my::CINEMATIC() {
    if (!cinematicCam) return;
    if (cinematicCam->transform().parent()) cinematicCam->transform().setParent(nullptr);
    targetFieldOfView = cinematicCam->targetFOV;
    if (useOcclusion && Occluding(playerCar->transform().position())) ChangeCamera(CameraMode::TPS);
}

// The rig tracks a point ahead of the car, while the camera hangs topCameraDistance back along the
// rig's own z axis through the pivot. The lead grows with speed, 5 at a playerSpeed of 50 with the
// default maximum, and is computed after its use, so it acts one pass later. The follow rate is
// half the speed but at least 0.1, as SmoothApproach() does nothing at rate 0.
void Torvan_Camera_my::TOP() {
    if (!playerCar || !playerRigid) return;
    const eng::Transform& car = playerCar->transform();
    targetPosition = car.position() + (car.rotation() * eng::kForward) * distanceOffset;
    distanceOffset = lerpf(0.0f, maximumZDistanceOffset, std::abs(playerSpeed) / 100.0f);
    transform().setPosition(SmoothApproach(lastFollowerPosition, lastTargetPosition, targetPosition,
                                           std::max(0.1f, 0.5f * std::abs(playerSpeed))));
    transform().setEulerAngles(car.eulerAngles() + Vec3(45.0f, 0.0f, 0.0f));
    lastFollowerPosition = transform().position();
    lastTargetPosition = targetPosition;
    if (pivot) pivot->transform().setLocalPosition(Vec3(0.0f, 0.0f, -topCameraDistance));
}

// Exponential follow that allows for the target's own movement during the frame, so the lag stays
// steady instead of jittering with frame time. In one dimension, with past position 8, past target
// 10, new target 11 and t = 0.5: v = 2, f = 0 and the result is 9, still 2 behind. The tiny term
// added to t prevents division by zero when deltaTime is 0. A zero vector counts as "not set yet"
// and leaves the rig where it is.
Vec3 Torvan_Camera_my::SmoothApproach(const Vec3& pastPosition, const Vec3& pastTargetPosition,
                                      const Vec3& targetPosition, float delta) {
    const Vec3 current = transform().position();
    if (eng::Time::timeScale() == 0.0f || std::isnan(delta) || std::isinf(delta) || delta == 0.0f) return current;
    if (isZero(pastPosition) || isZero(pastTargetPosition) || isZero(targetPosition)) return current;
    const float t = eng::Time::deltaTime() * delta + 0.00001f;
    const Vec3 v = (targetPosition - pastTargetPosition) / t;
    const Vec3 f = pastPosition - pastTargetPosition + v;
    const Vec3 result = targetPosition - v + f * std::exp(-t);
    // Any non-finite part (not only a whole vector of infinities) would throw the rig away.
    if (!finite(result) || isZero(result)) return current;
    return result;
}

// ---- Collision kick and occlusion ----------------------------------------------------------------

void Torvan_Camera_my::Collision(const eng::Collision& collision) {
    if (!enabled() || !isRendering || cameraMode != CameraMode::TPS) return;
    if (collision.contacts.empty()) return;
    const Vec3 r = collision.relativeVelocity;
    const Vec3 n = collision.contacts.front().normal;
    const float d1 = glm::dot(transform().up(), n);
    const Vec3 c = r * (1.0f - std::abs(d1));
    const float len = glm::length(c);
    if (len <= 0.0f) return;
    const float d2 = std::abs(glm::dot(n, c / len));
    if (len * d2 < 5.0f) return;

    collisionVector = transform().inverseTransformDirection(c) / 30.0f;
    // Position kicks add up when hits follow closely, while the rotation kick is replaced by the
    // latest one. For the 10 m/s hit, collisionVector has length 0.33 and the pivot's goal moves
    // by about 1.67.
    collisionPos -= collisionVector * 5.0f;
    collisionRot = eng::quatFromEuler(
        Vec3(-collisionVector.z * 10.0f, -collisionVector.y * 10.0f, -collisionVector.x * 10.0f));
    const float fov = thisCam ? thisCam->fieldOfView : targetFieldOfView;
    // Narrows the view by the impact speed, 15 degrees at most. TPS() writes this target again in
    // its next pass, so the drop acts only on a followStep() that runs before it.
    targetFieldOfView = fov - std::clamp(glm::length(r), 0.0f, 15.0f);
    // A hit that got past the threshold gives at least 5 * 50 = 250, so the clamp starts the phase
    // at 10 for all of them.
    index = std::clamp(d2 * len * 50.0f, 0.0f, 10.0f);
}

bool Torvan_Camera_my::occlusionHit(const Vec3& from, int layerMask, Vec3& point, Vec3& normal) const {
    const Vec3 to = transform().position();
    const Vec3 d = to - from;
    const float length = glm::length(d);
    // Written as a negated comparison so that a NaN length is refused too, before the division
    // below.
    if (!(length > 1e-4f)) return false;
    const eng::Transform* car = playerCar ? &playerCar->transform() : nullptr;
    if (occlusionHits_.capacity() == 0) occlusionHits_.reserve(16); // once, on the first test
    eng::Physics::raycastAll(from, d / length, length, occlusionHits_, layerMask, eng::QueryTriggers::Ignore);
    // The ray starts at the car, so hits on the car's own parts are expected and skipped, as are
    // triggers. The first hit that remains is returned; that it is the nearest rests on the list
    // being ordered by distance.
    for (const eng::RaycastHit& hit : occlusionHits_) {
        if (!hit.collider || hit.collider->isTrigger()) continue;
        if (car && hit.transform() && hit.transform()->isChildOf(*car)) continue;
        point = hit.point;
        normal = hit.normal;
        return true;
    }
    return false;
}

bool Torvan_Camera_my::Occluding(const Vec3& targetFollow) {
    const int vehicleLayer = TorvanSettings().vehicleLayer;
    // Clears the vehicle layer's bit, so other cars on that layer do not count as obstacles; layer
    // 8, for example, gives ~(1 << 8). An index outside 0 to 31 cannot be shifted in a 32-bit int,
    // so every layer is tested in that case.
    const int mask = (vehicleLayer >= 0 && vehicleLayer < 32) ? ~(1 << vehicleLayer) : eng::Physics::kAllLayers;
    Vec3 point, normal;
    return occlusionHit(targetFollow, mask, point, normal);
}

void Torvan_Camera_my::OccludeRay(const Vec3& targetFollow) {
    // A spring arm: a sphere swept from just above the car's roof to where the framing put the
    // rig stops short of the first solid thing on `occlusionLayerMask` that is not the car, and
    // the rig comes in to there. Pulling it to the hit point (and lifting it a metre, as a plain
    // line test would) put it inside the road of a loop, under a ramp or inside the car itself.
    // With nothing in the way, the car's body included, the rig stays where the framing put it.
    if (!playerCar) return;
    const Vec3 anchor = targetFollow + playerCar->transform().up() * kArmLift;
    const Vec3 rig = transform().position();
    const Vec3 d = rig - anchor;
    const float length = glm::length(d);
    if (!(length > 1e-3f)) return;
    const Vec3 dir = d / length;
    eng::RaycastHit hit;
    Vec3 to = rig;
    // The sweep skips the followed car's body, as the anchor lies close to it. With the rig 6 m
    // from the anchor and a wall met at 4 m, the rig moves to 4 m along the same line and keeps
    // its rotation.
    if (eng::Engine::current().physics().sphereCast(anchor, kArmRadius, dir, &hit, length, occlusionLayerMask,
                                                    eng::QueryTriggers::Ignore, playerRigid.get()))
        to = anchor + dir * std::max(0.0f, hit.distance);
    // Nor does the rig pass through the car itself (swinging round it, or pulled in low).
    to = outsideCar(to);
    if (to != rig) transform().setPosition(to);
}

Vec3 Torvan_Camera_my::outsideCar(const Vec3& point) {
    // The arm can come in low past the car's tail (the road rising behind it in a loop or on a
    // ramp); a point within the car's boxes goes up, along the car's own up, to above its body.
    const eng::Transform& car = playerCar->transform();
    // The bounds are measured again only when the followed car's instance id changes. Code that
    // adds, removes or moves a car's boxes while it is being followed must also clear carBoxesOf_,
    // or the old bounds stay in use.
    if (carBoxesOf_ != playerCar->gameObject().instanceId()) {
        // The car's boxes in its own frame, once per car (the shape does not change while driving).
        carBoxesOf_ = playerCar->gameObject().instanceId();
        // Starting with the low bound above the high one lets the first corner set both. If no
        // solid box is found they stay reversed, which is how the test after the loop recognises a
        // car without boxes.
        carLo_ = Vec3(std::numeric_limits<float>::max());
        carHi_ = Vec3(std::numeric_limits<float>::lowest());
        for (const eng::BoxCollider* box : playerCar->gameObject().getComponentsInChildren<eng::BoxCollider>()) {
            if (box->isTrigger()) continue;
            const Vec3 half = box->size() * 0.5f;
            for (int corner = 0; corner < 8; ++corner) {
                // The three bits of corner pick the sign on each axis: corner 5, binary 101, gives
                // (+1, -1, +1). All eight corners are needed because a box may be rotated relative
                // to the car.
                const Vec3 sign((corner & 1) ? 1.0f : -1.0f, (corner & 2) ? 1.0f : -1.0f, (corner & 4) ? 1.0f : -1.0f);
                const Vec3 local = car.inverseTransformPoint(box->transform().transformPoint(box->center() + sign * half));
                carLo_ = glm::min(carLo_, local);
                carHi_ = glm::max(carHi_, local);
            }
        }
    }
    if (!(carLo_.x <= carHi_.x)) return point; // a car without boxes
    const Vec3 lo = carLo_ - Vec3(kArmRadius);
    const Vec3 hi = carHi_ + Vec3(kArmRadius);
    Vec3 local = car.inverseTransformPoint(point);
    // The test uses one box around all the car's boxes, so gaps between them count as inside. The
    // comparisons are strict, so a point raised to hi.y counts as outside if it is tested again.
    const bool inside = local.x > lo.x && local.x < hi.x && local.y > lo.y && local.y < hi.y && local.z > lo.z && local.z < hi.z;
    if (!inside) return point;
    local.y = hi.y;
    return car.transformPoint(local);
}
