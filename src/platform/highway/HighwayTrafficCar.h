#pragma once
#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/core/TypeRegistry.h"

namespace eng {

class HighwayTraffic;
class Rigidbody;

// One car of the traffic pool (on the car's root, beside a kinematic Rigidbody): it keeps its
// lane at its own cruising speed, brakes for what is ahead in its lane, and now and then changes
// to a free neighbouring lane of its own direction, blinking `leftSignal` / `rightSignal` for
// `signalSeconds` before it moves over. Disabled, it stands still and leaves its body to whoever
// disabled it; OnReAligned() puts it back into its lane logic where it stands.
class HighwayTrafficCar : public Component {
    ENG_TYPE(HighwayTrafficCar)
public:
    Ref<GameObject> leftSignal, rightSignal; // indicator lights, blinking while signalling
    float cruiseSpeed = 80.0f;    // km/h, set by the pool when the car is placed
    float acceleration = 4.0f;    // m/s^2
    float braking = 9.0f;         // m/s^2
    float safeGap = 18.0f;        // m: brakes below this gap to the car ahead
    float signalSeconds = 1.2f;
    float changeSeconds = 1.6f;   // the sideways move
    float length = 4.6f;          // m, nose to tail

    int lane = 0;
    int targetLane = 0;
    int direction = 1;          // +1 along +z, -1 oncoming
    float speed = 0.0f;         // km/h now
    bool signalling = false;

    // Puts the car on `lane` at world z, heading `dir`, cruising at `kmh`.
    void placeAt(int lane, float z, int dir, float kmh);
    // Back into the lane logic from where the car stands: the nearest lane of its direction.
    void OnReAligned();
    bool changingLane() const { return lane != targetLane; }
    // Where the car stood after its last move (world), kept so the pool's many lookups each step
    // need not walk the hierarchy.
    const Vec3& at() const { return at_; }

    void awake() override;
    void fixedUpdate() override;
    void onDisable() override;

private:
    void steerLane(float dt);
    void blink(float dt);
    float laneChangeX() const;
    Ref<Rigidbody> body_;
    Vec3 at_{0.0f};
    float signalLeft_ = 0.0f;  // s of signalling before the move
    float moveT_ = 0.0f;       // 0..1 through the sideways move
    float fromX_ = 0.0f;
    float nextChange_ = 0.0f;  // s until the next lane-change wish
    float blinkT_ = 0.0f;
};

} // namespace eng
