// The world's queries: ray tests, sphere sweeps and overlaps, filtered by layer and trigger rules.
#include "platform/physics/PhysicsWorld.h"

#include <algorithm>
#include <cmath>

#include <btBulletDynamicsCommon.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include "platform/core/GameObject.h"
#include "platform/physics/BulletMath.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"

namespace eng {

namespace {

// Caps every ray and sweep, so an infinite maxDistance still gives a finite end point. Nothing
// farther than 100000 units from the origin is found.
constexpr float kMaxRayLength = 1.0e5f;

// The layer wraps modulo 32, so 33 gives the same bit as 1. Shifting an unsigned one lets layer 31
// reach the top bit without signed overflow.
int layerBit(int layer) { return static_cast<int>(1u << (static_cast<unsigned>(layer) & 31u)); }

// A ray's ends as the Bullet tests take them; false for no ray at all.
struct RaySpan {
    btVector3 from, to;
    float dist = 0.0f;
};
bool raySpan(const Vec3& origin, const Vec3& direction, float maxDistance, RaySpan& out) {
    // The direction needs no particular length: (0, 0, 2) with maxDistance 10 ends 10 units along
    // +z. A hit fraction times `dist` is therefore a distance in world units.
    const float len = glm::length(direction);
    // Written as negated comparisons so that NaN is refused along with zero and negative values.
    // `out` is left untouched in that case.
    if (!(len > 0.0f) || !(maxDistance > 0.0f)) return false;
    out.dist = std::min(maxDistance, kMaxRayLength);
    out.from = toBt(origin);
    out.to = toBt(origin + direction / len * out.dist);
    return true;
}

} // namespace

// The coarse filter, asked per object before any shape test. A null `ignore` leaves nothing out,
// and an object without a handle passes whatever the mask says.
bool PhysicsWorld::queryAccepts(const btCollisionObject* o, int layerMask, bool triggers, const btCollisionObject* ignore) const {
    if (o == ignore) return false;
    const PhysicsHandle* h = handleOf(o);
    if (!h) return true;
    // A body can hold colliders on different layers, so refusing it here by one layer could lose a
    // child that the mask does want. acceptedCollider applies the mask once the child is known.
    if (h->body) return true; // each child is checked when hit
    if (!triggers && h->collider->isTrigger_) return false;
    return (layerMask & layerBit(h->collider->gameObject().layer())) != 0;
}

namespace {

// Which collider of a hit object was hit, and whether the query wants it.
Collider* acceptedCollider(const PhysicsWorld& w, const btCollisionObject* o, const btCollisionWorld::LocalShapeInfo* info,
                           int layerMask, Collider*& out) {
    // Bullet gives the index of the child hit in a compound through m_triangleIndex. The info is
    // null for a plain shape, and -1 then stands for no child.
    out = w.colliderOf(o, info ? info->m_triangleIndex : -1);
    // Only colliders of a rigidbody need the mask here; the others already met it in queryAccepts.
    if (out && w.rigidbodyOf(o) && !(layerMask & layerBit(out->gameObject().layer()))) out = nullptr;
    return out;
}

// What a query lets through: its layer mask, whether triggers count, and a body to leave out.
struct QueryFilter {
    const PhysicsWorld& world;
    int mask;
    bool triggers;
    const btCollisionObject* ignore;
    // The pointer to queryAccepts is formed inside PhysicsWorld's own methods and handed in, so
    // this helper can call it without naming the method itself.
    bool (PhysicsWorld::*accepts)(const btCollisionObject*, int, bool, const btCollisionObject*) const;
    bool admits(btBroadphaseProxy* proxy) const {
        return (world.*accepts)(static_cast<const btCollisionObject*>(proxy->m_clientObject), mask, triggers, ignore);
    }
};

// Keeps the nearest accepted hit. Bullet's base class stores the object, point and normal, while
// `hit` adds which collider of that object it was.
struct ClosestRay : btCollisionWorld::ClosestRayResultCallback {
    ClosestRay(const btVector3& from, const btVector3& to, QueryFilter f) : ClosestRayResultCallback(from, to), filter(f) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override { return filter.admits(proxy); }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        Collider* c = nullptr;
        // An object for which colliderOf finds nothing skips the mask check and can still be the
        // hit, with `hit` left null. Callers must therefore allow a hit without a collider.
        const bool ours = filter.world.colliderOf(r.m_collisionObject) != nullptr;
        // Returning the fraction unchanged refuses the hit without shortening the ray. A refused
        // child at 0.3 thus does not hide an accepted one at 0.6.
        if (ours && !acceptedCollider(filter.world, r.m_collisionObject, r.m_localShapeInfo, filter.mask, c))
            return m_closestHitFraction;
        // Set together with the base class's record, so the collider and the stored object
        // describe the same hit. A later, nearer hit replaces both.
        hit = c;
        return ClosestRayResultCallback::addSingleResult(r, normalInWorldSpace);
    }
    QueryFilter filter;
    Collider* hit = nullptr;
};

} // namespace

