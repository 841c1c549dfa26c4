#pragma once
#include <vector>

#include "platform/core/Math.h"

namespace eng {

class Collider;
class Rigidbody;
class GameObject;

// One point where two colliders touch, as seen from the receiving collider: `normal` points away
// from the other collider towards this one; `separation` is negative while they overlap.
struct ContactPoint {
    Vec3 point{0.0f};
    Vec3 normal{0.0f};
    float separation = 0.0f;
    Collider* thisCollider = nullptr;
    Collider* otherCollider = nullptr;
};

// What a collision callback receives. The pointers are valid for the duration of the callback.
struct Collision {
    Collider* collider = nullptr;       // the other collider
    Rigidbody* rigidbody = nullptr;     // the other collider's rigid body; null for a static collider
    GameObject* gameObject = nullptr;   // the other collider's object
    Collider* thisCollider = nullptr;   // the receiving side's collider
    // Velocity of the other body relative to this one when the contact began (or this step).
    Vec3 relativeVelocity{0.0f};
    // Impulse the contacts applied to this side's body during the step.
    Vec3 impulse{0.0f};
    std::vector<ContactPoint> contacts; // empty on exit

    int contactCount() const { return static_cast<int>(contacts.size()); }
};

} // namespace eng
