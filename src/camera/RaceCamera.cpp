/*
 * Places the race camera behind the player's car and changes its framing for boosts, stunts and
 * drags. Once a frame, update keeps the target current, runs the inherited follow step, then moves
 * the shared values TPSDistance, TPSHeight, TPSMaximumFOV and SideAngle; TPS turns these into a
 * position, rotation and field of view, and ORBIT supplies the drag rotation that TPS applies.
 * Stunt requests only set targets and flags, and a routine later swaps the flags to start the way
 * back.
 */
#include "camera/RaceCamera.h"

#include <algorithm>
#include <cmath>

#include "camera/CameraMath.h"
#include "platform/core/Time.h"
#include "platform/core/Transform.h"
#include "platform/input/Input.h"
#include "race/GameManager.h"

using eng::Quat;
using eng::Vec3;

eng::Ref<RaceCamera> RaceCamera::instance;

void RaceCamera::reflect(eng::Fields<RaceCamera>& f) {
    f.inherit<Torvan_Camera_my>()
        .instance(&RaceCamera::instance)
        .field("FixedTPSMaximumFOV", &RaceCamera::FixedTPSMaximumFOV)
        .field("FixedTPSDistance", &RaceCamera::FixedTPSDistance)
        .field("TPSOffsetY", &RaceCamera::TPSOffsetY)
        .field("TPSOffsetX", &RaceCamera::TPSOffsetX)
        .field("SideAngle", &RaceCamera::SideAngle)
        .field("orbitSmooth", &RaceCamera::orbitSmooth)
        .field("isAutoNitro", &RaceCamera::isAutoNitro)
        .op("changeDistance", &RaceCamera::changeDistance)
        .op("changeAngle", &RaceCamera::changeAngle);
}
ENG_REGISTER_COMPONENT(RaceCamera)

void RaceCamera::awake() {
    // A later race camera leaves the instance alone but still sets up its own rig.
    if (!instance) instance = this;
    setUpRig();
}

void RaceCamera::start() {
    // The stunt framings return to these values, so they have to be taken before a framing has
    // moved the distance or height.
    originalDis = TPSDistance;
    originalHeight = TPSHeight;
    originalAngle = TPSPitchAngle;
    // Hidden until the start intro hands the race over to it.
    gameObject().setActive(false);
}

void RaceCamera::update() {
    // Like the package's chase camera, follow whichever car the registry names the player's.
    if (eng::VehicleController* player = eng::VehicleController::playerCar(); player && player != playerCar.get())
        SetTarget(player->gameObject());
    // When followStep returns false, the framing and the boost effects stay as they were for this
    // frame.
    if (!followStep()) return;
    const float dt = eng::Time::deltaTime();
    // Stunt framings wait while the car boosts.
    const bool stunts = playerCar && playerCar->boostInput == 1.0f && !isAutoNitro;
    nitroFraming(dt, stunts);
    if (stunts) stuntFraming(dt);
}

bool RaceCamera::boosting() const {
    const eng::VehicleController* car = playerCar.get();
    const eng::VehicleController* player = eng::VehicleController::playerCar();
    // boostInput must be above 1 here, while stunts need exactly 1, so a nitro boost and a stunt
    // framing exclude each other. With boostInput 1.5 and nitro 5 neither applies, and the
    // distance eases to FixedTPSDistance.
    const bool nitroBoost = car && car->nitro > 10.0f && car->boostInput > 1.0f && player && player->useNitro;
    return nitroBoost || isAutoNitro;
}

void RaceCamera::boostEffects(bool state) {
    if (GameManager* gm = GameManager::instance.get()) gm->boostEffects(state);
}

bool RaceCamera::returningToNormal() const {
    // The canNormal flags stay set after the return is over, so the values are compared as well;
    // once both match, nitroFraming may move the distance again.
    return (canNormalDistance || canNormalAngle) && (TPSDistance != originalDis || TPSHeight != originalHeight);
}

