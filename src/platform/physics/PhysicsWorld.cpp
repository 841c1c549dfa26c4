#include "platform/physics/PhysicsWorld.h"

namespace eng {
PhysicsWorld::PhysicsWorld() = default;
PhysicsWorld::~PhysicsWorld() = default;
void PhysicsWorld::step(float) {}
void PhysicsWorld::dispatchContacts() {}
} // namespace eng
