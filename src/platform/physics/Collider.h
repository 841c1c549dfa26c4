#pragma once
#include <memory>

#include "platform/core/Component.h"
#include "platform/core/TypeRegistry.h"
#include "platform/physics/Bounds.h"
#include "platform/physics/PhysicsHandle.h"
#include "platform/physics/PoseWatch.h"

class btCollisionShape;
class btCollisionObject;

namespace eng {

class PhysicsWorld;
class Rigidbody;

// Base of the collider components. A collider moves with the rigid body on its own object or on
// the nearest ancestor (its solid shape becomes part of that body); without one it is a static
// collider. A trigger reports enter, stay and exit instead of colliding. Colliders are taken out
// of the simulation while disabled or on an inactive object.
class Collider : public Component {
public:
    static void reflect(Fields<Collider>& f);
    ~Collider() override;

    bool isTrigger() const { return isTrigger_; }
    void setIsTrigger(bool trigger);
    // Surface values; where two colliders touch the two values are averaged.
    float friction() const { return friction_; }
    void setFriction(float f);
    float bounciness() const { return bounciness_; }
    void setBounciness(float b);

    // The rigid body this collider moves with; null for a static collider or one not in the world.
    Rigidbody* attachedRigidbody() const;
    // World-space box around the collider as the physics world sees it.
    Bounds bounds() const;
    // True while the collider takes part in the simulation.
    bool inWorld() const { return world_ != nullptr; }

    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

    // The shape around the collider's centre with the object's world scale applied. `convex` asks
    // for a convex shape (colliders on rigid bodies and triggers). Null when the collider's data is
    // unusable; the reason is logged with the object's path.
    virtual std::unique_ptr<btCollisionShape> createShape(const Vec3& scale, bool convex) = 0;
    // Centre of the shape in the object's local space.
    virtual Vec3 shapeCenter() const = 0;
    // Volume at the given scale; weights the automatic centre of mass of a body.
    virtual float volume(const Vec3& scale) const = 0;

protected:
    // Derived setters call this when the shape's parameters change.
    void shapeChanged();
    // Leaves the world and drops the shape; for derived destructors whose members the shape uses.
    void releaseShape();

private:
    friend class PhysicsWorld;
    friend class Rigidbody;

    bool isTrigger_ = false;
    float friction_ = 0.6f;
    float bounciness_ = 0.0f;

    // Run-time state kept by the physics world.
    PhysicsWorld* world_ = nullptr;
    Rigidbody* owner_ = nullptr;
    std::unique_ptr<btCollisionShape> shape_;
    std::unique_ptr<btCollisionObject> object_; // own object of a static collider or a trigger
    PhysicsHandle handle_;
    Vec3 localPos_{0.0f};                       // pose in the owning body's object frame
    Quat localRot_{1.0f, 0.0f, 0.0f, 0.0f};
    Vec3 builtScale_{1.0f};
    PoseWatch watch_;
    int layer_ = 0;
    bool needsPlacement_ = false;
    bool shapeDirty_ = true;
};

} // namespace eng