bool PhysicsWorld::raycast(const Vec3& origin, const Vec3& direction, RaycastHit* hit, float maxDistance, int layerMask,
                           QueryTriggers triggers, const Rigidbody* ignore) {
    // Pending changes are applied before the ignored body is looked up and before the ray is shot,
    // so the query sees colliders and bodies as last set.
    flushChanges();
    RaySpan ray;
    if (!raySpan(origin, direction, maxDistance, ray)) return false;
    const btVector3 &from = ray.from, &to = ray.to;
    const float dist = ray.dist;
    ClosestRay cb(from, to, QueryFilter{*this, layerMask, triggers == QueryTriggers::Collide,
                                        ignore && ignore->inWorld_ ? ignore->body_.get() : nullptr, &PhysicsWorld::queryAccepts});
    // Bullet's default ray against convex shapes misses along long thin boxes (road pieces); the
    // convex-cast test finds those but can miss huge ones (fail volumes): try one, then the other.
    cb.m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
    world_->rayTest(from, to, cb);
    // The second test runs only after a complete miss. Any hit of the convex-cast test is final,
    // and the two results are not compared.
    if (!cb.hasHit()) {
        cb.m_flags &= ~static_cast<unsigned>(btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest);
        cb.m_closestHitFraction = 1.0f;
        world_->rayTest(from, to, cb);
    }
    if (!cb.hasHit()) return false;
    if (hit) {
        hit->point = toVec3(cb.m_hitPointWorld);
        const Vec3 n = toVec3(cb.m_hitNormalWorld);
        // Normalizing a zero vector would give NaN, so a zero normal is passed on as it is.
        hit->normal = glm::length(n) > 0 ? glm::normalize(n) : n;
        // The fraction runs from 0 at the origin to 1 at the ray's end: 0.25 on a ray of 40 units
        // is a distance of 10.
        hit->distance = cb.m_closestHitFraction * dist;
        hit->collider = cb.hit;
        hit->rigidbody = rigidbodyOf(cb.m_collisionObject);
    }
    return true;
}

// For a body, one tagged child is enough, even if a ray would hit another child. That makes this a
// coarse test, and raycastMeetsTag still checks the object actually hit.
bool PhysicsWorld::carriesTag(const btCollisionObject* o, std::string_view tag) const {
    const PhysicsHandle* h = handleOf(o);
    if (!h) return false;
    if (h->collider) return h->collider->gameObject().compareTag(tag);
    for (const Collider* c : h->body->children_)
        if (c && c->gameObject().compareTag(tag)) return true;
    return false;
}

