/*
 * Mirrors the scene's colliders and rigid bodies into a Bullet world and steps it. Registration
 * and property changes mostly raise dirty flags, which flushChanges later turns into new shapes,
 * bodies and objects, though never in the middle of a step. A step first brings transforms written
 * by game code into Bullet, then runs equal sub-steps with targets, forces and damping, and
 * finally writes the resulting poses back. Bullet holds raw pointers to the shapes and handles, so
 * an object leaves the world before anything it points to is freed.
 */
#include "platform/physics/PhysicsWorld.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <btBulletDynamicsCommon.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/physics/BulletMath.h"
#include "platform/physics/Collider.h"
#include "platform/physics/MoversWorld.h"
#include "platform/physics/Rigidbody.h"

namespace eng {

namespace {

// Marks Bullet objects made here (user index 2), so foreign objects' user pointers are left alone.
constexpr int kOwnedTag = 0x5C7A3B;

// Surfaces meet with the average of their values.
btScalar averageFriction(const btCollisionObject* a, const btCollisionObject* b) {
    // Bullet multiplies the two values by default; here 0.4 against 0.8 gives 0.6 rather than
    // 0.32.
    return (a->getFriction() + b->getFriction()) * btScalar(0.5);
}
btScalar averageRestitution(const btCollisionObject* a, const btCollisionObject* b) {
    return (a->getRestitution() + b->getRestitution()) * btScalar(0.5);
}

// Rewrites the point as if the two bodies had been passed in the other order. The normal belongs
// to side B, so it flips along with the swap. Applying this twice restores the point.
void swapSides(btManifoldPoint& cp) {
    std::swap(cp.m_localPointA, cp.m_localPointB);
    std::swap(cp.m_positionWorldOnA, cp.m_positionWorldOnB);
    std::swap(cp.m_partId0, cp.m_partId1);
    std::swap(cp.m_index0, cp.m_index1);
    cp.m_normalWorldOnB = -cp.m_normalWorldOnB;
}

// Contacts against a triangle mesh take the normal of the face rather than of an inner edge,
// so things slide and roll over the seams between triangles. Bullet's helper expects the mesh
// as the second body of the point.
bool adjustMeshContact(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int part0, int index0,
                       const btCollisionObjectWrapper* w1, int part1, int index1) {
    // While a mesh is being tested, the wrapper carries the single triangle under test, so the
    // shape type to look for is the triangle's and not the mesh's.
    if (w1->getCollisionShape()->getShapeType() == TRIANGLE_SHAPE_PROXYTYPE) {
        btAdjustInternalEdgeContacts(cp, w1, w0, part1, index1);
    } else if (w0->getCollisionShape()->getShapeType() == TRIANGLE_SHAPE_PROXYTYPE) {
        // The helper needs the mesh as side B, so the point is turned round for it and then turned
        // back, because Bullet goes on using it in the order it came in.
        swapSides(cp);
        btAdjustInternalEdgeContacts(cp, w0, w1, part0, index0);
        swapSides(cp);
    }
    return true;
}

} // namespace

// Decides which objects may touch, before Bullet does any narrow-phase work on them.
struct PhysicsWorld::PairFilter : btOverlapFilterCallback {
    explicit PairFilter(const PhysicsWorld& w) : world(w) {}
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        const auto* h0 = handleOf(static_cast<const btCollisionObject*>(p0->m_clientObject));
        const auto* h1 = handleOf(static_cast<const btCollisionObject*>(p1->m_clientObject));
        // An object without the owned tag has no handle to judge by, so the usual group and mask
        // test decides, and both directions must agree.
        if (!h0 || !h1)
            return (p0->m_collisionFilterGroup & p1->m_collisionFilterMask) != 0 &&
                   (p1->m_collisionFilterGroup & p0->m_collisionFilterMask) != 0;
        // For two objects made here the groups and masks play no part; layers, triggers and body
        // kinds decide alone.
        return world.pairAllowed(*h0, *h1);
    }
    const PhysicsWorld& world;
};

PhysicsWorld::PhysicsWorld() {
    // These three hooks are Bullet globals, not members of a world, so they apply to each Bullet
    // world in the process.
    gContactAddedCallback = &adjustMeshContact;
    gCalculateCombinedFrictionCallback = &averageFriction;
    gCalculateCombinedRestitutionCallback = &averageRestitution;
    // One row per layer and one bit per other layer; with all bits set, all pairs collide.
    layerMatrix_.fill(0xFFFFFFFFu);
    config_ = std::make_unique<btDefaultCollisionConfiguration>();
    dispatcher_ = std::make_unique<btCollisionDispatcher>(config_.get());
    broadphase_ = std::make_unique<btDbvtBroadphase>();
    solver_ = std::make_unique<btSequentialImpulseConstraintSolver>();
    // The world keeps raw pointers to the four parts made above, so they are created before it and
    // outlive it in the destructor.
    world_ = std::make_unique<MoversWorld>(dispatcher_.get(), broadphase_.get(), solver_.get(), config_.get());
    filter_ = std::make_unique<PairFilter>(*this);
    broadphase_->getOverlappingPairCache()->setOverlapFilterCallback(filter_.get());
    // Static objects keep their bounds until they are moved; only moving objects are refreshed.
    world_->setForceUpdateAllAabbs(false);
    // Room for the contacts of a busy step up front, so that a race under way never grows these.
    constexpr std::size_t kPairs = 256, kPoints = 1024;
    entries_.reserve(kPairs);
    entryContacts_.reserve(kPoints);
    pairs_.reserve(kPairs);
    nextPairs_.reserve(kPairs);
    pairContacts_.reserve(kPoints);
    exitEvents_.reserve(kPairs);
    enterEvents_.reserve(kPairs);
    stayEvents_.reserve(kPairs);
    dispatchExits_.reserve(kPairs);
    dispatchEnters_.reserve(kPairs);
    dispatchStays_.reserve(kPairs);
    rayScratch_.reserve(64);
    world_->setGravity(toBt(gravity_));
}

