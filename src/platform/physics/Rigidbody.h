#pragma once
#include <memory>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/TypeRegistry.h"
#include "platform/physics/PhysicsHandle.h"
#include "platform/physics/PoseWatch.h"

class btRigidBody;
class btCompoundShape;

namespace eng {

class Collider;
class PhysicsWorld;

// A simulated body. Its shape is made of the solid colliders on its object and on descendants
// that have no rigid body of their own. The body starts from the object's world pose when the
// component is enabled, writes its pose back to the transform after every physics step, and
// follows the transform when game code moves it (a teleport, velocity kept).
//
// Drag works per physics step of length dt as v *= 1 / (1 + drag * dt), spread evenly over
// Bullet's sub-steps; Bullet's own damping stays off.
class Rigidbody : public Component {
    ENG_TYPE(Rigidbody)
public:
    // Bit flags for constraints(); the values match the usual editor numbering.
    enum Constraint : int {
        None = 0,
        FreezePositionX = 2,
        FreezePositionY = 4,
        FreezePositionZ = 8,
        FreezeRotationX = 16,
        FreezeRotationY = 32,
        FreezeRotationZ = 64,
        FreezePosition = FreezePositionX | FreezePositionY | FreezePositionZ,
        FreezeRotation = FreezeRotationX | FreezeRotationY | FreezeRotationZ,
        FreezeAll = FreezePosition | FreezeRotation,
    };
    enum class ForceMode { Force = 0, Impulse = 1, VelocityChange = 2, Acceleration = 5 };
    // Continuous: fast bodies are swept against what lies ahead so they cannot pass through thin
    // walls within one sub-step; it costs nothing while a body moves less than its own size.
    enum class CollisionDetection { Discrete = 0, Continuous = 1 };

    ~Rigidbody() override;

    float mass() const { return mass_; }
    void setMass(float mass);
    float drag() const { return drag_; }
    void setDrag(float drag);
    float angularDrag() const { return angularDrag_; }
    void setAngularDrag(float drag);
    bool isKinematic() const { return isKinematic_; }
    // Switching either way stops the body.
    void setIsKinematic(bool kinematic);
    bool useGravity() const { return useGravity_; }
    void setUseGravity(bool use);
    int constraints() const { return constraints_; }
    void setConstraints(int flags);
    bool freezeRotation() const { return (constraints_ & FreezeRotation) == FreezeRotation; }
    void setFreezeRotation(bool freeze);
    float maxAngularVelocity() const { return maxAngularVelocity_; }
    void setMaxAngularVelocity(float radiansPerSecond);
    CollisionDetection collisionDetectionMode() const { return collisionDetection_; }
    void setCollisionDetectionMode(CollisionDetection mode);
    // Mass-normalised kinetic energy below which the body may fall asleep.
    float sleepThreshold() const { return sleepThreshold_; }
    void setSleepThreshold(float threshold);

    // World-space velocity of the centre of mass (m/s) and angular velocity (rad/s).
    Vec3 velocity() const;
    void setVelocity(const Vec3& v);
    Vec3 angularVelocity() const;
    void setAngularVelocity(const Vec3& w);
    Vec3 getPointVelocity(const Vec3& worldPoint) const;

    // Force and Acceleration act over the coming physics step; Impulse and VelocityChange at once.
    // Kinematic bodies ignore forces.
    void addForce(const Vec3& force, ForceMode mode = ForceMode::Force);
    void addRelativeForce(const Vec3& localForce, ForceMode mode = ForceMode::Force);
    void addTorque(const Vec3& torque, ForceMode mode = ForceMode::Force);
    void addRelativeTorque(const Vec3& localTorque, ForceMode mode = ForceMode::Force);
    void addForceAtPosition(const Vec3& force, const Vec3& worldPosition, ForceMode mode = ForceMode::Force);
    // A blast at `position`: pushes away from it (from a point `upwardsModifier` below it, which
    // lifts the body), full strength at the body and fading linearly to nothing at `radius`
    // (radius 0: no fall-off). Applied at the point of the body's bounds nearest the blast.
    void addExplosionForce(float force, const Vec3& position, float radius, float upwardsModifier = 0.0f,
                           ForceMode mode = ForceMode::Force);

    // Centre of mass in the object's frame (rotation only, no scale). Automatic unless set: the
    // volume-weighted centre of the body's colliders.
    Vec3 centerOfMass() const;
    void setCenterOfMass(const Vec3& local);
    void resetCenterOfMass();
    Vec3 worldCenterOfMass() const;
    // Diagonal of the inertia tensor in the body frame (kg m²).
    Vec3 inertiaTensor() const;

    // Pose of the object as the body sees it. The setters teleport body and transform at once.
    Vec3 position() const;
    void setPosition(const Vec3& p);
    Quat rotation() const;
    void setRotation(const Quat& q);
    // Kinematic bodies glide to the target during the next step, pushing what is in the way;
    // other bodies are teleported.
    void movePosition(const Vec3& p);
    void moveRotation(const Quat& q);

    bool isSleeping() const;
    void sleep();
    void wakeUp();

    // The Bullet body while the component is enabled on an active object, else null. The
    // pointer stays the same until the component is disabled. Forces applied straight to it last
    // one Bullet sub-step only; use addForce for forces over the whole physics step.
    btRigidBody* bulletBody();
    // The solid colliders making up the body, in the order of the compound shape's children.
    const std::vector<Collider*>& colliders() const { return children_; }

    void onEnable() override;
    void onDisable() override;

private:
    friend class PhysicsWorld;
    friend class Collider;
    void markRebuild();
    void applyFactors();
    Vec3 objectPositionFromBody() const;

    float mass_ = 1.0f;
    float drag_ = 0.0f;
    float angularDrag_ = 0.05f;
    bool useGravity_ = true;
    bool isKinematic_ = false;
    int constraints_ = None;
    Vec3 centerOfMass_{0.0f};
    bool automaticCenterOfMass_ = true;
    float maxAngularVelocity_ = 7.0f;
    CollisionDetection collisionDetection_ = CollisionDetection::Continuous;
    float sleepThreshold_ = 0.005f;

    // Run-time state kept by the physics world.
    PhysicsWorld* world_ = nullptr;
    std::unique_ptr<btRigidBody> body_;
    std::unique_ptr<btCompoundShape> compound_;
    std::vector<Collider*> children_;
    PhysicsHandle handle_;
    PoseWatch watch_;
    Vec3 com_{0.0f};          // centre of mass in use, object frame
    Vec3 builtScale_{1.0f};
    Vec3 force_{0.0f};        // accumulated for the coming step, world space
    Vec3 torque_{0.0f};
    Vec3 preVelocity_{0.0f};  // before the current sub-step, for contact reports
    Vec3 targetPos_{0.0f};    // kinematic move target
    Quat targetRot_{1.0f, 0.0f, 0.0f, 0.0f};
    Vec3 startPos_{0.0f};
    Quat startRot_{1.0f, 0.0f, 0.0f, 0.0f};
    // Per-sub-step damping factors and what they were worked out for.
    float linearDamp_ = 1.0f, angularDamp_ = 1.0f;
    float dampDrag_ = -1.0f, dampAngularDrag_ = -1.0f, dampStep_ = 0.0f;
    int dampSubsteps_ = 0;
    int layer_ = 0;
    bool hasTarget_ = false;
    bool stepAwake_ = false;
    bool inWorld_ = false;
    bool needsRebuild_ = false;
};

} // namespace eng