namespace {

// Whether a ray can meet a box object at all: the ray against the box grown by a slack far wider
// than the ray tests' tolerances. Any other shape: it may.
bool mayMeet(const btCollisionObject& o, const btVector3& from, const btVector3& to) {
    const btCollisionShape* shape = o.getCollisionShape();
    // The answer may err only towards true, because a false lets the caller skip the exact ray
    // test. Shapes that are not boxes are therefore let through.
    if (!shape || shape->getShapeType() != BOX_SHAPE_PROXYTYPE) return true;
    constexpr btScalar kSlack = 0.05f;
    // In the box's own frame its faces lie square to the axes, so each axis can be tested by
    // itself however the box is turned.
    const btTransform inv = o.getWorldTransform().inverse();
    const btVector3 a = inv(from), d = inv(to) - a;
    const btVector3 h = static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin() + btVector3(kSlack, kSlack, kSlack);
    // The stretch of the ray, as fractions of its length, that lies between the faces of every
    // axis handled so far. It starts as the whole ray and can only shrink.
    btScalar lo = 0, hi = 1;
    for (int i = 0; i < 3; ++i) {
        // A ray parallel to these faces would divide by almost zero. It either starts outside them
        // and never gets in, or lies between them and this axis sets no limit.
        if (std::fabs(d[i]) < btScalar(1e-9)) {
            if (std::fabs(a[i]) > h[i]) return false;
            continue;
        }
        // Where the ray crosses the two faces. With h 1.05, a -5 and d 10 these are 0.395 and
        // 0.605. A negative d swaps their order, hence the min and max below.
        const btScalar t1 = (-h[i] - a[i]) / d[i], t2 = (h[i] - a[i]) / d[i];
        lo = std::max(lo, std::min(t1, t2));
        hi = std::min(hi, std::max(t1, t2));
        // The ray leaves one pair of faces before it enters another, so at no point is it inside
        // all three.
        if (lo > hi) return false;
    }
    return true;
}

// Whether any object the ray may meet carries a tag, among those whose broadphase box touches the
// box round the ray.
struct TagNear : btBroadphaseAabbCallback {
    TagNear(const PhysicsWorld& w, std::string_view t, bool (PhysicsWorld::*c)(const btCollisionObject*, std::string_view) const,
            const btVector3& from, const btVector3& to)
        : world(w), tag(t), carries(c), from(from), to(to) {}
    bool process(const btBroadphaseProxy* proxy) override {
        const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        found = (world.*carries)(o, tag) && mayMeet(*o, from, to);
        return !found;
    }
    const PhysicsWorld& world;
    std::string_view tag;
    bool (PhysicsWorld::*carries)(const btCollisionObject*, std::string_view) const;
    btVector3 from, to;
    bool found = false;
};

} // namespace

// Asks about the nearest accepted hit, not about everything along the ray: a tagged object behind
// an untagged one gives false.
bool PhysicsWorld::raycastMeetsTag(const Vec3& origin, const Vec3& direction, float maxDistance, std::string_view tag,
                                   int layerMask, QueryTriggers triggers) {
    // The broadphase boxes are read before raycast makes its own flush, so they must be brought up
    // to date here.
    flushChanges();
    RaySpan ray;
    if (!raySpan(origin, direction, maxDistance, ray)) return false;
    // The ray meets only objects whose broadphase box it passes through, and those boxes touch the
    // box round the ray's ends (widened against rounding), so where none of them carries the tag,
    // or none that does lies across the ray, the narrow tests can be left out.
    btVector3 lo = ray.from, hi = ray.from;
    // Sorting each axis makes the box valid for any direction. From z 5 to z -5 it spans -5 to 5,
    // and the margin widens that to -5.05 and 5.05.
    lo.setMin(ray.to);
    hi.setMax(ray.to);
    const btVector3 margin(0.05f, 0.05f, 0.05f);
    TagNear near(*this, tag, &PhysicsWorld::carriesTag, ray.from, ray.to);
    world_->getBroadphase()->aabbTest(lo - margin, hi + margin, near);
    if (!near.found) return false;
    RaycastHit hit;
    // The layer mask and trigger rule come in only here, as the broadphase step looks at tags
    // alone. A hit may have no game object, so that is checked before the tag.
    return raycast(origin, direction, &hit, maxDistance, layerMask, triggers) && hit.gameObject() &&
           hit.gameObject()->compareTag(tag);
}

namespace {

// Collects hits instead of keeping the nearest. An object without an accepted collider is dropped,
// where ClosestRay could report it with a null one.
struct AllRay : btCollisionWorld::RayResultCallback {
    AllRay(QueryFilter f, std::vector<PhysicsWorld::RayHit>& out) : filter(f), hits(out) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override { return filter.admits(proxy); }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        Collider* c = nullptr;
        if (!acceptedCollider(filter.world, r.m_collisionObject, r.m_localShapeInfo, filter.mask, c)) return m_closestHitFraction;
        m_collisionObject = r.m_collisionObject;
        // A local normal needs only the object's rotation. Applying the whole transform would add
        // its position to a direction.
        const btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                               : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        hits.push_back({c, r.m_collisionObject, r.m_hitFraction, toVec3(n)});
        return m_closestHitFraction; // keep going: every hit
    }
    QueryFilter filter;
    std::vector<PhysicsWorld::RayHit>& hits;
};

} // namespace