void RaceCamera::nitroFraming(float dt, bool stunts) {
    const bool boost = boosting();
    // The exact comparisons make the widening happen once per boost, however long it lasts.
    if (boost && TPSMaximumFOV == FixedTPSMaximumFOV) {
        isChangeDistance = true;
        // With the default 70 the maximum goes to 90, which no longer equals the fixed value, so
        // the next boosting frame skips this branch. The end of the boost takes off the same 20
        // and lands on 70 again, ready for the next boost; the two amounts must stay equal.
        TPSMaximumFOV += 20.0f;
        boostEffects(true);
    } else if (!boost && TPSMaximumFOV > FixedTPSMaximumFOV) {
        isChangeDistance = false;
        TPSMaximumFOV -= 20.0f;
        boostEffects(false);
    }
    // A stunt framing owns the distance while it runs, and so does its way back to the normal
    // framing: the return keeps its own rate instead of gaining this easing on top.
    if (!canChangeDistance && !canChangeAngle && !(stunts && returningToNormal())) {
        // With the default distance of 6 the boost target is 10, reached in two seconds at 2 units
        // per second.
        const float target = isChangeDistance ? FixedTPSDistance + 4.0f : FixedTPSDistance;
        TPSDistance = eng::moveTowards(TPSDistance, target, 2.0f * dt);
    }
}

void RaceCamera::stuntFraming(float dt) {
    const float step = 10.0f * dt;
    if (canChangeDistance) {
        TPSDistance = eng::moveTowards(TPSDistance, tempDis, step);
        TPSHeight = eng::moveTowards(TPSHeight, tempHeight, step);
    } else if (canNormalDistance && !canChangeAngle) {
        // A side-angle framing still running owns the distance and height; returning them to
        // normal at the same time would only cancel its moves and freeze the framing.
        TPSDistance = eng::moveTowards(TPSDistance, originalDis, step);
        TPSHeight = eng::moveTowards(TPSHeight, originalHeight, step);
    }
    if (canChangeAngle) {
        TPSDistance = eng::moveTowards(TPSDistance, tempDis, step);
        TPSHeight = eng::moveTowards(TPSHeight, tempHeight, step);
        // The side angle closes a share of the remaining gap, about a sixth per frame at 60 frames
        // per second, while distance and height move at a constant rate.
        SideAngle = cameramath::lerp(SideAngle, camRotation, dt * 10.0f);
    } else if (canNormalAngle) {
        TPSDistance = eng::moveTowards(TPSDistance, originalDis, step);
        TPSHeight = eng::moveTowards(TPSHeight, originalHeight, step);
        SideAngle = cameramath::lerp(SideAngle, 0.0f, dt * 10.0f);
    }
}

void RaceCamera::changeDistance(float distance, float height) {
    canChangeDistance = true;
    canNormalDistance = false;
    // The side-angle return has to stop too: stuntFraming would otherwise run it beside this
    // framing and pull the distance towards originalDis against tempDis.
    canNormalAngle = false;
    tempDis = distance;
    tempHeight = height;
    startRoutine(normalDistanceAfter(1.0));
}

void RaceCamera::changeAngle(float distance, float height, float angle, float delayToNormal) {
    // An earlier distance return is dropped, because with both canNormal flags set stuntFraming
    // would step the distance and height twice in a frame.
    canNormalDistance = false;
    canNormalAngle = false;
    canChangeAngle = true;
    camRotation = angle;
    tempDis = distance;
    tempHeight = height;
    startRoutine(normalAngleAfter(delayToNormal));
}

eng::Routine RaceCamera::normalDistanceAfter(double seconds) {
    // The wait goes on while a boost holds stuntFraming back, so a framing asked for during a long
    // boost may go straight to its return.
    co_await eng::seconds(seconds);
    canChangeDistance = false;
    canNormalDistance = true;
}

eng::Routine RaceCamera::normalAngleAfter(double seconds) {
    co_await eng::seconds(seconds);
    canChangeAngle = false;
    canNormalAngle = true;
}