PhysicsWorld::~PhysicsWorld() {
    // Normally every component has left already (the scene goes first); cut any that have not.
    for (Collider* c : colliders_) {
        if (c->object_) world_->removeCollisionObject(c->object_.get());
        c->object_.reset();
        c->world_ = nullptr;
        c->owner_ = nullptr;
    }
    for (Rigidbody* b : bodies_) {
        if (b->inWorld_) world_->removeRigidBody(b->body_.get());
        b->inWorld_ = false;
        b->body_.reset();
        b->compound_.reset();
        b->children_.clear();
        b->world_ = nullptr;
    }
    // Shapes go only after the loops above have taken out the objects and bodies that pointed to
    // them.
    for (Collider* c : colliders_) c->shape_.reset();
    // The reverse of construction: the world still reaches its broadphase and dispatcher while it
    // is torn down, and the filter goes last because the pair cache points to it.
    world_.reset();
    solver_.reset();
    broadphase_.reset();
    dispatcher_.reset();
    config_.reset();
    filter_.reset();
}

// ---- small helpers --------------------------------------------------------------------------

const PhysicsHandle* PhysicsWorld::handleOf(const btCollisionObject* o) {
    // The tag is tested before the user pointer is cast, since a foreign object's pointer may
    // refer to something else entirely.
    if (!o || o->getUserIndex2() != kOwnedTag) return nullptr;
    return static_cast<const PhysicsHandle*>(o->getUserPointer());
}

// Maps a compound child index to its collider, relying on children_ having the same order as the
// compound. An index out of range falls back to the first child, which is also the right answer
// for a body that uses its only shape directly. A body without colliders gives null.
Collider* PhysicsWorld::colliderAt(const PhysicsHandle& h, int childIndex) {
    if (h.collider) return h.collider;
    const auto& kids = h.body->children_;
    if (childIndex >= 0 && childIndex < static_cast<int>(kids.size())) return kids[static_cast<std::size_t>(childIndex)];
    return kids.empty() ? nullptr : kids.front();
}

Collider* PhysicsWorld::colliderOf(const btCollisionObject* object, int childIndex) const {
    const PhysicsHandle* h = handleOf(object);
    return h ? colliderAt(*h, childIndex) : nullptr;
}

Rigidbody* PhysicsWorld::rigidbodyOf(const btCollisionObject* object) const {
    const PhysicsHandle* h = handleOf(object);
    if (!h) return nullptr;
    // A trigger riding on a body reports that body; a static collider has no owner and gives null.
    return h->body ? h->body : h->collider->owner_;
}

bool PhysicsWorld::pairAllowed(const PhysicsHandle& h0, const PhysicsHandle& h1) const {
    Rigidbody* b0 = h0.body ? h0.body : h0.collider->owner_;
    Rigidbody* b1 = h1.body ? h1.body : h1.collider->owner_;
    if (b0 == b1) return false; // the same body, or two static colliders
    // The layers recorded at the last build are used, not the objects' present ones, so a layer
    // change counts once the object has been put back through a flush.
    const int l0 = h0.body ? h0.body->layer_ : h0.collider->layer_;
    const int l1 = h1.body ? h1.body->layer_ : h1.collider->layer_;
    if (!layersCollide(l0, l1)) return false;
    const bool t0 = h0.collider && h0.collider->isTrigger_;
    const bool t1 = h1.collider && h1.collider->isTrigger_;
    if (t0 || t1) return true; // a trigger and anything that moves
    // With no trigger involved, at least one side must be a dynamic body: kinematic against static
    // and kinematic against kinematic are both turned away.
    return (b0 && !b0->isKinematic_) || (b1 && !b1->isKinematic_);
}

bool PhysicsWorld::layersCollide(int a, int b) const {
    // An index out of range collides with nothing, which also keeps the array access and the shift
    // below within bounds.
    if (a < 0 || a > 31 || b < 0 || b > 31) return false;
    return (layerMatrix_[static_cast<std::size_t>(a)] >> b) & 1u;
}

void PhysicsWorld::ignoreLayerCollision(int a, int b, bool ignore) {
    if (a < 0 || a > 31 || b < 0 || b > 31) {
        Log::error("ignoreLayerCollision: layers must be 0 to 31, got " + std::to_string(a) + " and " + std::to_string(b));
        return;
    }
    // The matrix is kept symmetric by writing both rows. Ignoring layers 2 and 5 clears bit 5 of
    // row 2 and bit 2 of row 5, so layersCollide gives the same answer in either order.
    auto set = [&](int x, int y) {
        auto& row = layerMatrix_[static_cast<std::size_t>(x)];
        row = ignore ? (row & ~(1u << y)) : (row | (1u << y));
    };
    set(a, b);
    set(b, a);
    // Existing pairs were admitted under the old matrix: put the objects back through the filter.
    for (Collider* c : colliders_)
        if (c->object_) c->needsPlacement_ = true;
    for (Rigidbody* b2 : bodies_) b2->needsRebuild_ = true;
    dirty_ = true;
}

void PhysicsWorld::setGravity(const Vec3& g) {
    gravity_ = g;
    world_->setGravity(toBt(g));
    // Bullet only updates awake bodies; a gravity change should move sleeping ones too.
    for (Rigidbody* b : bodies_) {
        // Kinematic bodies and those that opted out hold zero gravity from applyBodyFlags and must
        // keep it. A body still waiting outside the world gets the new value but is not woken.
        if (!b->body_ || b->isKinematic_ || !b->useGravity_) continue;
        b->body_->setGravity(toBt(g));
        if (b->inWorld_) b->body_->activate(true);
    }
}

int PhysicsWorld::substepsFor(float dt) {
    // Written as a negated comparison so that NaN also ends here and gives one sub-step.
    if (!(dt > 0.0f)) return 1;
    // The small tolerance keeps rounding from adding a sub-step: a dt of 2.0001 times kMaxSubstep
    // still gives 2, while 2.5 times gives 3.
    return std::max(1, static_cast<int>(std::ceil(dt / kMaxSubstep - 1e-3f)));
}

btDiscreteDynamicsWorld* PhysicsWorld::bulletWorld() {
    // Callers get a world with pending changes already applied, except during a step, when the
    // flush holds back.
    flushChanges();
    return world_.get();
}

void PhysicsWorld::addAction(btActionInterface* action) { world_->addAction(action); }
void PhysicsWorld::removeAction(btActionInterface* action) { world_->removeAction(action); }

