#pragma once
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/core/TypeRegistry.h"

class btRigidBody;

namespace eng {

class AudioSource;
class PhysicsWorld;
struct RaycastHit;
class Rigidbody;
struct Collision;
class VehicleStepExtension;
class VehicleWheel;

// A drivable car on the Rigidbody of its own object: four raycast wheels (VehicleWheel), an
// engine with an automatic gearbox, brakes, steering, a nitro store and engine sounds, tuned for
// arcade stunt driving (low centre of mass, anti-roll, downforce, a levelling hand in the air).
//
// Inputs. throttleInput and brakeInput run 0..1, steerInput -1..1; boostInput is 1 while nitro is
// not engaged and boostMultiplier while it is. Who sets them:
//   - externalController set: game code (AI, autopilot, zones) sets them directly; the controller
//     never overwrites them (except dropping an engaged boost when the store is empty).
//   - otherwise, canControl set: the player — the on-screen controls per the package settings'
//     scheme (or VehicleInputOverride in their place) combined with the keyboard.
//   - otherwise: no throttle, no steering, full brake.
// Driving direction: 1 forwards, -1 reversing. A player's car that is (nearly) stopped reverses
// while the brake is held and goes forwards again on throttle; while reversing the brake input is
// the reverse pedal and the throttle brakes. External code sets `direction` itself.
//
// Every physics step runs in the order described in VehicleStepExtension.h; the wheel forces
// are applied inside each Bullet sub-step.
class VehicleController : public Component {
    ENG_TYPE(VehicleController)
public:
    // Indices into engineSources().
    enum EngineSound { Idle = 0, LowOn, MedOn, HighOn, LowOff, MedOff, HighOff, kEngineSoundCount };

    // Wheels (set in the prefab).
    Ref<VehicleWheel> frontLeftWheel, frontRightWheel, rearLeftWheel, rearRightWheel;

    // Control flags.
    bool canControl = true;          // the player's inputs drive the car
    bool externalController = false; // inputs come from game code
    bool engineRunning = true;
    bool highway = false;            // highway car: lane steering, no levelling hand in the air
    bool fullThrottle = false;       // throttle held at 1 whoever drives
    bool steeringHelper = true;      // steering assistance: keeps the velocity on the heading

    // Inputs.
    float throttleInput = 0.0f;
    float brakeInput = 0.0f;
    float steerInput = 0.0f;
    float handbrakeInput = 0.0f; // brakes every braked wheel whatever the direction; never reverses
    float boostInput = 1.0f;
    float boostMultiplier = 2.5f; // boostInput while nitro is engaged; multiplies the drive force

    // Engine and gearbox.
    float engineTorque = 2000.0f;  // N m at the driven wheels, summed
    float brakeTorque = 3500.0f;   // N m per braked wheel
    float maxSpeed = 140.0f;       // km/h; the drive force fades out towards it
    float maxReverseSpeed = 35.0f; // km/h
    float minEngineRPM = 900.0f;
    float maxEngineRPM = 7000.0f;
    int totalGears = 6;
    int currentGear = 0;           // 0-based; 0 while reversing
    int direction = 1;             // 1 forwards, -1 reversing
    float engineRPM = 900.0f;

    // Handling.
    float maxSteerAngle = 35.0f;       // degrees at low speed
    float highSpeedSteerAngle = 9.0f;  // degrees at maxSpeed
    float steeringRate = 160.0f;       // degrees per second the front wheels turn
    float steerHelperStrength = 0.6f;  // per second: share of the heading/velocity gap closed
    float downforce = 2.5f;            // N per (m/s)^2, while any wheel touches the ground
    float antiRoll = 9000.0f;          // N per metre of compression difference on an axle
    float rollInfluence = 0.25f;       // how high sideways forces act (0 at the centre of mass)
    float airStabilizer = 3.0f;        // 1/s: how fast the car levels itself while airborne
    float airDragCoefficient = 0.35f;  // N per (m/s)^2

    // Nitro.
    bool useNitro = true;          // nitro enabled
    float nitro = 100.0f;          // store, 0..100
    float nitroConsumption = 20.0f; // per second while boosting
    float nitroRegeneration = 0.0f; // per second while not boosting