// Needs playerCar to be set, as it is used without a test.
void RaceCamera::TPS() {
    const float dt = eng::Time::deltaTime();
    const eng::Transform& car = playerCar->transform();
    const Vec3 carPos = car.position();

    followDirection();

    // A direction other than 1 turns the view by 180 degrees, unless a side angle is active:
    // SideAngle 0 gives 180, SideAngle 30 stays 30.
    const float baseYaw = direction == 1 ? SideAngle : (SideAngle == 0.0f ? 180.0f : SideAngle);
    wantedRotation = car.rotation() * cameramath::angleAxis(baseYaw, eng::kUp);
    // The look-back key works whatever control scheme drives the car: the race always runs the
    // package's mobile controller type, and a desktop player still has the keyboard.
    if (eng::Input::getKey(TorvanSettings().lookBackKey))
        wantedRotation = wantedRotation * cameramath::angleAxis(180.0f, eng::kUp);

    if (eng::Time::time() > 1.0)
        currentRotation = cameramath::lerp(currentRotation, wantedRotation, 1.0f - std::exp(-TPSRotationDamping * dt));
    else
        currentRotation = wantedRotation;

    // The clamp gives the side and the blend gives the strength: at a sideways velocity of 25 they
    // are -1 and 0.5, so the tilt is half of -TPSTiltMaximum before the multiplier.
    TPSTiltAngle = cameramath::lerp(0.0f, TPSTiltMaximum * std::clamp(-playerVelocity.x, -1.0f, 1.0f),
                                    std::abs(playerVelocity.x) / 50.0f) *
                   TPSTiltMultiplier;

    const float k = speedFactor();
    targetPosition = carPos - (currentRotation * orbitRotation * eng::kForward) * TPSDistance * k +
                     eng::kUp * TPSHeight * k;
    transform().setPosition(targetPosition);
    transform().lookAt(carPos);
    // The offsets come after lookAt, along the camera's own axes, and the view is not aimed again;
    // that keeps the car off centre by the offset. Aiming afterwards would turn it back to the
    // middle.
    transform().setPosition(transform().position() + transform().right() * TPSOffsetX +
                            transform().up() * TPSOffsetY);
    const float pitch = TPSPitchAngle * cameramath::lerp(1.0f, 0.75f, playerSpeed / 100.0f);
    // The multiplier can take the tilt past its maximum, hence the clamp. TPSYawAngle is added
    // after it and is not limited.
    const float roll = std::clamp(-TPSTiltAngle, -TPSTiltMaximum, TPSTiltMaximum) + TPSYawAngle;
    transform().setRotation(transform().rotation() * eng::quatFromEuler(Vec3(pitch, 0.0f, roll)));

    collisionPos = cameramath::lerp(collisionPos, Vec3(0.0f), dt * 5.0f);
    if (dt != 0.0f) collisionRot = cameramath::lerp(collisionRot, Quat(1, 0, 0, 0), dt * 5.0f);

    targetFieldOfView =
        cameramath::lerp(TPSMinimumFOV, TPSMaximumFOV, std::abs(playerSpeed) / 150.0f) + 5.0f * std::cos(index);

    if (useOcclusion) OccludeRay(carPos);
}

void RaceCamera::ORBIT() {
    const float dt = eng::Time::deltaTime();
    orbitY = std::clamp(orbitY, minOrbitY, maxOrbitY);
    // One turn is added or taken, so 370 becomes 10. Clamp and wrap come before the comparison
    // below, so pushing orbitY against its limit does not count as a new drag.
    if (orbitX < -360.0f) orbitX += 360.0f;
    else if (orbitX > 360.0f) orbitX -= 360.0f;
    orbitRotation = cameramath::lerp(orbitRotation, eng::quatFromEuler(Vec3(orbitY, orbitX, 0.0f)), orbitSmooth * dt);

    // Recentre two seconds after the last drag, once the car is under way.
    if (orbitX != oldOrbitX || orbitY != oldOrbitY) {
        orbitResetTimer = 2.0f;
        oldOrbitX = orbitX;
        oldOrbitY = orbitY;
    } else if (orbitResetTimer > 0.0f) {
        orbitResetTimer -= dt;
    }
    if (playerSpeed >= 25.0f && orbitResetTimer <= 0.0f) {
        // Only the target angles jump to zero; orbitRotation eases there over the next calls.
        orbitX = 0.0f;
        orbitY = 0.0f;
    }
}