int PhysicsWorld::addSubstepHook(SubstepHook hook) {
    substepHooks_.emplace_back(nextHookId_, std::move(hook));
    return nextHookId_++;
}

void PhysicsWorld::removeSubstepHook(int id) {
    // The entry is emptied rather than erased, so a hook may be removed while step walks the list
    // by index. Step skips empty entries and drops them after its last sub-step.
    for (auto& h : substepHooks_)
        if (h.first == id) h.second = nullptr;
}

// ---- registration -------------------------------------------------------------------------------

void PhysicsWorld::registerCollider(Collider& c) {
    // Registering twice does nothing. The owning body is left open here and found at the next
    // flush, so colliders and bodies can register in any order.
    if (c.world_) return;
    c.world_ = this;
    c.owner_ = nullptr;
    c.handle_ = {nullptr, &c};
    c.needsPlacement_ = true;
    c.shapeDirty_ = true;
    colliders_.push_back(&c);
    ownershipDirty_ = dirty_ = true;
}

// Cuts every link to the collider before it goes: contact pairs, its own Bullet object, its place
// in the body and the world's lists, all of which hold raw pointers. The shape is freed last, once
// nothing in the world uses it.
void PhysicsWorld::unregisterCollider(Collider& c) {
    if (c.world_ != this) return;
    // Pairs the collider was in end now; the other side hears of it at the next dispatch.
    for (auto it = pairs_.begin(); it != pairs_.end();) {
        if (it->a != &c && it->b != &c) {
            ++it;
            continue;
        }
        // Only a pair whose start was announced owes an exit; any other is dropped silently.
        if (it->announced) {
            Collider* survivor = it->a == &c ? it->b : it->a;
            // The leaving collider is stored first whichever side it held, and the sign is flipped
            // when it was side a, so the velocity always has the same sense relative to the
            // survivor.
            const Vec3 rel = it->a == &c ? -it->relativeVelocity : it->relativeVelocity;
            pendingExits_.push_back({Ref<Collider>(&c), Ref<Collider>(survivor), it->key.trigger, rel});
        }
        it = pairs_.erase(it);
    }
    // Exits gathered by a step but not yet dispatched go the same way.
    for (auto it = exitEvents_.begin(); it != exitEvents_.end();) {
        if (it->a != &c && it->b != &c) {
            ++it;
            continue;
        }
        Collider* survivor = it->a == &c ? it->b : it->a;
        const Vec3 rel = it->a == &c ? -it->relativeVelocity : it->relativeVelocity;
        pendingExits_.push_back({Ref<Collider>(&c), Ref<Collider>(survivor), it->key.trigger, rel});
        it = exitEvents_.erase(it);
    }
    removeOwnObject(c);
    if (Rigidbody* b = c.owner_) {
        auto& kids = b->children_;
        const auto at = std::find(kids.begin(), kids.end(), &c);
        if (at != kids.end()) {
            if (b->body_->getCollisionShape() == c.shape_.get()) {
                // The body used this shape directly; it waits outside the world for its rebuild.
                if (b->inWorld_) world_->removeRigidBody(b->body_.get());
                b->inWorld_ = false;
                // The body must not go on pointing to the shape that is freed further down, so it
                // takes its own compound until the rebuild.
                b->body_->setCollisionShape(b->compound_.get());
                kids.clear();
            } else {
                // The compound drops the child by swapping the last one into its place; mirror that.
                const int i = static_cast<int>(at - kids.begin());
                // With children A, B, C, D, removing B leaves A, D, C in the compound, and the two
                // lines after this leave the same order in children_. Child indices reported by
                // Bullet therefore still name the right collider.
                b->compound_->removeChildShapeByIndex(i);
                b->compound_->recalculateLocalAabb();
                *at = kids.back();
                kids.pop_back();
            }
        }
        // Mass distribution, friction and sweep size all came from the full set of children, so
        // the body is rebuilt even though the compound is already correct.
        b->needsRebuild_ = true;
        dirty_ = true;
    }
    followers_.erase(std::remove(followers_.begin(), followers_.end(), &c), followers_.end());
    attached_.erase(std::remove(attached_.begin(), attached_.end(), &c), attached_.end());
    colliders_.erase(std::remove(colliders_.begin(), colliders_.end(), &c), colliders_.end());
    // The static watch list may hold this collider: the next flush rebuilds it before any scan.
    dirty_ = true;
    c.shape_.reset();
    c.shapeDirty_ = true;
    c.owner_ = nullptr;
    c.world_ = nullptr;
    c.watch_.clear();
}

void PhysicsWorld::colliderChanged(Collider& c, bool shape) {
    if (c.world_ != this) return;
    // Without the shape flag the existing shape is kept and only the placement is redone, which
    // picks up friction, bounciness, trigger state and layer again.
    if (shape) c.shapeDirty_ = true;
    c.needsPlacement_ = true;
    dirty_ = true;
}

void PhysicsWorld::registerBody(Rigidbody& b) {
    if (b.world_) return;
    b.world_ = this;
    b.handle_ = {&b, nullptr};
    b.compound_ = std::make_unique<btCompoundShape>(true, 0);
    // The mass and inertia are placeholders until buildBody works them out from the colliders. No
    // motion state is given: poses are written to the body and read from it directly.
    btRigidBody::btRigidBodyConstructionInfo info(b.isKinematic_ ? 0.0f : b.mass_, nullptr, b.compound_.get(),
                                                  btVector3(1, 1, 1) * (b.isKinematic_ ? 0.0f : b.mass_));
    const Transform& t = b.transform();
    info.m_startWorldTransform = toBt(t.position(), t.rotation());
    b.body_ = std::make_unique<btRigidBody>(info);
    b.body_->setUserPointer(&b.handle_);
    // Without this tag handleOf would treat the body as foreign and its contacts would lead to no
    // collider.
    b.body_->setUserIndex2(kOwnedTag);
    b.com_ = Vec3(0.0f);
    b.force_ = b.torque_ = Vec3(0.0f);
    b.hasTarget_ = false;
    b.inWorld_ = false;
    b.needsRebuild_ = true;
    bodies_.push_back(&b);
    // Colliders already registered on this object or below it may now belong to this body, so
    // owners are looked up afresh.
    ownershipDirty_ = dirty_ = true;
}