    // Sounds (set in the prefab; any may be empty).
    Ref<AudioSource> engineSoundIdle, engineSoundLowOn, engineSoundMedOn, engineSoundHighOn, engineSoundLowOff,
        engineSoundMedOff, engineSoundHighOff;
    Ref<AudioSource> nitroSound;
    float maxEngineSoundVolume = 1.0f;
    float minEngineSoundPitch = 0.8f;
    float maxEngineSoundPitch = 1.7f;
    bool soundsOn = true;        // the sound switch
    bool autoEngineSounds = true; // the controller runs updateEngineSounds() itself each step

    // Speed of the car in km/h (body speed × 3.6), refreshed at the start of every step.
    float speed = 0.0f;

    // The car the player drives: the vehicle registry's active player vehicle.
    static VehicleController* playerCar();

    Rigidbody* rigid() const;
    // Signed speed along the car's forward axis, km/h.
    float forwardSpeed() const;
    // Front-left, front-right, rear-left, rear-right; null where a wheel is missing.
    std::array<VehicleWheel*, 4> allWheels() const;
    int groundedWheelCount() const;
    bool anyWheelGrounded() const { return groundedWheelCount() > 0; }
    bool allWheelsGrounded() const;
    bool nitroEngaged() const { return boostInput > 1.5f; }
    // Engages (boostInput = boostMultiplier) or releases (1) the nitro.
    void setNitroEngaged(bool engaged);
    bool isBoosting() const; // engaged, enabled and the store not empty

    // The sound switch: off stops every engine loop and the nitro sound and keeps them silent.
    void VehicleSoundsOnOff(bool on);
    // The package's engine sound step: starts the loops and sets their volume and pitch from
    // RPM and throttle; plays the nitro sound while boosting. Nothing while the switch is off.
    void updateEngineSounds();
    void stopEngineSounds();
    bool anyEngineSoundPlaying() const;
    std::array<AudioSource*, kEngineSoundCount> engineSources() const;
    // The nitro sound source, made on first use ("NOS Sound AudioSource", the settings' clip).
    AudioSource* nitroSoundSource();

    void startEngine();
    void killEngine();
    void setCanControl(bool state) { canControl = state; }
    void setExternalController(bool state) { externalController = state; }
    // Puts the car back on its wheels where it stands, heading kept, at rest.
    void resetVehicle();

    // Physics-step extensions, called in registration order; adding twice keeps one entry.
    void addStepExtension(VehicleStepExtension* extension);
    void removeStepExtension(VehicleStepExtension* extension);

    // Collisions of the player's car (the chase camera's kick listens to them).
    using CollisionListener = std::function<void(VehicleController&, const Collision&)>;
    static int addPlayerCollisionListener(CollisionListener listener);
    static void removePlayerCollisionListener(int id);

    void awake() override;
    void onEnable() override;
    void onDisable() override;
    void fixedUpdate() override;
    void onCollisionEnter(const Collision& c) override;
    ~VehicleController() override;

private:
    void readPlayerInputs();
    void updateMounts();
    void updateDrivetrain(float dt, bool player);
    void updateSkids();
    void checkAutoReset(float dt);
    void simulate(float h);
    struct GroundCandidates;
    bool probe(const Vec3& origin, const Vec3& direction, float length, const btRigidBody* self, RaycastHit& hit) const;
    float steerLimit() const;

    mutable Ref<Rigidbody> rigid_;             // rigid()'s last answer
    std::unique_ptr<GroundCandidates> ground_; // the objects near the wheels, gathered each step
    std::vector<VehicleStepExtension*> extensions_;
    PhysicsWorld* world_ = nullptr;
    int hookId_ = 0;
    Vec3 comLocal_{0.0f};
    float throttleBlend_ = 0.0f;
    float targetSteerAngle_ = 0.0f;
    float currentSteerAngle_ = 0.0f;
    float driveInput_ = 0.0f; // signed: + forwards, - reverse
    float brakeAmount_ = 0.0f;
    float flippedTime_ = 0.0f;
    float reverseHold_ = 0.0f;
    bool playerHandbrake_ = false;
};

} // namespace eng