std::vector<RaycastHit> PhysicsWorld::raycastAll(const Vec3& origin, const Vec3& direction, float maxDistance, int layerMask,
                                                 QueryTriggers triggers, const Rigidbody* ignore) {
    std::vector<RaycastHit> out;
    raycastAll(origin, direction, maxDistance, out, layerMask, triggers, ignore);
    return out;
}

void PhysicsWorld::raycastAll(const Vec3& origin, const Vec3& direction, float maxDistance, std::vector<RaycastHit>& out,
                              int layerMask, QueryTriggers triggers, const Rigidbody* ignore) {
    flushChanges();
    // Cleared before the early return, so an unusable ray leaves an empty list and not the hits of
    // an earlier call.
    out.clear();
    const float len = glm::length(direction);
    if (!(len > 0.0f) || !(maxDistance > 0.0f)) return;
    const Vec3 dir = direction / len;
    const float dist = std::min(maxDistance, kMaxRayLength);
    // The scratch list belongs to the world and keeps its memory between calls. Two calls on one
    // world must not overlap, since both would write to it.
    rayScratch_.clear();
    AllRay cb(QueryFilter{*this, layerMask, triggers == QueryTriggers::Collide,
                          ignore && ignore->inWorld_ ? ignore->body_.get() : nullptr, &PhysicsWorld::queryAccepts},
              rayScratch_);
    // Both ray tests (see raycast); a collider found by both counts once, at the convex-cast hit.
    cb.m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
    world_->rayTest(toBt(origin), toBt(origin + dir * dist), cb);
    // Entries below this index come from the convex-cast test, the rest from the second one. Both
    // go into the same list.
    const std::size_t firstPass = rayScratch_.size();
    cb.m_flags &= ~static_cast<unsigned>(btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest);
    world_->rayTest(toBt(origin), toBt(origin + dir * dist), cb);
    // Second-pass entries are compared only with those of the first pass. If the first finds A and
    // B and the second B and C, the later B loses its collider and is skipped below, leaving A, B
    // and C.
    for (std::size_t i = firstPass; i < rayScratch_.size(); ++i)
        for (std::size_t j = 0; j < firstPass; ++j)
            if (rayScratch_[j].collider == rayScratch_[i].collider) { rayScratch_[i].collider = nullptr; break; }
    for (const RayHit& h : rayScratch_) {
        if (!h.collider) continue;
        RaycastHit r;
        r.distance = h.fraction * dist;
        r.point = origin + dir * r.distance;
        r.normal = glm::length(h.normal) > 0 ? glm::normalize(h.normal) : h.normal;
        r.collider = h.collider;
        r.rigidbody = rigidbodyOf(h.object);
        // Nearest first, equal distances in the order found (an insertion sort: a ray meets few).
        auto at = out.end();
        while (at != out.begin() && (at - 1)->distance > r.distance) --at;
        // Only strictly greater distances are stepped over: a new 4 put into 4, 9 lands between
        // them, after the equal one.
        out.insert(at, r);
    }
}

namespace {

// The sweep's counterpart of ClosestRay, with the same handling of refused hits and of objects
// without a collider.
struct ClosestSweep : btCollisionWorld::ClosestConvexResultCallback {
    ClosestSweep(const btVector3& from, const btVector3& to, QueryFilter f) : ClosestConvexResultCallback(from, to), filter(f) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override { return filter.admits(proxy); }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
        Collider* c = nullptr;
        const bool ours = filter.world.colliderOf(r.m_hitCollisionObject) != nullptr;
        if (ours && !acceptedCollider(filter.world, r.m_hitCollisionObject, r.m_localShapeInfo, filter.mask, c))
            return m_closestHitFraction;
        hit = c;
        return ClosestConvexResultCallback::addSingleResult(r, normalInWorldSpace);
    }
    QueryFilter filter;
    Collider* hit = nullptr;
};

} // namespace