void PhysicsWorld::unregisterBody(Rigidbody& b) {
    if (b.world_ != this) return;
    if (b.inWorld_) world_->removeRigidBody(b.body_.get());
    b.inWorld_ = false;
    // Colliders outlive their body here. Each loses its owner and its own object, and the next
    // flush gives it to a body further up or makes it static.
    for (Collider* c : colliders_) {
        if (c->owner_ != &b) continue;
        removeOwnObject(*c);
        c->owner_ = nullptr;
        c->needsPlacement_ = true;
        // An owned collider's shape may be of another kind than a static one's, so it is built
        // again.
        c->shapeDirty_ = true;
    }
    // This works by the owner pointers cleared in the loop above, so it has to come after it.
    followers_.erase(std::remove_if(followers_.begin(), followers_.end(), [&](Collider* c) { return !c->owner_; }),
                     followers_.end());
    attached_.erase(std::remove_if(attached_.begin(), attached_.end(), [&](Collider* c) { return !c->owner_; }),
                    attached_.end());
    b.children_.clear();
    b.body_.reset();
    b.compound_.reset();
    b.watch_.clear();
    b.world_ = nullptr;
    bodies_.erase(std::remove(bodies_.begin(), bodies_.end(), &b), bodies_.end());
    ownershipDirty_ = dirty_ = true;
}

Rigidbody* PhysicsWorld::findOwner(const Collider& c) const {
    // The nearest body wins, starting with the collider's own object. A body that is no longer
    // alive or not registered with this world is passed over and the search continues upwards.
    for (const GameObject* g = &c.gameObject(); g; g = g->parent())
        for (const auto& comp : g->components())
            if (auto* b = dynamic_cast<Rigidbody*>(comp.get()); b && b->world_ == this && b->alive()) return b;
    return nullptr;
}

// ---- building -------------------------------------------------------------------------------

void PhysicsWorld::flushChanges() {
    // Inside a step (hooks, actions) rebuilding would put bodies back at the step's start pose;
    // changes wait for the next step.
    if (!dirty_ || flushing_ || stepping_) return;
    flushing_ = true;
    // Cleared before the work starts, so a change flagged while the flush is running is kept for
    // the next one.
    dirty_ = false;
    if (ownershipDirty_) {
        ownershipDirty_ = false;
        for (Collider* c : colliders_) {
            Rigidbody* owner = findOwner(*c);
            if (owner == c->owner_) continue;
            // Both the body that lost the collider and the one that gained it have new mass and
            // shape.
            if (c->owner_) c->owner_->needsRebuild_ = true;
            if (owner) owner->needsRebuild_ = true;
            c->owner_ = owner;
            c->needsPlacement_ = true;
            c->shapeDirty_ = true; // convex or exact mesh depends on the owner
        }
    }
    // Take out everything that is about to change, before any shape it uses goes.
    for (Collider* c : colliders_) {
        if (!c->needsPlacement_ && !c->shapeDirty_) continue;
        // A new shape always means a new placement, and for an owned collider a rebuilt body as
        // well, since the compound points to the old shape.
        c->needsPlacement_ = true;
        if (c->owner_) c->owner_->needsRebuild_ = true;
        removeOwnObject(*c);
    }
    for (Rigidbody* b : bodies_) {
        if (!b->needsRebuild_ || !b->inWorld_) continue;
        world_->removeRigidBody(b->body_.get());
        b->inWorld_ = false;
    }
    for (Collider* c : colliders_) {
        if (!c->shapeDirty_) continue;
        c->shapeDirty_ = false;
        c->shape_.reset();
        const Vec3 scale = c->transform().lossyScale();
        // The signed scale is kept for comparison in syncTransforms, while the shape gets absolute
        // values: a mirrored scale of -2 builds the same size as 2.
        c->builtScale_ = scale;
        c->shape_ = c->createShape(glm::abs(scale), c->owner_ != nullptr || c->isTrigger_);
    }
    // Bodies come before the colliders' own objects, because placing a trigger on a body reads the
    // centre of mass and pose that buildBody sets.
    for (Rigidbody* b : bodies_) {
        if (!b->needsRebuild_) continue;
        b->needsRebuild_ = false;
        buildBody(*b);
    }
    for (Collider* c : colliders_) {
        if (!c->needsPlacement_) continue;
        c->needsPlacement_ = false;
        c->layer_ = c->gameObject().layer();
        if (!c->shape_) continue;
        // A solid collider on a body already lives in that body's shape; only static colliders and
        // triggers get an object of their own.
        if (!c->owner_ || c->isTrigger_) placeOwnObject(*c);
    }
    rebuildLists();
    flushing_ = false;
}

// Sorts colliders by how they must be watched. Owned ones go to attached_, and those of them with
// an object of their own, the riding triggers, also to followers_. Static ones are packed for a
// fast scan.
void PhysicsWorld::rebuildLists() {
    followers_.clear();
    attached_.clear();
    staticWatch_.clear();
    staticLinks_.clear();
    for (Collider* c : colliders_) {
        if (c->owner_) {
            attached_.push_back(c);
            if (c->object_) followers_.push_back(c);
        } else if (c->object_) {
            // The chain as it was when the object was placed, so a move not yet applied still shows.
            const auto first = static_cast<std::uint32_t>(staticLinks_.size());
            // The chains lie end to end in one array and each entry stores where its own begins:
            // after chains of 3 and 2 links, the third starts at index 5.
            const auto& links = c->watch_.links();
            staticLinks_.insert(staticLinks_.end(), links.begin(), links.end());
            for (const PoseWatch::Link& l : links) l.t->markWatched();
            staticWatch_.push_back({c, &c->gameObject(), c->layer_, first, static_cast<std::uint32_t>(links.size())});
        }
    }
    // A chain may have moved between its capture and now, before its transforms were watched.
    staticScanNeeded_ = true;
}

void PhysicsWorld::removeOwnObject(Collider& c) {
    if (!c.object_) return;
    world_->removeCollisionObject(c.object_.get());
    c.object_.reset();
}

