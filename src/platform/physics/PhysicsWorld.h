#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/physics/Collision.h"
#include "platform/physics/Physics.h"
#include "platform/physics/PhysicsHandle.h"
#include "platform/physics/PoseWatch.h"

class btActionInterface;
class btBroadphaseInterface;
class btCollisionDispatcher;
class btCollisionObject;
class btDefaultCollisionConfiguration;
class btDiscreteDynamicsWorld;
class btSequentialImpulseConstraintSolver;

namespace eng {

class Collider;
class Component;
class GameObject;
class Rigidbody;

// The rigid-body world on Bullet: keeps the Bullet objects of the enabled colliders and rigid
// bodies, steps the simulation, reports triggers and collisions, and answers line tests.
//
// Bullet objects made here carry a PhysicsHandle in their user pointer and the object's layer in
// their user index; their broadphase group is StaticFilter (static colliders), KinematicFilter,
// DefaultFilter (moving bodies) or SensorTrigger (triggers), so Bullet-level ray callbacks can
// skip triggers with the mask AllFilter ^ SensorTrigger. Contact filtering (layers, the matrix,
// which kinds of objects meet) is done by the world's own pair filter.
class PhysicsWorld {
public:
    PhysicsWorld();
    ~PhysicsWorld();
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    // One physics step of `dt` seconds, run as substepsFor(dt) equal Bullet steps. Transform
    // moves made by game code since the last step are applied first; afterwards the bodies' poses
    // are written to their transforms and the trigger and collision changes are gathered.
    void step(float dt);
    // Trigger and collision callbacks gathered by the last step: exits first, then enters, then
    // stays, each in creation order of the collider pairs.
    void dispatchContacts();

    Vec3 gravity() const { return gravity_; }
    void setGravity(const Vec3& g);

    static constexpr float kMaxSubstep = 1.0f / 120.0f;
    // The smallest number of equal sub-steps of at most kMaxSubstep that make up `dt`.
    static int substepsFor(float dt);
    std::int64_t stepCount() const { return stepCount_; }

    // Line and volume tests (see Physics for the scene-wide forms). `ignore` leaves out one body.
    bool raycast(const Vec3& origin, const Vec3& direction, RaycastHit* hit, float maxDistance,
                 int layerMask = Physics::kAllLayers, QueryTriggers triggers = QueryTriggers::Ignore,
                 const Rigidbody* ignore = nullptr);
    std::vector<RaycastHit> raycastAll(const Vec3& origin, const Vec3& direction, float maxDistance,
                                       int layerMask = Physics::kAllLayers,
                                       QueryTriggers triggers = QueryTriggers::Ignore,
                                       const Rigidbody* ignore = nullptr);
    // The same into a list the caller keeps, so a query made every frame allocates nothing.
    void raycastAll(const Vec3& origin, const Vec3& direction, float maxDistance, std::vector<RaycastHit>& out,
                    int layerMask = Physics::kAllLayers, QueryTriggers triggers = QueryTriggers::Ignore,
                    const Rigidbody* ignore = nullptr);
    // Whether the ray's nearest hit, as raycast() finds it, is on a collider whose object carries
    // `tag`. A ray with no object carrying the tag within its reach skips the narrow tests.
    bool raycastMeetsTag(const Vec3& origin, const Vec3& direction, float maxDistance, std::string_view tag,
                         int layerMask = Physics::kAllLayers, QueryTriggers triggers = QueryTriggers::Ignore);
    // One hit of a ray test as it comes, before sorting (the world's own scratch list).
    struct RayHit {
        Collider* collider;
        const btCollisionObject* object;
        float fraction;
        Vec3 normal;
    };
    bool sphereCast(const Vec3& origin, float radius, const Vec3& direction, RaycastHit* hit, float maxDistance,
                    int layerMask = Physics::kAllLayers, QueryTriggers triggers = QueryTriggers::Ignore,
                    const Rigidbody* ignore = nullptr);
    std::vector<Collider*> overlapSphere(const Vec3& center, float radius, int layerMask = Physics::kAllLayers,
                                         QueryTriggers triggers = QueryTriggers::Ignore);

    void ignoreLayerCollision(int layerA, int layerB, bool ignore);
    bool layersCollide(int layerA, int layerB) const;

    // Applies transform moves made by game code now (the step does this by itself).
    void syncTransforms();
    // Builds what enabled components asked for (bodies, shapes, static objects) now; queries,
    // steps and bulletWorld() do this by themselves.
    void flushChanges();

    // For packages that work on Bullet directly (the vehicle).
    btDiscreteDynamicsWorld* bulletWorld();
    // Actions run inside every Bullet sub-step, after the bodies moved.
    void addAction(btActionInterface* action);
    void removeAction(btActionInterface* action);
    // Hooks run before every Bullet sub-step with its length, after the step's forces are applied.
    using SubstepHook = std::function<void(float seconds)>;
    int addSubstepHook(SubstepHook hook);
    void removeSubstepHook(int id);
    // The collider behind a Bullet object made here; for a rigid body's compound object,
    // `childIndex` picks the compound child (contact points' m_index0/1, ray hits' shape info).
    Collider* colliderOf(const btCollisionObject* object, int childIndex = -1) const;
    Rigidbody* rigidbodyOf(const btCollisionObject* object) const;

private:
    friend class Collider;
    friend class Rigidbody;
    struct PairFilter;

