#pragma once

namespace eng {

class Collider;
class Rigidbody;

// What a Bullet collision object's user pointer points at: a rigid body's compound object or a
// collider's own object (a static collider or a trigger). Exactly one member is set.
struct PhysicsHandle {
    Rigidbody* body = nullptr;
    Collider* collider = nullptr;
};

} // namespace eng