void PhysicsWorld::placeFollower(Collider& c) const {
    const Rigidbody& b = *c.owner_;
    // Bullet's body origin is the centre of mass, so it is first shifted back to the object's
    // origin. For an unrotated body at (0, 5, 0) with its centre at (0, 1, 0) that is (0, 4, 0),
    // and a trigger at local (0, 0, 2) lands on (0, 4, 2).
    const btTransform objectPose = b.body_->getWorldTransform() * btTransform(btQuaternion::getIdentity(), toBt(-b.com_));
    c.object_->setWorldTransform(objectPose * toBt(c.localPos_, c.localRot_));
}

void PhysicsWorld::placeOwnObject(Collider& c) {
    auto obj = std::make_unique<btCollisionObject>();
    obj->setCollisionShape(c.shape_.get());
    obj->setUserPointer(&c.handle_);
    obj->setUserIndex(c.layer_);
    obj->setUserIndex2(kOwnedTag);
    obj->setFriction(c.friction_);
    obj->setRestitution(c.bounciness_);
    int flags = c.isTrigger_ ? btCollisionObject::CF_NO_CONTACT_RESPONSE : 0;
    // Bullet calls the contact-added hook only for objects with this flag, so without it the seam
    // correction for meshes would not run.
    if (c.shape_->getShapeType() == TRIANGLE_MESH_SHAPE_PROXYTYPE) flags |= btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
    int group = c.isTrigger_ ? btBroadphaseProxy::SensorTrigger : btBroadphaseProxy::StaticFilter;
    c.object_ = std::move(obj);
    const Transform& t = c.transform();
    if (c.owner_) {
        // A trigger riding on a body: placed from the body before every sub-step.
        const Transform& bt = c.owner_->transform();
        // The offset is taken without the body's scale, because Bullet poses carry none and the
        // shape was already built at its scaled size.
        const Quat inv = glm::inverse(bt.rotation());
        c.localPos_ = inv * (t.transformPoint(c.shapeCenter()) - bt.position());
        c.localRot_ = glm::normalize(inv * t.rotation());
        // Kinematic and never sleeping, so that the world refreshes its bounds each sub-step as it
        // follows the body.
        flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
        c.object_->setCollisionFlags(flags);
        c.object_->forceActivationState(DISABLE_DEACTIVATION);
        placeFollower(c);
        c.watch_.capture(t, &bt);
    } else {
        flags |= btCollisionObject::CF_STATIC_OBJECT;
        c.object_->setCollisionFlags(flags);
        // Static and asleep is the state that lets MoversWorld leave the object out of its passes.
        // The pose must be set before adding, as the bounds are then computed just once.
        c.object_->forceActivationState(ISLAND_SLEEPING);
        c.object_->setWorldTransform(toBt(t.transformPoint(c.shapeCenter()), t.rotation()));
        c.watch_.capture(t); // copied into the world's list of static chains
    }
    world_->addCollisionObject(c.object_.get(), group, btBroadphaseProxy::AllFilter);
}

namespace {

// Inertia of the compound about the centre of mass: each child gets its share of the mass by
// volume; the tensor's off-diagonal terms are dropped (Bullet bodies take principal values).
btVector3 compoundInertia(const std::vector<const btCollisionShape*>& kids, const std::vector<float>& volumes, float mass, const Vec3& com,
                          const std::vector<Vec3>& pos, const std::vector<Quat>& rot) {
    // With no shapes there is nothing to derive from, so each axis gets a tenth of the mass: 10
    // gives 1.
    if (kids.empty()) return btVector3(1, 1, 1) * (mass * 0.1f);
    float total = 0;
    for (float v : volumes) total += v;
    glm::mat3 sum(0.0f);
    for (std::size_t i = 0; i < kids.size(); ++i) {
        // Volumes 1 and 3 split a mass of 8 into 2 and 6. If all volumes are zero the mass is
        // shared equally, which avoids dividing by zero.
        const float m = total > 0 ? mass * volumes[i] / total : mass / static_cast<float>(kids.size());
        btVector3 li(0, 0, 0);
        kids[i]->calculateLocalInertia(m, li);
        const glm::mat3 r = glm::mat3_cast(rot[i]);
        glm::mat3 local(0.0f);
        local[0][0] = li.x();
        local[1][1] = li.y();
        local[2][2] = li.z();
        const Vec3 d = pos[i] - com;
        // The child's own inertia is turned into the body's axes, then the parallel axis term is
        // added for its offset. A mass of 2 at (3, 0, 0) adds nothing about x and 18 about y and
        // z.
        sum += r * local * glm::transpose(r) + m * (glm::dot(d, d) * glm::mat3(1.0f) - glm::outerProduct(d, d));
    }
    // Bullet reads a zero principal value as no rotation about that axis, so tiny shapes are kept
    // just above it.
    auto floor = [](float x) { return std::max(x, 1e-6f); };
    return btVector3(floor(sum[0][0]), floor(sum[1][1]), floor(sum[2][2]));
}

} // namespace

