#pragma once
#include <array>
#include <functional>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/core/Routine.h"
#include "platform/core/TypeRegistry.h"
#include "platform/vehicle/VehicleStepExtension.h"

namespace eng {
class VehicleController;
class VehicleWheel;
} // namespace eng

// The game's additions to a car's physics step (a component beside the VehicleController on
// every drivable car): airborne damping, the sound switch, nitro caps and gauge, the orientation
// assist of stunt zones (which also rights a car riding the side barrier), the landing shake, the
// overspeed guard, wheelies and skid suppression.
//
// The additions belong to the race scene: without a GameManager the car is the package's alone
// (the free-drive world sets its own top speeds). Everything but the skid marks acts only on the
// player's car (its object or root tagged "Player"), so opponents built from the same prefabs
// keep their own tuning and leave the race controller's gauge alone. On the player's car the
// engine sounds are run from here (the package's own per-step sound update is switched off while
// this component drives the car), so the stored sound switch and a frozen body keep them silent.
class CarExtensions : public eng::Component, public eng::VehicleStepExtension {
    ENG_TYPE(CarExtensions)
public:
    // Set by any car going faster than this with the tag "Player"; the fail volumes clear it.
    static bool outOfEnvrmt;
    static constexpr float kOverspeedKmh = 275.0f;

    // Airborne damping: angular drag while any wheel is off the ground / all four touch it.
    static constexpr float kAirAngularDrag = 10.0f;
    static constexpr float kGroundAngularDrag = 0.01f;
    // Nitro: speed caps of modes 1 to 5 (km/h), the pause after a boost before the store refills
    // (seconds) and the refill per physics step.
    static constexpr float kNitroCapKmh = 145.0f;
    static constexpr float kNormalCapKmh = 140.0f;
    static constexpr float kRefillDelay = 1.0f;
    static constexpr float kRefillPerStep = 1.0f;
    // Orientation assist: share of the gap closed per second, and the hold before release.
    static constexpr float kOrientationRate = 3.0f;
    static constexpr double kOrientationRelease = 0.5;
    // Off the barrier: a wheel whose ground is more than this many degrees off the car's floor
    // means the car lies on its side; colliders tagged kBarrierTag are never a road
    // and its tyres find no grip there.
    static constexpr float kSideContactDegrees = 40.0f;
    static constexpr const char* kBarrierTag = "Barrier";
    // Back wheelie: degrees per second it rises, and the throttle that starts it.
    static constexpr float kBackWheelieRate = 30.0f;
    static constexpr float kBackWheelieThrottle = 0.2f;
    // Side wheelie: only above this speed (km/h); it rolls by the speed in degrees per second.
    static constexpr float kSideWheelieSpeed = 50.0f;

    eng::Vec3 targetedRotation{0.0f}; // degrees
    bool setCarOrientation = false;
    bool isRotationSetteled = false;
    bool onceRotationSet = false;
    float backWheelie = 0.0f;
    bool backShifting = true;
    bool canBackWheelie = false;
    eng::Quat deltaRotation1{1.0f, 0.0f, 0.0f, 0.0f};
    eng::Quat deltaRotation2{1.0f, 0.0f, 0.0f, 0.0f};
    float sideWheelie = 0.0f;
    bool canSideWheelie = true;
    bool shakeOnLanding = false;
    bool CanDestroy = false;
    bool SlowMo = false;
    int SteerSpeed = 7;
    bool checkEngSound = false;
    // Seconds since the nitro was last engaged (the refill waits kRefillDelay).
    float timeSinceBoost = 0.0f;

    // Whether the nitro speed lines of the highway pickups show; the on-screen throttle rule of
    // a highway car holds full throttle while it returns true. Set by the highway pickups; empty
    // until they exist.
    static std::function<bool()> highwayBoostLinesShown;

    // The player's car: its object or its root carries the tag "Player".
    static bool isPlayerCar(const eng::VehicleController& vehicle);
    // The steps act on this car: the player's car in a scene with a race controller.
    static bool actsOn(const eng::VehicleController& vehicle);

    eng::VehicleController* vehicle() const { return vehicle_.get(); }

    void awake() override;
    void start() override;
    void onEnable() override;
    void onDisable() override;

    void afterPlayerInput(eng::VehicleController& vehicle) override;
    void beforeStep(eng::VehicleController& vehicle) override;
    void wheelStep(eng::VehicleController& vehicle, eng::VehicleWheel& wheel) override;
    void afterStep(eng::VehicleController& vehicle) override;

private:
    void attach();
    void rotationDamping(eng::VehicleController& v);
    void soundSwitch(eng::VehicleController& v, bool soundOn);
    void nitroStep(eng::VehicleController& v, bool soundOn);
    static bool standsOnBarrier(const eng::VehicleWheel& wheel, const eng::Vec3& up);
    void offTheBarrier(eng::VehicleController& v);
    void giveGripBack();
    void orientationStep(eng::VehicleController& v);
    void orientationAssist(eng::VehicleController& v);
    void landingShake(eng::VehicleController& v);
    void overspeedGuard(eng::VehicleController& v);
    void backWheelieStep(eng::VehicleController& v);
    void sideWheelieStep(eng::VehicleController& v);
    void setRollOrPitch(eng::VehicleController& v, int axis, float degrees);
    eng::Routine releaseOrientation();

    eng::Ref<eng::VehicleController> vehicle_;
    bool tookEngineSounds_ = false; // autoEngineSounds was switched off by this component
    eng::RoutineId releaseId_{};
    // The grip of the wheels standing on the barrier, given back when they leave it.
    std::array<float, 4> savedGrip_{};
    std::array<bool, 4> gripTaken_{};
    float savedDownforce_ = 0.0f;
    bool downforceTaken_ = false;
};
