/*
 * Keeps a collider's settings and its place in the physics world in step. Enabling registers it,
 * and disabling or destroying it takes it out; world_ is null while it is outside, and the setters
 * then only store their values. Inside, changes are reported through colliderChanged(), and the
 * queries flush pending changes before they read the results.
 */
#include "platform/physics/Collider.h"

#include <btBulletDynamicsCommon.h>

#include "platform/core/Engine.h"
#include "platform/physics/BulletMath.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"

namespace eng {

void Collider::reflect(Fields<Collider>& f) {
    f.field("isTrigger", &Collider::isTrigger_)
        .field("friction", &Collider::friction_)
        .field("bounciness", &Collider::bounciness_);
}

Collider::~Collider() {
    if (world_) world_->unregisterCollider(*this);
}

void Collider::setIsTrigger(bool trigger) {
    if (trigger == isTrigger_) return;
    isTrigger_ = trigger;
    // A mesh may need its convex form now; every shape goes back through the builder.
    if (world_) world_->colliderChanged(*this, true);
}

// Negative friction becomes 0, but there is no upper limit. The false flag reports a surface
// change that needs no new shape.
void Collider::setFriction(float f) {
    friction_ = f < 0.0f ? 0.0f : f;
    if (world_) world_->colliderChanged(*this, false);
}

void Collider::setBounciness(float b) {
    bounciness_ = b < 0.0f ? 0.0f : (b > 1.0f ? 1.0f : b);
    if (world_) world_->colliderChanged(*this, false);
}

void Collider::releaseShape() {
    // Leave the world first, so that it does not keep using a shape that is about to be freed.
    if (world_) world_->unregisterCollider(*this);
    shape_.reset();
}

void Collider::shapeChanged() {
    shapeDirty_ = true;
    if (world_) world_->colliderChanged(*this, true);
}

Rigidbody* Collider::attachedRigidbody() const {
    if (!world_) return nullptr;
    // Pending changes may still alter the owner, so they are applied before it is read.
    world_->flushChanges();
    return owner_;
}

Bounds Collider::bounds() const {
    if (world_) world_->flushChanges();
    btVector3 lo, hi;
    // A static collider or a trigger has its own collision object, whose transform already places
    // the shape.
    if (object_ && object_->getCollisionShape()) {
        object_->getCollisionShape()->getAabb(object_->getWorldTransform(), lo, hi);
        return Bounds::fromMinMax(toVec3(lo), toVec3(hi));
    }
    if (owner_ && shape_ && world_) {
        if (btRigidBody* body = owner_->bulletBody()) {
            // A solid collider on a body has no object of its own. Its position in the body's
            // collider list doubles as its child index in the compound shape, so both must keep
            // the same order.
            const auto& kids = owner_->colliders();
            for (std::size_t i = 0; i < kids.size(); ++i) {
                if (kids[i] != this) continue;
                const btCollisionShape* whole = body->getCollisionShape();
                // A body may use this shape directly, without a compound; then there is no child
                // transform to apply.
                const btTransform at = whole == shape_.get()
                                           ? body->getWorldTransform()
                                           : body->getWorldTransform() *
                                                 static_cast<const btCompoundShape*>(whole)->getChildTransform(static_cast<int>(i));
                shape_->getAabb(at, lo, hi);
                return Bounds::fromMinMax(toVec3(lo), toVec3(hi));
            }
        }
    }
    // With no shape in the world, the result is a box of zero size at the collider's centre.
    return Bounds{transform().transformPoint(shapeCenter()), Vec3(0.0f)};
}

void Collider::onEnable() { Engine::current().physics().registerCollider(*this); }

void Collider::onDisable() {
    if (world_) world_->unregisterCollider(*this);
}

void Collider::onDestroy() {
    // Last moment this collider is alive: survivors of its pairs hear about it now.
    if (Engine::hasCurrent()) Engine::current().physics().deliverExitsOf(*this);
}

} // namespace eng