// Builds the body's shape, mass and pose from its colliders and puts it into the world. The body
// must be outside the world on entry, as flushChanges ensures, and the colliders' shapes must
// already be up to date.
void PhysicsWorld::buildBody(Rigidbody& b) {
    btRigidBody* body = b.body_.get();
    // Remembered so that a rebuild does not stop a moving body; they are put back after it has
    // been added.
    const btVector3 lin = body->getLinearVelocity(), ang = body->getAngularVelocity();
    const Transform& t = b.transform();
    const Vec3 p = t.position();
    const Quat r = t.rotation();
    const Quat inv = glm::inverse(r);

    b.children_.clear();
    std::vector<Vec3> pos;
    std::vector<Quat> rot;
    std::vector<float> volumes;
    for (Collider* c : colliders_) {
        if (c->owner_ != &b || c->isTrigger_ || !c->shape_) continue;
        const Transform& ct = c->transform();
        c->localPos_ = inv * (ct.transformPoint(c->shapeCenter()) - p);
        c->localRot_ = glm::normalize(inv * ct.rotation());
        // A collider on the body's own object moves with it, and the body's watch covers that.
        // Only colliders on child objects can shift relative to the body and need a watch.
        if (&c->gameObject() == &b.gameObject()) c->watch_.clear();
        else c->watch_.capture(ct, &t);
        b.children_.push_back(c);
        pos.push_back(c->localPos_);
        rot.push_back(c->localRot_);
        volumes.push_back(c->volume(glm::abs(ct.lossyScale())));
    }
    Vec3 com(0.0f);
    if (!b.automaticCenterOfMass_) {
        com = b.centerOfMass_;
    } else {
        float total = 0;
        for (std::size_t i = 0; i < pos.size(); ++i) {
            com += pos[i] * volumes[i];
            total += volumes[i];
        }
        // The average weighted by volume: volumes 1 at x = 0 and 3 at x = 4 put the centre at x =
        // 3. Without any volume it stays at the object's origin.
        com = total > 0 ? com / total : Vec3(0.0f);
    }
    b.com_ = com;

    auto compound = std::make_unique<btCompoundShape>(true, static_cast<int>(b.children_.size()));
    // Children are shifted by the centre of mass because Bullet rotates a body about its shape's
    // origin.
    for (std::size_t i = 0; i < b.children_.size(); ++i)
        compound->addChildShape(toBt(pos[i] - com, rot[i]), b.children_[i]->shape_.get());
    // One collider centred on the body needs no compound around it; Bullet sweeps fast bodies
    // (continuous detection) only when their shape is convex itself.
    const bool single = b.children_.size() == 1 && glm::length(pos[0] - com) < 1e-6f &&
                        std::abs(std::abs(rot[0].w) - 1.0f) < 1e-6f;
    // The new shape is set before the old compound is replaced below, so the body never points to
    // a freed one. The compound is kept even when the single shape is used, since
    // unregisterCollider falls back on it.
    body->setCollisionShape(single ? b.children_[0]->shape_.get() : compound.get());
    b.compound_ = std::move(compound);

    if (b.isKinematic_) body->setMassProps(0, btVector3(0, 0, 0));
    else {
        std::vector<const btCollisionShape*> shapes;
        for (Collider* c : b.children_) shapes.push_back(c->shape_.get());
        body->setMassProps(b.mass_, compoundInertia(shapes, volumes, b.mass_, com, pos, rot));
    }

    const btTransform x = toBt(p + r * com, r);
    body->setWorldTransform(x);
    // Bullet derives a kinematic body's velocity from the difference to this second pose; left at
    // the old one, the jump would look like very fast motion.
    body->setInterpolationWorldTransform(x);
    // Drag is applied by step itself, so Bullet's own damping stays off.
    body->setDamping(0, 0);
    float friction = 0, bounce = 0;
    for (Collider* c : b.children_) {
        friction += c->friction_;
        bounce += c->bounciness_;
    }
    // At least 1, so a body without colliders does not divide by zero; it gets friction 0.6 and no
    // bounce.
    const float n = static_cast<float>(std::max<std::size_t>(b.children_.size(), 1));
    body->setFriction(b.children_.empty() ? 0.6f : friction / n);
    body->setRestitution(bounce / n);
    body->setUserIndex(t.gameObject().layer());
    b.layer_ = t.gameObject().layer();

    // Sweeping: once a body moves more than about its own size in one sub-step.
    float smallest = 0;
    if (!b.children_.empty()) {
        btVector3 lo, hi;
        body->getCollisionShape()->getAabb(btTransform::getIdentity(), lo, hi);
        const btVector3 half = (hi - lo) * 0.5f;
        // Half the thinnest side, over the whole shape and then each child: bounds of 4 by 1 by 2
        // give 0.5. One thin child is enough to lower the threshold.
        smallest = std::min({half.x(), half.y(), half.z()});
        for (std::size_t i = 0; i < b.children_.size(); ++i) {
            b.children_[i]->shape_->getAabb(btTransform::getIdentity(), lo, hi);
            const btVector3 h = (hi - lo) * 0.5f;
            smallest = std::min({smallest, h.x(), h.y(), h.z()});
        }
    }
    const bool sweep = b.collisionDetection_ == Rigidbody::CollisionDetection::Continuous && smallest > 0 && !b.isKinematic_;
    body->setCcdMotionThreshold(sweep ? smallest : 0.0f);
    // The swept sphere stays a little inside the shape, 0.45 for a smallest half extent of 0.5. A
    // threshold of zero turns sweeping off.
    body->setCcdSweptSphereRadius(sweep ? smallest * 0.9f : 0.0f);

    // Needed before adding as well: a mass of zero made Bullet mark the body static, and it would
    // be added as such if the kinematic flag did not replace that mark first.
    applyBodyFlags(b);
    body->updateInertiaTensor();
    const int group = b.isKinematic_ ? btBroadphaseProxy::KinematicFilter : btBroadphaseProxy::DefaultFilter;
    world_->addRigidBody(body, group, btBroadphaseProxy::AllFilter);
    applyBodyFlags(b); // adding resets gravity from the world's
    if (!b.isKinematic_) {
        // The factors scale the restored velocity per axis, so an axis with factor 0 does not get
        // its old speed back.
        body->setLinearVelocity(lin * body->getLinearFactor());
        body->setAngularVelocity(ang * body->getAngularFactor());
    }
    b.inWorld_ = true;
    b.hasTarget_ = false;
    // The pose just built becomes the baseline, so the next sync reacts only to later changes.
    b.watch_.capture(t);
    b.builtScale_ = t.lossyScale();
}

