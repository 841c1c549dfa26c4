#pragma once
#include "platform/core/Math.h"

namespace eng {

// The rigid-body world on Bullet. (Filled in with bodies, colliders, contacts and line tests.)
class PhysicsWorld {
public:
    PhysicsWorld();
    ~PhysicsWorld();
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    // One physics step of `dt` seconds (Bullet may sub-step inside it).
    void step(float dt);
    // Trigger enter/stay/exit and collision callbacks gathered by the last step.
    void dispatchContacts();

    Vec3 gravity() const { return gravity_; }
    void setGravity(const Vec3& g) { gravity_ = g; }

private:
    Vec3 gravity_{0.0f, -9.81f, 0.0f};
};

} // namespace eng