// The distance is how far the sphere's centre travels before contact, not how far away the contact
// point is. A sphere of radius 0.5 sent at a wall 10 units off reports about 9.5.
bool PhysicsWorld::sphereCast(const Vec3& origin, float radius, const Vec3& direction, RaycastHit* hit, float maxDistance,
                              int layerMask, QueryTriggers triggers, const Rigidbody* ignore) {
    flushChanges();
    const float len = glm::length(direction);
    // A zero radius is refused and does not turn into a plain ray.
    if (!(len > 0.0f) || !(maxDistance > 0.0f) || !(radius > 0.0f)) return false;
    const Vec3 dir = direction / len;
    const float dist = std::min(maxDistance, kMaxRayLength);
    const btVector3 from = toBt(origin), to = toBt(origin + dir * dist);
    btSphereShape sphere(radius);
    ClosestSweep cb(from, to, QueryFilter{*this, layerMask, triggers == QueryTriggers::Collide,
                                        ignore && ignore->inWorld_ ? ignore->body_.get() : nullptr, &PhysicsWorld::queryAccepts});
    // Both ends use the same rotation, so the sphere only slides from one to the other.
    world_->convexSweepTest(&sphere, btTransform(btQuaternion::getIdentity(), from), btTransform(btQuaternion::getIdentity(), to), cb);
    if (!cb.hasHit()) return false;
    if (hit) {
        hit->point = toVec3(cb.m_hitPointWorld);
        const Vec3 n = toVec3(cb.m_hitNormalWorld);
        hit->normal = glm::length(n) > 0 ? glm::normalize(n) : n;
        hit->distance = cb.m_closestHitFraction * dist;
        hit->collider = cb.hit;
        hit->rigidbody = rigidbodyOf(cb.m_hitCollisionObject);
    }
    return true;
}

std::vector<Collider*> PhysicsWorld::overlapSphere(const Vec3& center, float radius, int layerMask, QueryTriggers triggers) {
    flushChanges();
    std::vector<Collider*> out;
    if (!(radius > 0.0f)) return out;
    btSphereShape sphere(radius);
    // The probe is never added to the world. It lives on the stack with its shape and is only
    // compared with what the world holds.
    btCollisionObject probe;
    probe.setCollisionShape(&sphere);
    probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), toBt(center)));
    struct Touch : btCollisionWorld::ContactResultCallback {
        Touch(const PhysicsWorld& w, const btCollisionObject* probe, int mask, bool triggers)
            : world(w), probe(probe), mask(mask), triggers(triggers) {}
        bool needsCollision(btBroadphaseProxy* proxy) const override {
            return world.queryAccepts(static_cast<const btCollisionObject*>(proxy->m_clientObject), mask, triggers, probe);
        }
        btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int i0,
                                 const btCollisionObjectWrapper* w1, int, int i1) override {
            // Bullet can also report points of pairs that are close but still apart, with a
            // positive distance. Exact touching, at 0, counts as overlap.
            if (cp.getDistance() > 0) return 0;
            // The probe may come as either of the two objects, so it is looked for, and the child
            // index is taken from the other side.
            const bool first = w0->getCollisionObject() == probe;
            const btCollisionObject* other = first ? w1->getCollisionObject() : w0->getCollisionObject();
            btCollisionWorld::LocalShapeInfo info{-1, first ? i1 : i0};
            Collider* c = nullptr;
            if (acceptedCollider(world, other, &info, mask, c)) found.push_back(c);
            return 0;
        }
        const PhysicsWorld& world;
        const btCollisionObject* probe;
        int mask;
        bool triggers;
        std::vector<Collider*> found;
    } cb(*this, &probe, layerMask, triggers == QueryTriggers::Collide);
    world_->contactTest(&probe, cb);
    out = std::move(cb.found);
    // One collider can give several contact points. Sorting by id puts its copies side by side,
    // which std::unique needs, and makes the result independent of the order Bullet found them in.
    std::sort(out.begin(), out.end(), [](const Collider* a, const Collider* b) { return a->instanceId() < b->instanceId(); });
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

} // namespace eng