void PhysicsWorld::applyBodyFlags(Rigidbody& b) {
    btRigidBody* body = b.body_.get();
    const bool wasKinematic = body->isKinematicObject();
    int flags = body->getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
    if (b.isKinematic_) {
        body->setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
        body->forceActivationState(DISABLE_DEACTIVATION);
    } else {
        body->setCollisionFlags(flags);
        // Only undo what being kinematic set; a package may keep a body awake on purpose.
        if (wasKinematic) body->forceActivationState(ACTIVE_TAG);
    }
    // The flag stops the world from handing its gravity to the body when it is added or when world
    // gravity changes; the body's own gravity is set to match.
    if (b.useGravity_ && !b.isKinematic_) {
        body->setFlags(body->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
        body->setGravity(toBt(gravity_));
    } else {
        body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
        body->setGravity(btVector3(0, 0, 0));
    }
    // The threshold is a kinetic energy per unit of mass, so v = sqrt(2e): 0.005 becomes a speed
    // of 0.1. The same number limits both linear and angular speed.
    const float sleepSpeed = std::sqrt(2.0f * b.sleepThreshold_);
    body->setSleepingThresholds(sleepSpeed, sleepSpeed);
    b.applyFactors();
}

// ---- transforms ---------------------------------------------------------------------------------

void PhysicsWorld::teleportBody(Rigidbody& b) {
    // A pending rebuild runs first and already takes the new pose; what follows then repeats it
    // harmlessly and moves the riding triggers along.
    flushChanges();
    if (!b.inWorld_) return;
    const Transform& t = b.transform();
    const Quat r = t.rotation();
    const btTransform x = toBt(t.position() + r * b.com_, r);
    btRigidBody* body = b.body_.get();
    body->setWorldTransform(x);
    body->setInterpolationWorldTransform(x);
    body->updateInertiaTensor();
    if (!b.isKinematic_) body->activate(true);
    // Bounds are refreshed at once, since queries may come before the next step would do it.
    world_->updateSingleAabb(body);
    for (Collider* c : followers_) {
        if (c->owner_ != &b) continue;
        placeFollower(*c);
        world_->updateSingleAabb(c->object_.get());
    }
    // A move target set before the teleport would drag the body back, so it is dropped.
    b.hasTarget_ = false;
    b.watch_.capture(t);
}

void PhysicsWorld::syncTransforms() {
    flushChanges();
    for (Rigidbody* b : bodies_) {
        if (!b->inWorld_) continue;
        if (b->gameObject().layer() != b->layer_) {
            b->needsRebuild_ = true;
            dirty_ = true;
        }
        const PoseWatch::Change change = b->watch_.check();
        if (change == PoseWatch::Change::None) continue;
        // A new parent can mean a different owner for the colliders below it, so ownership is
        // resolved again.
        if (change == PoseWatch::Change::Parent) ownershipDirty_ = dirty_ = true;
        if (b->transform().lossyScale() != b->builtScale_) {
            b->needsRebuild_ = true;
            for (Collider* c : b->children_) c->shapeDirty_ = true;
            dirty_ = true;
        }
        // Rebuilds flagged above happen in the flush at the start of this call.
        teleportBody(*b);
    }
    // Only flags are raised in this loop; the flush waits until it is over because it rebuilds
    // attached_ itself.
    for (Collider* c : attached_) {
        if (c->object_ && c->gameObject().layer() != c->layer_) {
            c->needsPlacement_ = true;
            dirty_ = true;
        }
        const PoseWatch::Change change = c->watch_.check();
        if (change == PoseWatch::Change::None) continue;
        if (change == PoseWatch::Change::Parent) ownershipDirty_ = true;
        else if (c->transform().lossyScale() != c->builtScale_) c->shapeDirty_ = true;
        c->needsPlacement_ = true; // a child collider or trigger moved on its body
        dirty_ = true;
    }
    // Static colliders are many: their transforms are fetched ahead, and the ancestors they share
    // (a level's root) are checked once for a run of siblings rather than once per collider.
    // Nothing of theirs moved unless a watched transform was written since the last scan.
    if (!staticScanNeeded_ && Transform::watchedWrites() == staticWritesSeen_) {
        // Skipping the scan must not skip the flush, since the loops above may have flagged
        // changes.
        flushChanges();
        return;
    }
    staticScanNeeded_ = false;
    staticWritesSeen_ = Transform::watchedWrites();
    constexpr std::size_t kAhead = 8;
    const PoseWatch::Link* shared = nullptr; // ancestors of the last run, as that entry recorded them
    std::uint32_t sharedCount = 0;
    PoseWatch::Change sharedChange = PoseWatch::Change::None;
    for (std::size_t n = 0; n < staticWatch_.size(); ++n) {
        if (n + kAhead < staticWatch_.size()) {
            const StaticWatch& next = staticWatch_[n + kAhead];
            __builtin_prefetch(staticLinks_[next.first].t);
            __builtin_prefetch(next.object);
        }
        StaticWatch& w = staticWatch_[n];
        PoseWatch::Link* links = staticLinks_.data() + w.first;
        PoseWatch::Change change = PoseWatch::Change::None;
        // The first link is the collider's own transform and the rest are its ancestors. Under a
        // new parent the recorded ancestors no longer apply, so they are not checked.
        if (links[0].t->parent() != links[0].parent) {
            change = PoseWatch::Change::Parent;
        } else {
            if (!PoseWatch::unchanged(links[0])) change = PoseWatch::Change::Pose;
            if (w.count > 1) {
                // Ancestors recorded exactly as the previous entry's were give the same answer.
                bool same = shared && sharedCount == w.count - 1;
                for (std::uint32_t i = 0; same && i < sharedCount; ++i)
                    same = std::memcmp(&shared[i], &links[1 + i], sizeof(PoseWatch::Link)) == 0;
                if (!same) {
                    shared = links + 1;
                    sharedCount = w.count - 1;
                    sharedChange = PoseWatch::check(shared, sharedCount);
                }
                // A change among the ancestors replaces the collider's own, so a reparented
                // ancestor is not hidden by a mere move of the collider.
                if (sharedChange != PoseWatch::Change::None) change = sharedChange;
            }
        }
        Collider* c = w.collider;
        if (w.object->layer() != w.layer) {
            c->needsPlacement_ = true;
            dirty_ = true;
        }
        if (change == PoseWatch::Change::None) continue;
        if (change == PoseWatch::Change::Parent) {
            ownershipDirty_ = dirty_ = true;
            c->needsPlacement_ = true;
            continue;
        }
        const Transform& t = c->transform();
        if (t.lossyScale() != c->builtScale_) {
            c->shapeDirty_ = c->needsPlacement_ = true;
            dirty_ = true;
            // The flush places the object again and records a new chain, so moving it here would
            // be wasted; the same goes for the reparented case above.
            continue;
        }
        c->object_->setWorldTransform(toBt(t.transformPoint(c->shapeCenter()), t.rotation()));
        // The step's bounds pass leaves static objects out, so this is where a moved one gets new
        // bounds.
        world_->updateSingleAabb(c->object_.get());
        // The shared pointer may refer to these links. A sibling still holding the old records
        // then no longer matches them and is checked for itself.
        for (std::uint32_t i = 0; i < w.count; ++i) PoseWatch::refresh(links[i]);
        // rebuildLists copies chains from this watch, so it must be brought up to date too, or the
        // same move would show again after the next rebuild.
        c->watch_.capture(t);
    }
    flushChanges();
}

void PhysicsWorld::writeBack() {
    for (Rigidbody* b : bodies_) {
        if (!b->inWorld_) continue;
        Transform& t = b->transform();
        if (b->isKinematic_) {
            if (!b->hasTarget_) continue;
            // The exact target is written rather than Bullet's pose, so no rounding from the
            // interpolation reaches the transform.
            t.setPosition(b->targetPos_);
            t.setRotation(b->targetRot_);
            b->hasTarget_ = false;
        } else {
            if (!b->stepAwake_) continue; // asleep all step: nothing moved
            const btTransform& x = b->body_->getWorldTransform();
            const Quat r = toQuat(x.getRotation());
            // Bullet's position is the centre of mass; taking off the rotated offset gives the
            // object's origin.
            t.setPosition(toVec3(x.getOrigin()) - r * b->com_);
            t.setRotation(r);
        }
        // Without this the world's own write would look like a move by game code, and the next
        // sync would teleport and wake the body.
        b->watch_.refreshFirst();
    }
}

// ---- stepping -------------------------------------------------------------------------------

void PhysicsWorld::step(float dt) {
    // Zero, negative and NaN steps do nothing at all, and the step counter stays where it is.
    if (!(dt > 0.0f)) return;
    // Must come before stepping_ is set, because flushes are refused from then on.
    syncTransforms();
    const int n = substepsFor(dt);
    const float h = dt / static_cast<float>(n);
    entries_.clear();
    entryContacts_.clear();

    stepping_ = true;
    for (Rigidbody* bp : bodies_) {
        Rigidbody& b = *bp;
        b.stepAwake_ = false;
        // Per-sub-step damping factors that multiply to 1 / (1 + drag * dt) over the step.
        if (b.drag_ != b.dampDrag_ || b.angularDrag_ != b.dampAngularDrag_ || dt != b.dampStep_ || n != b.dampSubsteps_) {
            const float inv = 1.0f / static_cast<float>(n);
            // With drag 1, dt 0.5 and 4 sub-steps, the whole step should keep 1 / 1.5 = 0.667 of
            // the speed, so each sub-step keeps the fourth root, about 0.904. The result is cached
            // until drag, dt or the sub-step count changes.
            b.linearDamp_ = b.drag_ > 0 ? std::pow(1.0f / (1.0f + b.drag_ * dt), inv) : 1.0f;
            b.angularDamp_ = b.angularDrag_ > 0 ? std::pow(1.0f / (1.0f + b.angularDrag_ * dt), inv) : 1.0f;
            b.dampDrag_ = b.drag_;
            b.dampAngularDrag_ = b.angularDrag_;
            b.dampStep_ = dt;
            b.dampSubsteps_ = n;
        }
        if (b.isKinematic_ && b.hasTarget_ && b.inWorld_) {
            b.startPos_ = b.objectPositionFromBody();
            b.startRot_ = toQuat(b.body_->getWorldTransform().getRotation());
        }
    }

    for (int k = 0; k < n; ++k) {
        for (std::size_t i = 0; i < bodies_.size(); ++i) {
            Rigidbody& b = *bodies_[i];
            if (!b.inWorld_) continue;
            btRigidBody* body = b.body_.get();
            if (b.isKinematic_) {
                if (b.hasTarget_) {
                    // With 4 sub-steps this runs 0.25, 0.5, 0.75, 1, so the last one lands on the
                    // target. Moving in parts lets Bullet see a velocity and push what is in the
                    // way.
                    const float f = static_cast<float>(k + 1) / static_cast<float>(n);
                    const Vec3 p = glm::mix(b.startPos_, b.targetPos_, f);
                    const Quat r = slerpShortest(b.startRot_, b.targetRot_, f);
                    body->setWorldTransform(toBt(p + r * b.com_, r));
                }
            } else if (body->isActive()) {
                // Applied again in each sub-step because Bullet clears forces at the end of every
                // stepSimulation call.
                if (b.force_ != Vec3(0.0f)) body->applyCentralForce(toBt(b.force_));
                if (b.torque_ != Vec3(0.0f)) body->applyTorque(toBt(b.torque_));
                btVector3 v = body->getLinearVelocity() * b.linearDamp_ * body->getLinearFactor();
                btVector3 w = body->getAngularVelocity() * b.angularDamp_ * body->getAngularFactor();
                const float wl = w.length();
                // Scales the spin down without changing its axis: 14 against a limit of 7 is
                // halved.
                if (wl > b.maxAngularVelocity_ && wl > 0) w *= b.maxAngularVelocity_ / wl;
                body->setLinearVelocity(v);
                body->setAngularVelocity(w);
            }
            // Taken after damping but before the solver runs, so the velocity from before the
            // impact is still known when contacts are gathered.
            b.preVelocity_ = toVec3(body->getLinearVelocity());
            // One active sub-step is enough to have the pose written back; a body that falls
            // asleep partway has still moved.
            b.stepAwake_ = b.stepAwake_ || body->isActive();
        }
        // After the kinematic bodies have moved, so their triggers are tested at this sub-step's
        // pose.
        for (Collider* c : followers_) placeFollower(*c);
        for (std::size_t i = 0; i < substepHooks_.size(); ++i)
            if (substepHooks_[i].second) substepHooks_[i].second(h);
        // With zero as its sub-step limit, Bullet advances by exactly h in one go and keeps no
        // leftover time of its own.
        world_->stepSimulation(h, 0, h);
        gatherContacts(k);
    }
    substepHooks_.erase(std::remove_if(substepHooks_.begin(), substepHooks_.end(), [](const auto& x) { return !x.second; }),
                        substepHooks_.end());
    stepping_ = false;
    // Forces last for the whole step and are cleared only here, including those of sleeping
    // bodies, to which they were not applied.
    for (Rigidbody* b : bodies_) b->force_ = b->torque_ = Vec3(0.0f);
    writeBack();
    finishPairs();
    ++stepCount_;
}

} // namespace eng
