/*
 * Gives game code static access to the physics of the running engine. Queries and settings look up
 * the current engine's physics world at the moment of the call and hand their arguments on, so
 * nothing is stored here and an engine must be current. A linecast becomes a raycast along its
 * segment, and the overloads without a hit pass null in its place.
 */
#include "platform/physics/Physics.h"

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorld.h"

namespace eng {

namespace {
// Looked up on each call rather than kept, so a change of the current engine takes effect with the
// next query.
PhysicsWorld& world() { return Engine::current().physics(); }
} // namespace

// A default-constructed hit has no collider, so both accessors give null instead of reaching
// through it.
GameObject* RaycastHit::gameObject() const { return collider ? &collider->gameObject() : nullptr; }
Transform* RaycastHit::transform() const { return collider ? &collider->transform() : nullptr; }

bool Physics::raycast(const Vec3& origin, const Vec3& direction, RaycastHit& hit, float maxDistance, int layerMask,
                      QueryTriggers triggers) {
    return world().raycast(origin, direction, &hit, maxDistance, layerMask, triggers);
}

bool Physics::raycast(const Vec3& origin, const Vec3& direction, float maxDistance, int layerMask, QueryTriggers triggers) {
    return world().raycast(origin, direction, nullptr, maxDistance, layerMask, triggers);
}

bool Physics::raycastMeetsTag(const Vec3& origin, const Vec3& direction, float maxDistance, std::string_view tag,
                              int layerMask, QueryTriggers triggers) {
    return world().raycastMeetsTag(origin, direction, maxDistance, tag, layerMask, triggers);
}

std::vector<RaycastHit> Physics::raycastAll(const Vec3& origin, const Vec3& direction, float maxDistance, int layerMask,
                                            QueryTriggers triggers) {
    return world().raycastAll(origin, direction, maxDistance, layerMask, triggers);
}

void Physics::raycastAll(const Vec3& origin, const Vec3& direction, float maxDistance, std::vector<RaycastHit>& out,
                         int layerMask, QueryTriggers triggers) {
    world().raycastAll(origin, direction, maxDistance, out, layerMask, triggers);
}

bool Physics::linecast(const Vec3& start, const Vec3& end, RaycastHit& hit, int layerMask, QueryTriggers triggers) {
    // The segment's own length is the limit: from (0, 0, 1) to (0, 0, 6) the direction is (0, 0,
    // 5), passed on unnormalised, and the ray ends after 5 units.
    return world().raycast(start, end - start, &hit, glm::length(end - start), layerMask, triggers);
}

bool Physics::linecast(const Vec3& start, const Vec3& end, int layerMask, QueryTriggers triggers) {
    return world().raycast(start, end - start, nullptr, glm::length(end - start), layerMask, triggers);
}

bool Physics::sphereCast(const Vec3& origin, float radius, const Vec3& direction, RaycastHit& hit, float maxDistance,
                         int layerMask, QueryTriggers triggers) {
    return world().sphereCast(origin, radius, direction, &hit, maxDistance, layerMask, triggers);
}

std::vector<Collider*> Physics::overlapSphere(const Vec3& center, float radius, int layerMask, QueryTriggers triggers) {
    return world().overlapSphere(center, radius, layerMask, triggers);
}

Vec3 Physics::gravity() { return world().gravity(); }
void Physics::setGravity(const Vec3& g) { world().setGravity(g); }

void Physics::ignoreLayerCollision(int layerA, int layerB, bool ignore) { world().ignoreLayerCollision(layerA, layerB, ignore); }
// The world answers whether the layers collide, so the result is negated. A layer outside 0 to 31
// collides with nothing there and so reads as ignored.
bool Physics::getIgnoreLayerCollision(int layerA, int layerB) { return !world().layersCollide(layerA, layerB); }

void Physics::syncTransforms() { world().syncTransforms(); }

} // namespace eng
