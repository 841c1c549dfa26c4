/*
 * Keeps a body's settings and passes them on to its Bullet body while a physics world holds it.
 * Changes to mass, centre of mass or collision mode only mark the body, and
 * PhysicsWorld::flushChanges does the work later; many readers and force calls flush first so that
 * they see current values. Continuous forces gather in force_ and torque_, while impulses and
 * velocity changes act on the Bullet body at once. Bullet places a body at its centre of mass, so
 * positions are converted by com_ on the way out. Outside a world, poses come from the transform.
 */
#include "platform/physics/Rigidbody.h"

#include <algorithm>
#include <cmath>

#include <btBulletDynamicsCommon.h>

#include "platform/core/FieldChecks.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/physics/BulletMath.h"
#include "platform/physics/PhysicsWorld.h"

namespace eng {

void Rigidbody::reflect(Fields<Rigidbody>& f) {
    // Fields are bound to the members themselves, not to the setters. Mass is the one with a
    // check.
    f.field("mass", &Rigidbody::mass_, checks::positive)
        .field("drag", &Rigidbody::drag_)
        .field("angularDrag", &Rigidbody::angularDrag_)
        .field("useGravity", &Rigidbody::useGravity_)
        .field("isKinematic", &Rigidbody::isKinematic_)
        .field("constraints", &Rigidbody::constraints_)
        .field("centerOfMass", &Rigidbody::centerOfMass_)
        .field("automaticCenterOfMass", &Rigidbody::automaticCenterOfMass_)
        .field("maxAngularVelocity", &Rigidbody::maxAngularVelocity_)
        .field("collisionDetectionMode", &Rigidbody::collisionDetection_)
        .field("sleepThreshold", &Rigidbody::sleepThreshold_);
}
ENG_REGISTER_COMPONENT(Rigidbody)

Rigidbody::~Rigidbody() {
    // A body destroyed while still registered must leave the world first, or the world would keep
    // a reference to a dead object.
    if (world_) world_->unregisterBody(*this);
}

void Rigidbody::onEnable() { Engine::current().physics().registerBody(*this); }

void Rigidbody::onDisable() {
    if (world_) world_->unregisterBody(*this);
}

// Both flags are needed: one tells which body changed, the other that the world has something to
// do. Several setters in a row can then share one rebuild.
void Rigidbody::markRebuild() {
    if (!world_) return;
    needsRebuild_ = true;
    world_->dirty_ = true;
}

void Rigidbody::setMass(float mass) {
    // Bullet takes a mass of zero to mean an immovable body, so the value is kept just above it.
    mass_ = std::max(mass, 1e-7f);
    markRebuild();
}

void Rigidbody::setDrag(float drag) { drag_ = std::max(drag, 0.0f); }
void Rigidbody::setAngularDrag(float drag) { angularDrag_ = std::max(drag, 0.0f); }

void Rigidbody::setIsKinematic(bool kinematic) {
    // Setting the same value again must not wipe velocities, gathered forces or a pending move.
    if (kinematic == isKinematic_) return;
    isKinematic_ = kinematic;
    // Gathered forces and a move target belong to the mode being left and must not carry over into
    // the new one.
    force_ = torque_ = Vec3(0.0f);
    hasTarget_ = false;
    if (body_) {
        body_->setLinearVelocity(btVector3(0, 0, 0));
        body_->setAngularVelocity(btVector3(0, 0, 0));
    }
    markRebuild();
    // Unlike the other setters, this one applies the change at once.
    if (world_) world_->flushChanges();
}

void Rigidbody::setUseGravity(bool use) {
    useGravity_ = use;
    if (world_ && body_) {
        world_->applyBodyFlags(*this);
        // A sleeping body would otherwise go on hanging where it is after gravity returns.
        if (use && !isKinematic_) body_->activate();
    }
}

void Rigidbody::setConstraints(int flags) {
    // Bits outside the known freeze flags are dropped.
    constraints_ = flags & FreezeAll;
    applyFactors();
}

void Rigidbody::setFreezeRotation(bool freeze) {
    // Only the rotation bits change; frozen position axes stay frozen.
    setConstraints(freeze ? (constraints_ | FreezeRotation) : (constraints_ & ~FreezeRotation));
}

void Rigidbody::setMaxAngularVelocity(float radiansPerSecond) { maxAngularVelocity_ = std::max(radiansPerSecond, 0.0f); }

void Rigidbody::setCollisionDetectionMode(CollisionDetection mode) {
    collisionDetection_ = mode;
    markRebuild();
}

void Rigidbody::setSleepThreshold(float threshold) {
    sleepThreshold_ = std::max(threshold, 0.0f);
    if (world_ && body_) world_->applyBodyFlags(*this);
}

void Rigidbody::applyFactors() {
    if (!body_) return;
    const int c = constraints_;
    const btVector3 lin(c & FreezePositionX ? 0 : 1, c & FreezePositionY ? 0 : 1, c & FreezePositionZ ? 0 : 1);
    const btVector3 ang(c & FreezeRotationX ? 0 : 1, c & FreezeRotationY ? 0 : 1, c & FreezeRotationZ ? 0 : 1);
    body_->setLinearFactor(lin);
    body_->setAngularFactor(ang);
    // The factors hold back later impulses but leave the present velocity alone, so it is cut
    // here: (3, 2, 0) with Y frozen becomes (3, 0, 0).
    body_->setLinearVelocity(body_->getLinearVelocity() * lin);
    body_->setAngularVelocity(body_->getAngularVelocity() * ang);
}

Vec3 Rigidbody::velocity() const { return body_ ? toVec3(body_->getLinearVelocity()) : Vec3(0.0f); }

void Rigidbody::setVelocity(const Vec3& v) {
    if (!body_ || isKinematic_) return;
    // Bullet does not apply the factor when a velocity is set directly, so frozen axes are masked
    // by hand. The body is then woken, as a sleeping one would not move.
    body_->setLinearVelocity(toBt(v) * body_->getLinearFactor());
    body_->activate();
}

Vec3 Rigidbody::angularVelocity() const { return body_ ? toVec3(body_->getAngularVelocity()) : Vec3(0.0f); }

void Rigidbody::setAngularVelocity(const Vec3& w) {
    if (!body_ || isKinematic_) return;
    body_->setAngularVelocity(toBt(w) * body_->getAngularFactor());
    body_->activate();
}

Vec3 Rigidbody::getPointVelocity(const Vec3& worldPoint) const {
    // Adds the speed due to spin. Turning at (0, 2, 0), a point 1 unit along +x from the centre of
    // mass gains (0, 0, -2).
    return velocity() + glm::cross(angularVelocity(), worldPoint - worldCenterOfMass());
}

void Rigidbody::addForce(const Vec3& force, ForceMode mode) {
    if (!body_ || isKinematic_) return;
    if (world_) world_->flushChanges(); // mass and constraints as set so far
    switch (mode) {
    case ForceMode::Force: force_ += force; break;
    // Turned into a force so that it gathers with the others: 3 on a mass of 2 adds 6.
    case ForceMode::Acceleration: force_ += force * mass_; break;
    case ForceMode::Impulse: body_->applyCentralImpulse(toBt(force)); break;
    case ForceMode::VelocityChange:
        // Works on the velocity directly, so mass plays no part, and frozen axes have to be masked
        // here.
        body_->setLinearVelocity(body_->getLinearVelocity() + toBt(force) * body_->getLinearFactor());
        break;
    }
    body_->activate();
}

void Rigidbody::addRelativeForce(const Vec3& localForce, ForceMode mode) { addForce(rotation() * localForce, mode); }

void Rigidbody::addTorque(const Vec3& torque, ForceMode mode) {
    if (!body_ || isKinematic_) return;
    if (world_) world_->flushChanges(); // mass and constraints as set so far
    switch (mode) {
    case ForceMode::Force: torque_ += torque; break;
    case ForceMode::Acceleration: {
        // Torque that gives this angular acceleration: I_world * alpha.
        const Quat r = rotation();
        // The inertia is known along the body's own axes, so the torque is turned into them,
        // scaled and turned back. Without rotation, (0, 3, 0) with inertia (1, 2, 1) gives (0, 6,
        // 0).
        torque_ += r * (inertiaTensor() * (glm::inverse(r) * torque));
        break;
    }
    case ForceMode::Impulse: body_->applyTorqueImpulse(toBt(torque)); break;
    case ForceMode::VelocityChange:
        body_->setAngularVelocity(body_->getAngularVelocity() + toBt(torque) * body_->getAngularFactor());
        break;
    }
    body_->activate();
}

void Rigidbody::addRelativeTorque(const Vec3& localTorque, ForceMode mode) { addTorque(rotation() * localTorque, mode); }

void Rigidbody::addForceAtPosition(const Vec3& force, const Vec3& worldPosition, ForceMode mode) {
    if (!body_ || isKinematic_) return;
    if (world_) world_->flushChanges(); // mass and constraints as set so far
    // Measured from the centre of mass, about which Bullet applies torque. A force through that
    // point causes no spin.
    const Vec3 arm = worldPosition - worldCenterOfMass();
    switch (mode) {
    case ForceMode::Force:
        force_ += force;
        torque_ += glm::cross(arm, force);
        break;
    case ForceMode::Acceleration:
        force_ += force * mass_;
        torque_ += glm::cross(arm, force * mass_);
        break;
    case ForceMode::Impulse: body_->applyImpulse(toBt(force), toBt(arm)); break;
    // Multiplying by mass makes the change in linear velocity independent of it, while the offset
    // still adds spin.
    case ForceMode::VelocityChange: body_->applyImpulse(toBt(force * mass_), toBt(arm)); break;
    }
    body_->activate();
}

void Rigidbody::addExplosionForce(float force, const Vec3& position, float radius, float upwardsModifier,
                                  ForceMode mode) {
    if (!body_ || isKinematic_) return;
    if (world_) world_->flushChanges();
    btVector3 lo, hi;
    body_->getAabb(lo, hi);
    // The point of the body's world box closest to the blast. A blast inside the box gives
    // distance 0 and so the full force.
    const Vec3 nearest = glm::clamp(position, toVec3(lo), toVec3(hi));
    const float distance = glm::length(nearest - position);
    if (radius > 0.0f && distance > radius) return;
    // With radius 10 and distance 4 the body gets 0.6 of the force. A radius of zero or less means
    // no limit and no falloff.
    const float falloff = radius > 0.0f ? 1.0f - distance / radius : 1.0f;
    // Lowering the source tilts the push upwards. The distance above still uses the real position,
    // so the strength is unaffected.
    const Vec3 from = position - Vec3(0.0f, upwardsModifier, 0.0f);
    Vec3 dir = nearest - from;
    // With no usable direction the push goes from the source towards the centre of mass, and
    // straight up if those coincide too. Normalizing a zero vector would give NaN.
    if (glm::length(dir) < 1e-6f) dir = worldCenterOfMass() - from;
    dir = glm::length(dir) < 1e-6f ? kUp : glm::normalize(dir);
    addForceAtPosition(dir * (force * falloff), nearest, mode);
}

Vec3 Rigidbody::centerOfMass() const {
    if (world_) world_->flushChanges();
    // In the world this is the value in use. Outside it an automatic centre is not known yet and
    // reads as zero.
    return inWorld_ ? com_ : (automaticCenterOfMass_ ? Vec3(0.0f) : centerOfMass_);
}

void Rigidbody::setCenterOfMass(const Vec3& local) {
    centerOfMass_ = local;
    automaticCenterOfMass_ = false;
    markRebuild();
}

void Rigidbody::resetCenterOfMass() {
    automaticCenterOfMass_ = true;
    markRebuild();
}

Vec3 Rigidbody::worldCenterOfMass() const {
    if (world_) world_->flushChanges();
    if (inWorld_) return toVec3(body_->getWorldTransform().getOrigin());
    return transform().position() + transform().rotation() * centerOfMass();
}

Vec3 Rigidbody::inertiaTensor() const {
    if (world_) world_->flushChanges();
    if (!body_) return Vec3(0.0f);
    const btVector3 inv = body_->getInvInertiaDiagLocal();
    // Bullet stores inverses, and a zero there means the axis cannot be turned. It is reported as
    // 0 rather than divided by.
    auto back = [](btScalar x) { return x != 0 ? 1.0f / x : 0.0f; };
    return {back(inv.x()), back(inv.y()), back(inv.z())};
}

// Needs an existing body, which position() ensures through inWorld_. With com_ (0, 1, 0), no
// rotation and the body at height 5, the object is at height 4.
Vec3 Rigidbody::objectPositionFromBody() const {
    const btTransform& x = body_->getWorldTransform();
    return toVec3(x.getOrigin()) - toQuat(x.getRotation()) * com_;
}

Vec3 Rigidbody::position() const {
    if (world_) world_->flushChanges();
    return inWorld_ ? objectPositionFromBody() : transform().position();
}

void Rigidbody::setPosition(const Vec3& p) {
    // The transform is written first and the world is then told to bring the body to it.
    transform().setPosition(p);
    if (world_) world_->teleportBody(*this);
}

Quat Rigidbody::rotation() const {
    if (world_) world_->flushChanges();
    return inWorld_ ? toQuat(body_->getWorldTransform().getRotation()) : transform().rotation();
}

void Rigidbody::setRotation(const Quat& q) {
    transform().setRotation(q);
    if (world_) world_->teleportBody(*this);
}

void Rigidbody::movePosition(const Vec3& p) {
    if (!isKinematic_ || !world_) return setPosition(p);
    // A first move fills in the other half of the target with the present pose. Calling
    // movePosition and moveRotation in either order then keeps both values.
    if (!hasTarget_) targetRot_ = rotation();
    targetPos_ = p;
    hasTarget_ = true;
}

void Rigidbody::moveRotation(const Quat& q) {
    if (!isKinematic_ || !world_) return setRotation(q);
    if (!hasTarget_) targetPos_ = position();
    targetRot_ = glm::normalize(q);
    hasTarget_ = true;
}

bool Rigidbody::isSleeping() const {
    return body_ && inWorld_ && body_->getActivationState() == ISLAND_SLEEPING;
}

void Rigidbody::sleep() {
    if (!body_ || isKinematic_) return;
    // Velocities are cleared so that the body does not resume its old motion on waking.
    body_->setLinearVelocity(btVector3(0, 0, 0));
    body_->setAngularVelocity(btVector3(0, 0, 0));
    body_->setActivationState(ISLAND_SLEEPING);
}

void Rigidbody::wakeUp() {
    // The forced form also wakes kinematic bodies, which plain activate() leaves alone.
    if (body_) body_->activate(true);
}

btRigidBody* Rigidbody::bulletBody() {
    // Flushed first so that the caller gets the body with all changes applied. Ownership stays
    // here, and the result is null while there is no body.
    if (world_) world_->flushChanges();
    return body_.get();
}

} // namespace eng