    struct PairKey {
        std::uint64_t a = 0, b = 0; // collider instance ids, a < b
        bool trigger = false;
        auto operator<=>(const PairKey&) const = default;
    };
    // A touching collider pair. Contact data is from the pair's view of collider `a`.
    struct PairState {
        PairKey key;
        Collider* a = nullptr;
        Collider* b = nullptr;
        bool announced = false; // enter delivered
        Vec3 relativeVelocity{0.0f};
        Vec3 impulse{0.0f};
        std::uint32_t firstContact = 0, contactCount = 0;
    };
    struct ContactEntry {
        PairKey key;
        Collider* a = nullptr;
        Collider* b = nullptr;
        int substep = 0;
        Vec3 relativeVelocity{0.0f};
        Vec3 impulse{0.0f};
        std::uint32_t firstContact = 0, contactCount = 0;
        std::uint32_t seq = 0; // arrival order, which breaks ties in the sort by pair
    };
    struct PendingExit {
        Ref<Collider> gone;
        Ref<Collider> survivor;
        bool trigger = false;
        Vec3 relativeVelocity{0.0f}; // from the survivor's view
    };
    enum class Phase { Enter, Stay, Exit };

    // Component life cycle.
    void registerCollider(Collider& c);
    void unregisterCollider(Collider& c);
    void colliderChanged(Collider& c, bool shape);
    void registerBody(Rigidbody& b);
    void unregisterBody(Rigidbody& b);
    void teleportBody(Rigidbody& b);
    void deliverExitsOf(Collider& gone);

    // Building.
    Rigidbody* findOwner(const Collider& c) const;
    void buildBody(Rigidbody& b);
    void placeOwnObject(Collider& c);
    void removeOwnObject(Collider& c);
    void placeFollower(Collider& c) const;
    void rebuildLists();
    void applyBodyFlags(Rigidbody& b);

    // Stepping.
    void gatherContacts(int substep);
    void finishPairs();
    void writeBack();
    void deliverPair(const PairState& p, Phase phase);
    void deliverSide(Collider& self, Collider& other, bool trigger, Phase phase, const PairState& p, bool flip);
    template <class F>
    void forEachRecipient(Collider& self, F&& call);
    PairState* findPair(const PairKey& key);

    bool pairAllowed(const PhysicsHandle& h0, const PhysicsHandle& h1) const;
    static const PhysicsHandle* handleOf(const btCollisionObject* o);
    static Collider* colliderAt(const PhysicsHandle& h, int childIndex);
    bool queryAccepts(const btCollisionObject* o, int layerMask, bool triggers, const btCollisionObject* ignore) const;
    bool carriesTag(const btCollisionObject* o, std::string_view tag) const;

    std::unique_ptr<btDefaultCollisionConfiguration> config_;
    std::unique_ptr<btCollisionDispatcher> dispatcher_;
    std::unique_ptr<btBroadphaseInterface> broadphase_;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
    std::unique_ptr<btDiscreteDynamicsWorld> world_;
    std::unique_ptr<PairFilter> filter_;

    Vec3 gravity_{0.0f, -9.81f, 0.0f};
    std::array<std::uint32_t, 32> layerMatrix_{};
    std::vector<Collider*> colliders_;  // registration order
    std::vector<Rigidbody*> bodies_;
    std::vector<Collider*> followers_;  // triggers riding on a body
    std::vector<Collider*> attached_;   // colliders on a body: compound children and followers
    // Watched chains of the static colliders, side by side so the per-step scan stays cheap.
    struct StaticWatch {
        Collider* collider;
        const GameObject* object;
        int layer;
        std::uint32_t first, count;
    };
    std::vector<StaticWatch> staticWatch_;
    std::vector<PoseWatch::Link> staticLinks_;
    bool staticScanNeeded_ = true;
    std::uint64_t staticWritesSeen_ = 0;
    std::vector<std::pair<int, SubstepHook>> substepHooks_;
    int nextHookId_ = 1;

    std::vector<ContactEntry> entries_;
    std::vector<ContactPoint> entryContacts_;
    std::vector<PairState> pairs_;      // sorted by key
    std::vector<PairState> nextPairs_;
    std::vector<ContactPoint> pairContacts_;
    std::vector<PairState> exitEvents_;
    std::vector<PairKey> enterEvents_;
    std::vector<PairKey> stayEvents_;
    std::vector<PairState> dispatchExits_;
    std::vector<PairKey> dispatchEnters_, dispatchStays_;
    bool dispatching_ = false;
    std::vector<RayHit> rayScratch_;
    std::vector<PendingExit> pendingExits_;
    struct Scratch {
        std::vector<Component*> recipients;
    };
    std::vector<std::unique_ptr<Scratch>> scratch_;      // per delivery depth
    std::vector<std::unique_ptr<Collision>> collisions_; // per delivery depth
    std::size_t depth_ = 0;

    std::int64_t stepCount_ = 0;
    bool dirty_ = false;
    bool ownershipDirty_ = false;
    bool stepping_ = false;
    bool flushing_ = false;
};

} // namespace eng
