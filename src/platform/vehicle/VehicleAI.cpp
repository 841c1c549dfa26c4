#include "platform/vehicle/VehicleAI.h"

#include <algorithm>
#include <cmath>

#include "platform/core/GameObject.h"
#include "platform/core/Time.h"
#include "platform/core/Transform.h"
#include "platform/physics/Rigidbody.h"
#include "platform/vehicle/VehicleController.h"
#include "platform/vehicle/VehicleWheel.h"
#include "platform/vehicle/WaypointRoute.h"

namespace eng {

void VehicleAI::reflect(Fields<VehicleAI>& f) {
    f.field("route", &VehicleAI::route)
        .field("currentWaypoint", &VehicleAI::currentWaypoint)
        .field("targetSpeed", &VehicleAI::targetSpeed)
        .field("lateralGrip", &VehicleAI::lateralGrip)
        .field("braking", &VehicleAI::braking)
        .field("lookAheadMin", &VehicleAI::lookAheadMin)
        .field("lookAheadTime", &VehicleAI::lookAheadTime)
        .field("lookAheadMax", &VehicleAI::lookAheadMax)
        .field("passDistance", &VehicleAI::passDistance)
        .field("useNitro", &VehicleAI::useNitro)
        .field("stopAtEnd", &VehicleAI::stopAtEnd)
        .op("moveToCurrentWaypoint", &VehicleAI::moveToCurrentWaypoint)
        .op("seekNearestWaypoint", &VehicleAI::seekNearestWaypoint);
}
ENG_REGISTER_COMPONENT(VehicleAI)

namespace {

constexpr float kGravity = 9.81f;
constexpr float kKmh = 3.6f;
// Stuck: pressing on below this speed for this long backs the car off for a moment.
constexpr float kStuckSpeed = 1.5f; // m/s
constexpr float kStuckSeconds = 2.5f;
constexpr float kReverseSeconds = 1.2f;
// Waypoints closer together than this add nothing to the curvature estimate.
constexpr float kShortLeg = 0.5f;
// Metres a waypoint counts as further away when the road there runs against the car's heading
// (half that for a road at right angles), when taking over a car mid-route.
constexpr float kSeekHeadingWeight = 15.0f;
// A waypoint this upright is a place a car can be put down on.
constexpr float kUprightY = 0.7f;

float finiteOr(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

} // namespace

// ---- life cycle ---------------------------------------------------------------------------------

void VehicleAI::awake() { vehicle_ = gameObject().getComponent<VehicleController>(); }

void VehicleAI::onEnable() { attach(); }

void VehicleAI::start() { attach(); } // the controller may have been added after this component

void VehicleAI::attach() {
    if (attached_) return;
    if (!vehicle_) vehicle_ = gameObject().getComponent<VehicleController>();
    VehicleController* v = vehicle_.get();
    if (!v) return;
    previousExternal_ = v->externalController;
    v->externalController = true;
    v->addStepExtension(this);
    attached_ = true;
    // Wheelbase from the wheel mounts, for turning a wanted curvature into a steering angle.
    const Vec3 fwd = transform().forward();
    float front = 0.0f, rear = 0.0f;
    int nf = 0, nr = 0;
    const auto wheels = v->allWheels();
    for (std::size_t i = 0; i < wheels.size(); ++i) {
        if (!wheels[i]) continue;
        const float along = glm::dot(wheels[i]->transform().position() - transform().position(), fwd);
        if (i < 2) {
            front += along;
            ++nf;
        } else {
            rear += along;
            ++nr;
        }
    }
    if (nf > 0 && nr > 0) wheelbase_ = std::max(0.5f, front / static_cast<float>(nf) - rear / static_cast<float>(nr));
}

void VehicleAI::onDisable() {
    VehicleController* v = vehicle_.get();
    if (!attached_ || !v) {
        attached_ = false;
        return;
    }
    attached_ = false;
    v->removeStepExtension(this);
    v->externalController = previousExternal_;
    // Neutral inputs: whoever drives next starts from rest pedals.
    v->throttleInput = 0.0f;
    v->brakeInput = 0.0f;
    v->steerInput = 0.0f;
    v->handbrakeInput = 0.0f;
    v->setNitroEngaged(false);
    v->direction = 1;
    stuck_ = reversing_ = 0.0f;
}

VehicleController* VehicleAI::controller() const { return vehicle_.get(); }

// ---- the route ----------------------------------------------------------------------------------

void VehicleAI::setRoute(WaypointRoute* r) {
    route = r;
    currentWaypoint = 0;
    cachedRoute_ = nullptr;
    refreshPoints();
}

bool VehicleAI::refreshPoints() {
    const WaypointRoute* r = route.get();
    if (!r) {
        points_.clear();
        cachedRoute_ = nullptr;
        return false;
    }
    const Transform& t = r->transform();
    const int n = r->count();
    if (cachedRoute_ == r && static_cast<int>(points_.size()) == n && t.position() == cachedOrigin_ &&
        t.rotation() == cachedRotation_)
        return n > 0;
    cachedRoute_ = r;
    cachedOrigin_ = t.position();
    cachedRotation_ = t.rotation();
    points_.assign(static_cast<std::size_t>(n), Point{});
    float s = 0.0f;
    for (int i = 0; i < n; ++i) {
        Point& p = points_[static_cast<std::size_t>(i)];
        p.p = r->position(i);
        const Vec3 up = r->up(i);
        p.up = glm::length(up) > 1e-4f ? glm::normalize(up) : kUp;
        if (i > 0) s += glm::distance(points_[static_cast<std::size_t>(i - 1)].p, p.p);
        p.s = s;
    }
    total_ = s;
    if (r->closedLoop && n > 1) total_ += glm::distance(points_.back().p, points_.front().p);
    // The speed plan reads the curve at every waypoint ahead each step.
    curvaturesClosed_ = r->closedLoop;
    for (int i = 0; i < n; ++i) points_[static_cast<std::size_t>(i)].curvature = curvatureAt(i);
    return n > 0;
}

int VehicleAI::next(int i) const {
    const int n = static_cast<int>(points_.size());
    if (i + 1 < n) return i + 1;
    return route && route->closedLoop ? 0 : -1;
}

float VehicleAI::segmentLength(int i) const {
    const int j = next(i);
    if (j < 0) return 0.0f;
    return glm::distance(points_[static_cast<std::size_t>(i)].p, points_[static_cast<std::size_t>(j)].p);
}

Vec3 VehicleAI::pointAt(float s) const {
    const int n = static_cast<int>(points_.size());
    if (n == 1) return points_[0].p;
    const bool closed = route && route->closedLoop;
    if (closed) {
        s = std::fmod(s, total_);
        if (s < 0.0f) s += total_;
    } else if (s <= 0.0f) {
        return points_[0].p;
    } else if (s >= points_.back().s) {
        // Past the end: straight on along the last leg.
        const Vec3 a = points_[static_cast<std::size_t>(n - 2)].p, b = points_.back().p;
        const float len = glm::distance(a, b);
        return len > 1e-4f ? b + (b - a) / len * (s - points_.back().s) : b;
    }
    // The leg holding s (binary search on the distances).
    auto it = std::upper_bound(points_.begin(), points_.end(), s, [](float v, const Point& p) { return v < p.s; });
    const int i = std::max(0, static_cast<int>(it - points_.begin()) - 1);
    const int j = next(i);
    if (j < 0) return points_[static_cast<std::size_t>(i)].p;
    const float len = segmentLength(i);
    const float u = len > 1e-4f ? std::clamp((s - points_[static_cast<std::size_t>(i)].s) / len, 0.0f, 1.0f) : 0.0f;
    return glm::mix(points_[static_cast<std::size_t>(i)].p, points_[static_cast<std::size_t>(j)].p, u);
}

// Distance along the route of the car's foot point on the leg it is driving.
float VehicleAI::placeOnRoute(const Vec3& car) const {
    const int n = static_cast<int>(points_.size());
    const bool closed = route && route->closedLoop;
    int to = currentWaypoint;
    if (!closed && to >= n) {
        // Done: measure on along the last leg.
        if (n < 2) return points_.back().s;
        const Vec3 d = points_.back().p - points_[static_cast<std::size_t>(n - 2)].p;
        const float len = glm::length(d);
        return points_.back().s + (len > 1e-4f ? glm::dot(car - points_.back().p, d / len) : 0.0f);
    }
    to = std::clamp(to, 0, n - 1);
    int from = to - 1;
    if (from < 0) {
        if (!closed) return -glm::distance(car, points_[0].p);
        from = n - 1;
    }
    const Vec3 a = points_[static_cast<std::size_t>(from)].p, b = points_[static_cast<std::size_t>(to)].p;
    const Vec3 d = b - a;
    const float len = glm::length(d);
    const float u = len > 1e-4f ? std::clamp(glm::dot(car - a, d) / (len * len), 0.0f, 1.0f) : 1.0f;
    return points_[static_cast<std::size_t>(from)].s + u * len;
}

// A waypoint is passed once the car is beyond the plane through it across the route (and near
// enough that it is this stretch of road, not another one passing close by).
void VehicleAI::advance(const Vec3& car, float reach) {
    const int n = static_cast<int>(points_.size());
    const bool closed = route && route->closedLoop;
    for (int guard = 0; guard < n; ++guard) {
        if (!closed && currentWaypoint >= n) return;
        const int i = closed ? ((currentWaypoint % n) + n) % n : std::max(0, currentWaypoint);
        const Point& p = points_[static_cast<std::size_t>(i)];
        int a = i - 1, b = next(i);
        if (a < 0) a = closed ? n - 1 : i;
        if (b < 0) b = i;
        Vec3 tangent = points_[static_cast<std::size_t>(b)].p - points_[static_cast<std::size_t>(a)].p;
        if (glm::length(tangent) < 1e-4f) tangent = car - p.p; // a lone waypoint: passed on arrival
        const Vec3 off = car - p.p;
        const bool beyond = glm::dot(off, tangent) >= 0.0f;
        if (!beyond || glm::length(off) > reach) return;
        currentWaypoint = closed ? (i + 1) % n : i + 1;
    }
}

void VehicleAI::seekNearestWaypoint() {
    if (!refreshPoints()) return;
    const Vec3 car = transform().position();
    const Vec3 heading = transform().forward();
    const int n = static_cast<int>(points_.size());
    // The nearest waypoint, where the road there runs the way the car faces: where the route
    // passes close by itself (round a loop, say), the stretch the car is driving wins.
    float bestScore = 1e30f, bestDistance = 0.0f;
    int k = 0;
    for (int i = 0; i < n; ++i) {
        const Vec3& p = points_[static_cast<std::size_t>(i)].p;
        const int j = next(i);
        const Vec3 along = j >= 0 ? points_[static_cast<std::size_t>(j)].p - p : Vec3(0.0f);
        const float facing = glm::length(along) > 1e-4f ? glm::dot(glm::normalize(along), heading) : 1.0f;
        const float d = glm::distance(p, car);
        const float score = d + kSeekHeadingWeight * (1.0f - facing);
        if (score < bestScore) {
            bestScore = score;
            bestDistance = d;
            k = i;
        }
    }
    currentWaypoint = k;
    // The waypoint found may already lie behind the car; so may the next ones, if the car is
    // well off the route.
    advance(car, std::max(passDistance, bestDistance + 1.0f));
}

bool VehicleAI::finishedRoute() const {
    const WaypointRoute* r = route.get();
    if (!r || r->closedLoop) return false;
    return currentWaypoint >= r->count();
}

void VehicleAI::moveToCurrentWaypoint() {
    WaypointRoute* r = route.get();
    if (!r || r->count() == 0) return;
    const int n = r->count();
    int i = std::clamp(currentWaypoint, 0, n - 1);
    for (int k = i; k < n; ++k)
        if (r->up(k).y >= kUprightY) {
            i = k;
            break;
        }
    const Vec3 p = r->position(i);
    const Quat q = r->rotation(i);
    if (Rigidbody* rb = gameObject().getComponent<Rigidbody>()) {
        rb->setPosition(p);
        rb->setRotation(q);
        if (!rb->isKinematic()) {
            rb->setVelocity(Vec3(0.0f));
            rb->setAngularVelocity(Vec3(0.0f));
        }
    } else {
        transform().setPosition(p);
        transform().setRotation(q);
    }
    currentWaypoint = i;
    stuck_ = reversing_ = 0.0f;
    if (VehicleController* v = controller()) {
        v->steerInput = 0.0f;
        v->direction = 1;
    }
}

// ---- driving ------------------------------------------------------------------------------------

float VehicleAI::curvatureAt(int i) const {
    const int n = static_cast<int>(points_.size());
    const bool closed = route && route->closedLoop;
    int a = i - 1, b = next(i);
    if (a < 0) a = closed ? n - 1 : -1;
    if (a < 0 || b < 0) return 0.0f;
    const Point& p = points_[static_cast<std::size_t>(i)];
    Vec3 in = p.p - points_[static_cast<std::size_t>(a)].p;
    Vec3 out = points_[static_cast<std::size_t>(b)].p - p.p;
    const float legs = 0.5f * (glm::length(in) + glm::length(out));
    // Turning in the road's own plane only: crests, dips and loops are not curves to brake for.
    in -= p.up * glm::dot(in, p.up);
    out -= p.up * glm::dot(out, p.up);
    const float li = glm::length(in), lo = glm::length(out);
    if (li < kShortLeg || lo < kShortLeg || legs < kShortLeg) return 0.0f;
    const float c = std::clamp(glm::dot(in, out) / (li * lo), -1.0f, 1.0f);
    return std::acos(c) / legs;
}

// The highest speed (m/s) at route distance s from which every curve ahead (and the end of an
// open route) can still be met by braking at the planned rate.
float VehicleAI::allowedSpeed(float s, float speed) const {
    const int n = static_cast<int>(points_.size());
    const bool closed = route && route->closedLoop;
    const float decel = std::max(0.5f, braking);
    const float horizon = speed * speed / (2.0f * decel) + 30.0f;
    const float grip = std::max(0.05f, lateralGrip) * kGravity;
    float allowed = 1e9f;
    if (!closed && stopAtEnd) {
        const float left = points_.back().s - s;
        allowed = std::sqrt(2.0f * decel * std::max(0.0f, left));
    }
    int i = std::clamp(currentWaypoint, 0, n - 1);
    // Distances count on from the car; on a closed route the waypoint ahead may lie a lap on.
    float lap = closed && points_[static_cast<std::size_t>(i)].s < s ? total_ : 0.0f;
    for (int k = 0; k < n; ++k) {
        const float at = points_[static_cast<std::size_t>(i)].s + lap;
        const float d = at - s;
        if (d > horizon) break;
        const float kappa = closed == curvaturesClosed_ ? points_[static_cast<std::size_t>(i)].curvature : curvatureAt(i);
        if (kappa > 1e-5f) {
            const float vCurve = std::sqrt(grip / kappa);
            allowed = std::min(allowed, std::sqrt(vCurve * vCurve + 2.0f * decel * std::max(0.0f, d)));
        }
        const int j = next(i);
        if (j < 0) break;
        if (j < i) lap += total_;
        i = j;
    }
    return allowed;
}

// The controller's steering limit at the present speed (degrees).
float VehicleAI::steerLimit(const VehicleController& v) const {
    const float top = std::max(1.0f, v.maxSpeed);
    const float k = std::clamp(v.speed / top, 0.0f, 1.0f);
    float limit = v.maxSteerAngle + (v.highSpeedSteerAngle - v.maxSteerAngle) * k;
    if (v.highway) limit *= 1.0f - 0.5f * k;
    return std::max(0.1f, limit);
}

void VehicleAI::hold(VehicleController& v) {
    v.throttleInput = 0.0f;
    v.brakeInput = 1.0f;
    v.steerInput = 0.0f;
    v.handbrakeInput = 0.0f;
    v.setNitroEngaged(false);
    v.direction = 1;
    stuck_ = reversing_ = 0.0f;
}

void VehicleAI::beforeStep(VehicleController& v) {
    if (&v != controller() || !isActiveAndEnabled()) return;
    // Someone else (a zone, a cut-scene) may have taken the flag back; the AI drives while enabled.
    const bool yielding = !v.canControl && yieldWhenNotControllable;
    if (!yielding) v.externalController = true;
    if (!refreshPoints()) {
        if (!yielding) hold(v);
        return;
    }
    if (!v.canControl && !yielding) return hold(v);

    Rigidbody* rb = v.rigid();
    const Vec3 car = rb ? rb->position() : transform().position();
    const Quat rot = rb ? rb->rotation() : transform().rotation();
    const float dt = Time::deltaTime();
    const float speed = std::max(0.0f, v.forwardSpeed() / kKmh); // m/s along the heading

    // While it yields it still keeps its place on the route, to take over where the car is.
    advance(car, passDistance);
    along_ = placeOnRoute(car);
    if (yielding) return;

    if (finishedRoute() && stopAtEnd) {
        v.throttleInput = 0.0f;
        v.brakeInput = 1.0f;
        v.steerInput = 0.0f;
        v.setNitroEngaged(false);
        v.direction = 1;
        aim_ = pointAt(along_ + lookAheadMin);
        return;
    }

    // Steering: pure pursuit on the point one look-ahead on.
    const float look = std::clamp(lookAheadMin + lookAheadTime * speed, lookAheadMin, std::max(lookAheadMin, lookAheadMax));
    aim_ = pointAt(along_ + look);
    const Vec3 local = glm::inverse(rot) * (aim_ - car);
    // Ahead means along the nose; in a loop the aim point lies "above" the car, still ahead.
    const bool inFront = local.z > 0.0f || std::fabs(local.y) > std::fabs(local.z);
    const float ahead = inFront ? std::sqrt(local.z * local.z + local.y * local.y) : local.z;
    float steer = 0.0f;
    if (ahead <= 0.0f) {
        steer = local.x >= 0.0f ? 1.0f : -1.0f; // behind: turn round its side at full lock
    } else {
        const float d2 = local.x * local.x + ahead * ahead;
        const float curvature = d2 > 1e-4f ? 2.0f * local.x / d2 : 0.0f;
        const float angle = glm::degrees(std::atan(curvature * wheelbase_));
        steer = angle / steerLimit(v);
    }
    steer = std::clamp(finiteOr(steer, 0.0f), -1.0f, 1.0f);

    // Speed: the road's top speed, less where a curve (or the end) is coming.
    const float top = (targetSpeed > 0.0f ? targetSpeed : v.maxSpeed) / kKmh;
    const float want = std::min(top, allowedSpeed(along_, speed));
    float throttle = 1.0f, brake = 0.0f;
    if (speed > want + 1.0f) {
        throttle = 0.0f;
        brake = std::clamp((speed - want) / 4.0f, 0.15f, 1.0f);
    } else if (want < top - 0.5f && speed > want - 1.0f) {
        throttle = std::clamp(0.35f + (want - speed) * 0.3f, 0.0f, 1.0f); // hold the planned speed
    }

    const bool airborne = !v.anyWheelGrounded();
    if (airborne) {
        steer = 0.0f; // wheels straight for the landing
        brake = 0.0f;
    }

    // Stuck against something: back off for a moment, steering the other way.
    const bool frozen = rb && rb->isKinematic();
    if (reversing_ > 0.0f) {
        reversing_ -= dt;
        v.direction = -1;
        v.throttleInput = 0.0f;
        v.brakeInput = 1.0f; // the reverse pedal while reversing
        v.steerInput = -steer;
        v.setNitroEngaged(false);
        if (reversing_ <= 0.0f) v.direction = 1;
        return;
    }
    if (!frozen && !airborne && throttle > 0.5f && std::fabs(v.forwardSpeed() / kKmh) < kStuckSpeed)
        stuck_ += dt;
    else
        stuck_ = 0.0f;
    if (stuck_ > kStuckSeconds) {
        stuck_ = 0.0f;
        reversing_ = kReverseSeconds;
    }

    v.direction = 1;
    v.throttleInput = throttle;
    v.brakeInput = brake;
    v.handbrakeInput = 0.0f;
    v.steerInput = steer;
    const bool boost = useNitro && !airborne && brake == 0.0f && want >= top - 0.1f && speed < top * 0.92f &&
                       std::fabs(steer) < 0.5f;
    v.setNitroEngaged(boost);
}

} // namespace eng
