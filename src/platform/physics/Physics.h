#pragma once
#include <limits>
#include <string_view>
#include <vector>

#include "platform/core/Math.h"

namespace eng {

class Collider;
class Rigidbody;
class GameObject;
class Transform;

// Whether a query reports trigger colliders.
enum class QueryTriggers { Ignore, Collide };

struct RaycastHit {
    Vec3 point{0.0f};
    Vec3 normal{0.0f};
    float distance = 0.0f;
    Collider* collider = nullptr;
    Rigidbody* rigidbody = nullptr; // the hit collider's rigid body; null for a static collider

    GameObject* gameObject() const;
    Transform* transform() const;
};

// Scene-wide physics: line tests, overlap tests, gravity and the layer collision matrix of the
// running engine. Layer masks are bit masks over the 32 object layers. Queries see the bodies as
// of the last physics step plus what was changed through the physics components since; transform
// moves by game code reach them at the next step, or at once through syncTransforms().
class Physics {
public:
    static constexpr int kAllLayers = ~0;
    static constexpr float kInfinity = std::numeric_limits<float>::infinity();

    static bool raycast(const Vec3& origin, const Vec3& direction, RaycastHit& hit, float maxDistance = kInfinity,
                        int layerMask = kAllLayers, QueryTriggers triggers = QueryTriggers::Ignore);
    static bool raycast(const Vec3& origin, const Vec3& direction, float maxDistance = kInfinity,
                        int layerMask = kAllLayers, QueryTriggers triggers = QueryTriggers::Ignore);
    // Whether the ray's nearest hit is on a collider whose object carries `tag`; cheap where no
    // such object is near the ray.
    static bool raycastMeetsTag(const Vec3& origin, const Vec3& direction, float maxDistance, std::string_view tag,
                                int layerMask = kAllLayers, QueryTriggers triggers = QueryTriggers::Ignore);
    // Every hit along the ray, nearest first.
    static std::vector<RaycastHit> raycastAll(const Vec3& origin, const Vec3& direction, float maxDistance = kInfinity,
                                              int layerMask = kAllLayers, QueryTriggers triggers = QueryTriggers::Ignore);
    // The same into a list the caller keeps (no allocation once it has room).
    static void raycastAll(const Vec3& origin, const Vec3& direction, float maxDistance, std::vector<RaycastHit>& out,
                           int layerMask = kAllLayers, QueryTriggers triggers = QueryTriggers::Ignore);
    static bool linecast(const Vec3& start, const Vec3& end, RaycastHit& hit, int layerMask = kAllLayers,
                         QueryTriggers triggers = QueryTriggers::Ignore);
    static bool linecast(const Vec3& start, const Vec3& end, int layerMask = kAllLayers,
                         QueryTriggers triggers = QueryTriggers::Ignore);
    // A sphere swept along the ray; the hit distance is how far the sphere's centre travelled.
    static bool sphereCast(const Vec3& origin, float radius, const Vec3& direction, RaycastHit& hit,
                           float maxDistance = kInfinity, int layerMask = kAllLayers,
                           QueryTriggers triggers = QueryTriggers::Ignore);
    // Colliders touching or inside the sphere, in creation order.
    static std::vector<Collider*> overlapSphere(const Vec3& center, float radius, int layerMask = kAllLayers,
                                                QueryTriggers triggers = QueryTriggers::Ignore);

    static Vec3 gravity();
    static void setGravity(const Vec3& g);

    // Layer collision matrix (all pairs collide by default); contacts and triggers between the two
    // layers stop (or resume) from the next step.
    static void ignoreLayerCollision(int layerA, int layerB, bool ignore = true);
    static bool getIgnoreLayerCollision(int layerA, int layerB);

    // Applies transform changes made by game code to the bodies now rather than at the next step.
    static void syncTransforms();
};

} // namespace eng
