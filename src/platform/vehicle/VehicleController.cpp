/*
 * Drives a four-wheeled car on a Bullet rigid body at two rates. Once per fixed step, fixedUpdate
 * takes or holds the pedals and steering, clamps them, and works out direction, gear, engine speed
 * and wheel angles, leaving the results in members. In each physics sub-step, simulate reads those
 * members, casts a ray per wheel and turns the contacts into suspension, tyre, drag and
 * steering-help impulses. Contact and slip that it writes on the wheels feed the skid, flip and
 * free-revving logic of later fixed steps. The sub-step hook lives from onEnable to onDisable.
 */
#include "platform/vehicle/VehicleController.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <BulletCollision/BroadphaseCollision/btBroadphaseInterface.h>
#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <LinearMath/btAabbUtil2.h>
#include <glm/gtc/constants.hpp>

#include "platform/core/FieldChecks.h"
#include "platform/anim/ParticleSystem.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Time.h"
#include "platform/input/Input.h"
#include "platform/physics/BulletMath.h"
#include "platform/physics/Collision.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/vehicle/VehicleAudio.h"
#include "platform/vehicle/VehicleInputOverride.h"
#include "platform/vehicle/VehicleMobileControls.h"
#include "platform/vehicle/VehicleRegistry.h"
#include "platform/vehicle/VehicleSettings.h"
#include "platform/vehicle/VehicleStepExtension.h"
#include "platform/vehicle/VehicleWheel.h"

namespace eng {

// Fields and operations reachable by name. Only totalGears carries a value check, so the code that
// uses the others guards itself: top speeds are floored at 1, while the inputs and the nitro store
// are clamped in each fixed step.
void VehicleController::reflect(Fields<VehicleController>& f) {
    f.field("frontLeftWheel", &VehicleController::frontLeftWheel)
        .field("frontRightWheel", &VehicleController::frontRightWheel)
        .field("rearLeftWheel", &VehicleController::rearLeftWheel)
        .field("rearRightWheel", &VehicleController::rearRightWheel)
        .field("canControl", &VehicleController::canControl)
        .field("externalController", &VehicleController::externalController)
        .field("engineRunning", &VehicleController::engineRunning)
        .field("highway", &VehicleController::highway)
        .field("fullThrottle", &VehicleController::fullThrottle)
        .field("steeringHelper", &VehicleController::steeringHelper)
        .field("throttleInput", &VehicleController::throttleInput)
        .field("brakeInput", &VehicleController::brakeInput)
        .field("steerInput", &VehicleController::steerInput)
        .field("handbrakeInput", &VehicleController::handbrakeInput)
        .field("boostInput", &VehicleController::boostInput)
        .field("boostMultiplier", &VehicleController::boostMultiplier)
        .field("engineTorque", &VehicleController::engineTorque)
        .field("brakeTorque", &VehicleController::brakeTorque)
        .field("maxSpeed", &VehicleController::maxSpeed)
        .field("maxReverseSpeed", &VehicleController::maxReverseSpeed)
        .field("minEngineRPM", &VehicleController::minEngineRPM)
        .field("maxEngineRPM", &VehicleController::maxEngineRPM)
        .field("totalGears", &VehicleController::totalGears, checks::atLeastOne)
        .field("currentGear", &VehicleController::currentGear)
        .field("direction", &VehicleController::direction)
        .field("maxSteerAngle", &VehicleController::maxSteerAngle)
        .field("highSpeedSteerAngle", &VehicleController::highSpeedSteerAngle)
        .field("steeringRate", &VehicleController::steeringRate)
        .field("steerHelperStrength", &VehicleController::steerHelperStrength)
        .field("downforce", &VehicleController::downforce)
        .field("antiRoll", &VehicleController::antiRoll)
        .field("rollInfluence", &VehicleController::rollInfluence)
        .field("airStabilizer", &VehicleController::airStabilizer)
        .field("airDragCoefficient", &VehicleController::airDragCoefficient)
        .field("useNitro", &VehicleController::useNitro)
        .field("nitro", &VehicleController::nitro)
        .field("nitroConsumption", &VehicleController::nitroConsumption)
        .field("nitroRegeneration", &VehicleController::nitroRegeneration)
        .field("engineSoundIdle", &VehicleController::engineSoundIdle)
        .field("engineSoundLowOn", &VehicleController::engineSoundLowOn)
        .field("engineSoundMedOn", &VehicleController::engineSoundMedOn)
        .field("engineSoundHighOn", &VehicleController::engineSoundHighOn)
        .field("engineSoundLowOff", &VehicleController::engineSoundLowOff)
        .field("engineSoundMedOff", &VehicleController::engineSoundMedOff)
        .field("engineSoundHighOff", &VehicleController::engineSoundHighOff)
        .field("nitroSound", &VehicleController::nitroSound)
        .field("maxEngineSoundVolume", &VehicleController::maxEngineSoundVolume)
        .field("minEngineSoundPitch", &VehicleController::minEngineSoundPitch)
        .field("maxEngineSoundPitch", &VehicleController::maxEngineSoundPitch)
        .field("soundsOn", &VehicleController::soundsOn)
        .field("autoEngineSounds", &VehicleController::autoEngineSounds)
        .op("VehicleSoundsOnOff", &VehicleController::VehicleSoundsOnOff)
        .op("setNitroEngaged", &VehicleController::setNitroEngaged)
        .op("startEngine", &VehicleController::startEngine)
        .op("killEngine", &VehicleController::killEngine)
        .op("setCanControl", &VehicleController::setCanControl)
        .op("setExternalController", &VehicleController::setExternalController)
        .op("resetVehicle", &VehicleController::resetVehicle);
}
ENG_REGISTER_COMPONENT(VehicleController)

namespace {

// Metres per second to km/h, so 10 m/s is 36. The speed member, both top speeds and the vf locals
// are in km/h; the vectors inside simulate stay in m/s.
constexpr float kKmh = 3.6f;
constexpr float kGravity = 9.81f;
// The drive force fades out over the last share of the top speed.
constexpr float kFadeShare = 0.12f;
// Stronger spring once the suspension is fully compressed, so hard landings do not bottom out
// onto the body.
constexpr float kBumpStopFactor = 6.0f;
// Rolling resistance as a share of the wheel load.
constexpr float kRollingResistance = 0.015f;
// Seconds a flipped, stopped car waits before it is put back on its wheels.
constexpr float kFlipResetSeconds = 3.0f;

// One list for the whole program rather than one per car, so a listener stays registered when the
// player changes cars. Ids count up from 1 and are not handed out again after a removal.
struct Listeners {
    std::vector<std::pair<int, VehicleController::CollisionListener>> list;
    int next = 1;
};
// A function-local static is built on first use, so code that registers a listener during static
// initialisation still finds a constructed list.
Listeners& listeners() {
    static Listeners l;
    return l;
}

// Needed in front of std::clamp: comparisons with NaN are false, so a clamp alone would hand NaN
// straight through to the forces.
float finiteOr(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

bool keyHeld(std::initializer_list<const char*> keys) {
    for (const char* k : keys)
        if (Input::getKey(k)) return true;
    return false;
}

btVector3 bt(const Vec3& v) { return toBt(v); }

// The suspension ray. Bullet's general ray test against convex shapes is iterative and, on the
// large boxes tracks are built from, can be off by decimetres or miss; a wheel needs the ground
// to the millimetre. So boxes (alone or in compounds) are intersected exactly here, and only
// other shapes go through Bullet's ray test (with its precise GJK variant).
struct GroundProbe : btBroadphaseRayCallback {
    // Prepares the inputs of Bullet's ray-against-box slab test. The two ends must differ, since
    // the direction is normalised; simulate keeps the suspension travel at 1 mm or more for this.
    GroundProbe(const btVector3& from, const btVector3& to, const btCollisionObject* self, const PhysicsWorld& world,
                int layer)
        : from(from), to(to), self(self), world(world), layer(layer) {
        const btVector3 d = to - from;
        const btVector3 unit = d.normalized();
        for (int i = 0; i < 3; ++i) {
            // An axis the ray does not move along gets a huge number in place of a division by
            // zero.
            m_rayDirectionInverse[i] = unit[i] == btScalar(0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1) / unit[i];
            m_signs[i] = m_rayDirectionInverse[i] < 0.0;
        }
        // The inverse direction comes from a unit vector, so this limit is the ray's length in
        // metres. The best member, by contrast, is a fraction of the ray from 0 to 1.
        m_lambda_max = unit.dot(d);
    }

    // Filters one broadphase object, then tests its shape. Each path returns true, because objects
    // do not arrive sorted by distance and a nearer one may still follow.
    bool process(const btBroadphaseProxy* proxy) override {
        const auto* obj = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (!obj || obj == self) return true;
        if (obj->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE) return true; // triggers
        const int other = obj->getUserIndex();
        // The user index is read as a collision layer. An object whose index lies outside 0 to 31
        // has no layer to look up, so it is tested rather than skipped.
        if (other >= 0 && other < 32 && !world.layersCollide(layer, other)) return true;
        test(obj, obj->getCollisionShape(), obj->getWorldTransform(), -1);
        return true;
    }

    // Walks down through compounds, composing each child's transform onto its parent's. The child
    // index travels along so that probe can ask the world which collider was hit; -1 stands for a
    // shape outside a compound.
    void test(const btCollisionObject* obj, const btCollisionShape* shape, const btTransform& xf, int child) {
        if (!shape) return;
        switch (shape->getShapeType()) {
        case BOX_SHAPE_PROXYTYPE:
            box(obj, static_cast<const btBoxShape*>(shape), xf, child);
            return;
        case COMPOUND_SHAPE_PROXYTYPE: {
            const auto* c = static_cast<const btCompoundShape*>(shape);
            for (int i = 0; i < c->getNumChildShapes(); ++i) test(obj, c->getChildShape(i), xf * c->getChildTransform(i), i);
            return;
        }
        default: {
            btCollisionWorld::ClosestRayResultCallback cb(from, to);
            cb.m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
            // Seeding the callback with the nearest fraction so far lets Bullet drop what lies
            // behind it: with best at 0.4, a surface at 0.6 is not reported.
            cb.m_closestHitFraction = best;
            btTransform a, b;
            a.setIdentity();
            b.setIdentity();
            a.setOrigin(from);
            b.setOrigin(to);
            btCollisionWorld::rayTestSingle(a, b, const_cast<btCollisionObject*>(obj), shape, xf, cb);
            if (cb.hasHit() && cb.m_closestHitFraction < best) take(cb.m_closestHitFraction, cb.m_hitNormalWorld, obj, child);
        }
        }
    }

    // Moves the ray into the box's frame and clips it against the three pairs of faces: tmin is
    // the last entry, tmax the first exit. The direction keeps its full length, so t is a fraction
    // of the ray. Starting at y = 2, ending at y = 0, with half height 0.5: t1 = 1.25, t2 = 0.75,
    // so the ray enters at 0.75 through the top face.
    void box(const btCollisionObject* obj, const btBoxShape* shape, const btTransform& xf, int child) {
        const btTransform inv = xf.inverse();
        const btVector3 o = inv(from);
        const btVector3 d = inv.getBasis() * (to - from);
        const btVector3 h = shape->getHalfExtentsWithMargin();
        btScalar tmin = -BT_LARGE_FLOAT, tmax = BT_LARGE_FLOAT;
        int axis = -1;
        btScalar side = 0;
        for (int i = 0; i < 3; ++i) {
            // Parallel to this pair of faces: a start outside them can never hit, and a start
            // between them puts no limit on t. Skipping the axis also avoids dividing by almost
            // zero.
            if (std::fabs(d[i]) < btScalar(1e-12)) {
                if (std::fabs(o[i]) > h[i]) return;
                continue;
            }
            const btScalar t1 = (-h[i] - o[i]) / d[i], t2 = (h[i] - o[i]) / d[i];
            const btScalar lo = std::min(t1, t2), hi = std::max(t1, t2);
            if (lo > tmin) {
                tmin = lo;
                axis = i;
                // t1 belongs to the face at -h. Reaching it first means the normal points down the
                // negative axis, otherwise up the positive one.
                side = t1 < t2 ? -1 : 1;
            }
            tmax = std::min(tmax, hi);
        }
        // Rejects a ray that passes beside the box, a box wholly behind the start, and one farther
        // than the best hit. An equal fraction passes, so of two boxes at the same distance the
        // one tested later wins; this is why the order of the candidates matters.
        if (axis < 0 || tmax < tmin || tmax < 0 || tmin > best) return;
        btVector3 n(0, 0, 0);
        btScalar t = tmin;
        if (t < 0) {
            // Starting inside: report contact at once, pushing back along the ray.
            t = 0;
            n = -(to - from).normalized();
        } else {
            n[axis] = side;
            n = xf.getBasis() * n;
        }
        take(t, n, obj, child);
    }

    // Does not compare distances itself; both callers have done so. The four members change
    // together so that they describe one and the same hit.
    void take(btScalar fraction, const btVector3& normal, const btCollisionObject* obj, int child) {
        best = fraction;
        hitNormal = normal;
        hitObject = obj;
        hitChild = child;
    }

    btVector3 from, to;
    const btCollisionObject* self;
    const PhysicsWorld& world;
    int layer;
    // Starting at 1, the end of the ray, rules out surfaces beyond the wheel's reach without a
    // separate check.
    btScalar best = 1;
    btVector3 hitNormal{0, 1, 0};
    // Null is the sign for no hit. The fraction cannot serve for that, since a box touched exactly
    // at the end of the ray also gives 1.
    const btCollisionObject* hitObject = nullptr;
    int hitChild = -1;
};

} // namespace

// The broadphase leaves the wheels' rays can meet, gathered with one box query round all four rays
// per step instead of one tree walk per wheel. Each wheel's ray then goes through them as the
// broadphase's own ray walk would: its moving set, then its static set, each in the walk's order
// (both walks go depth first, second child first), with the same slab test on each leaf, so a
// wheel meets the same objects in the same order. The box has a margin, so every leaf the
// slab test takes is in it however the test rounds.
struct VehicleController::GroundCandidates {
    static constexpr btScalar kMargin = 0.05f;
    // Borrowed from the physics world. Null when that world uses another kind of broadphase, in
    // which case probe falls back to the broadphase's own ray test.
    btDbvtBroadphase* broadphase = nullptr;
    std::vector<const btDbvtNode*> stack; // its size is its room; grows only for a deeper tree
    // Pointers into the broadphase's trees, good only while the trees stand unchanged, so simulate
    // gathers them afresh before it probes.
    std::vector<const btDbvtNode*> leaves;

    // The stack is written by index and needs real elements; the leaves are pushed and need only
    // reserved room. Together they keep ordinary sub-steps free of allocation.
    GroundCandidates() : stack(128) { leaves.reserve(256); }

    // Leaves whose volume touches the box from `lo` to `hi`, in the order of the tree's own box
    // query (btDbvt::collideTV: depth first, second child first), on a stack kept between steps.
    void gather(const btVector3& lo, const btVector3& hi) {
        leaves.clear();
        const btVector3 m(kMargin, kMargin, kMargin);
        const btDbvtVolume box = btDbvtVolume::FromMM(lo - m, hi + m);
        for (const btDbvt& set : broadphase->m_sets) {
            if (!set.m_root) continue;
            std::size_t top = 0;
            stack[top++] = set.m_root;
            while (top > 0) {
                const btDbvtNode* n = stack[--top];
                // An inner node's volume encloses everything below it, so a miss here drops the
                // whole branch.
                if (!Intersect(n->volume, box)) continue;
                if (n->isinternal()) {
                    // Room for both children is made before either is written. Growing may move
                    // the storage, which is harmless because n is already a copy of the node
                    // pointer.
                    if (top + 2 > stack.size()) stack.resize(stack.size() * 2);
                    stack[top++] = n->childs[0];
                    stack[top++] = n->childs[1];
                } else {
                    leaves.push_back(n);
                }
            }
        }
    }
    // Valid only for a ray inside the box last given to gather. A ray reaching outside it would
    // miss objects without any sign of it.
    void rayTest(btBroadphaseRayCallback& ray, const btVector3& from) const {
        for (const btDbvtNode* leaf : leaves) {
            const btVector3 bounds[2] = {leaf->volume.Mins(), leaf->volume.Maxs()};
            btScalar tmin = 1.0f;
            if (btRayAabb2(from, ray.m_rayDirectionInverse, ray.m_signs, bounds, tmin, 0.0f, ray.m_lambda_max))
                ray.process(static_cast<btBroadphaseProxy*>(leaf->data));
        }
    }
};

// Defined here because GroundCandidates is an incomplete type to code that sees only the header,
// and a unique_ptr needs the complete type to delete it.
VehicleController::~VehicleController() = default;

VehicleController* VehicleController::playerCar() { return VehicleRegistry::activePlayerVehicle(); }

// May be null. The callers in this code check for that and then do nothing, or report a speed of
// 0.
Rigidbody* VehicleController::rigid() const { return gameObject().getComponent(rigid_); }

// Signed, unlike the speed member: negative while rolling backwards, and blind to sideways or
// vertical motion. The choice between forward and reverse depends on the sign.
float VehicleController::forwardSpeed() const {
    const Rigidbody* rb = rigid();
    if (!rb) return 0.0f;
    return glm::dot(rb->velocity(), transform().forward()) * kKmh;
}

// The order is fixed: front left, front right, rear left, rear right. simulate pairs slots 0 and
// 1, and 2 and 3, as axles. An unset wheel keeps its slot as null so that the pairs do not shift.
std::array<VehicleWheel*, 4> VehicleController::allWheels() const {
    return {frontLeftWheel.get(), frontRightWheel.get(), rearLeftWheel.get(), rearRightWheel.get()};
}

int VehicleController::groundedWheelCount() const {
    int n = 0;
    for (VehicleWheel* w : allWheels())
        if (w && w->isGrounded()) ++n;
    return n;
}

// An unset wheel counts as not grounded, so a car with only three wheels assigned never gets true
// here, whereas groundedWheelCount just passes over it.
bool VehicleController::allWheelsGrounded() const {
    for (VehicleWheel* w : allWheels())
        if (!w || !w->isGrounded()) return false;
    return true;
}

// The state is kept in boostInput itself, as the factor simulate applies to the drive: 1 is off.
// The floor of 1 means a multiplier of 0.8 gives no boost rather than a weaker engine. Under
// player control readPlayerInputs writes it anew on each step.
void VehicleController::setNitroEngaged(bool engaged) { boostInput = engaged ? std::max(1.0f, boostMultiplier) : 1.0f; }

// Asked by both the drive force and the nitro sound, so the two start and stop on the same
// condition.
bool VehicleController::isBoosting() const { return nitroEngaged() && useNitro && nitro > 0.0f; }

// ---- life cycle ---------------------------------------------------------------------------------

void VehicleController::awake() {
    // Sets the step of the global clock, not just of this car. A setting of zero or less leaves
    // the clock as it is.
    const float step = VehicleSettings::instance().fixedTimeStep;
    if (step > 0.0f) Time::setFixedDeltaTime(step);
}

// Wheels learn their vehicle before the car is registered, so code that finds it through the
// registry meets connected wheels. The closing updateMounts fills in the mounts and scale that
// simulate reads, so sub-steps do not depend on a fixedUpdate having run for them.
void VehicleController::onEnable() {
    for (VehicleWheel* w : allWheels())
        if (w) w->vehicle_ = this;
    VehicleRegistry::added(*this);
    // The tag may sit on the car itself or on the top object of its hierarchy.
    if (gameObject().compareTag("Player") || gameObject().root().compareTag("Player"))
        VehicleRegistry::registerPlayerVehicle(this);
    PhysicsWorld& world = Engine::current().physics();
    // Remembered so that onDisable takes the hook out of the world it was put into, whichever
    // world the engine reports by then.
    world_ = &world;
    // The hook captures this, so it must be removed before the car is destroyed; onDisable does
    // that through the id kept here.
    hookId_ = world.addSubstepHook([this](float h) { simulate(h); });
    updateMounts();
}

void VehicleController::onDisable() {
    // An id of 0 stands for no hook. Clearing id and world afterwards makes a second call pass
    // over this line.
    if (world_ && hookId_) world_->removeSubstepHook(hookId_);
    hookId_ = 0;
    world_ = nullptr;
    VehicleRegistry::removed(*this);
    for (VehicleWheel* w : allWheels())
        if (w) {
            // Nothing updates the wheels while the car is disabled, so the last contact, spin and
            // skid state would otherwise stay frozen on them.
            w->grounded_ = false;
            w->rpm_ = 0.0f;
            w->layingSkid_ = false;
        }
    stopEngineSounds();
    if (nitroSound && nitroSound->isPlaying()) nitroSound->stop();
}

// The pointer is borrowed: an extension has to call removeStepExtension before it dies. Null is
// ignored, and so is a second registration, which would make it run twice per step.
void VehicleController::addStepExtension(VehicleStepExtension* extension) {
    if (!extension) return;
    if (std::find(extensions_.begin(), extensions_.end(), extension) == extensions_.end())
        extensions_.push_back(extension);
}

void VehicleController::removeStepExtension(VehicleStepExtension* extension) {
    // Null the slot rather than erase it: an extension may leave while the list is being walked.
    for (auto& e : extensions_)
        if (e == extension) e = nullptr;
}

// The listener hears collisions of whichever car is the player's at the time. The returned id is
// the only handle for taking it off again.
int VehicleController::addPlayerCollisionListener(CollisionListener listener) {
    Listeners& l = listeners();
    l.list.emplace_back(l.next, std::move(listener));
    return l.next++;
}

// An id that is not in the list removes nothing, so removing twice does no harm.
void VehicleController::removePlayerCollisionListener(int id) {
    auto& list = listeners().list;
    list.erase(std::remove_if(list.begin(), list.end(), [id](const auto& p) { return p.first == id; }), list.end());
}

void VehicleController::onCollisionEnter(const Collision& c) {
    if (playerCar() != this) return;
    // A listener may remove itself while being called: walk a copy.
    const auto copy = listeners().list;
    // Because a copy is walked, a listener removed by an earlier one still receives this
    // collision, and one added now waits for the next.
    for (const auto& [id, fn] : copy)
        if (fn) fn(*this, c);
}

// ---- the physics step ---------------------------------------------------------------------------

void VehicleController::updateMounts() {
    // Stores each wheel's position in the car's frame with the rotation undone but not the scale,
    // so mounts stay in world metres. With an unrotated car at x = 10 and a wheel at x = 10.8, the
    // mount is at 0.8.
    const Transform& root = transform();
    const Quat inv = glm::inverse(root.rotation());
    const Vec3 origin = root.position();
    const Vec3 s = root.lossyScale();
    // One scale for all axes: the mean of their sizes, with mirrored axes counted as positive. The
    // floor keeps simulate's division by the wheel scale finite.
    const float scale = std::max(1e-4f, (std::fabs(s.x) + std::fabs(s.y) + std::fabs(s.z)) / 3.0f);
    for (VehicleWheel* w : allWheels()) {
        if (!w) continue;
        w->mount_ = inv * (w->transform().position() - origin);
        w->scale_ = scale;
    }
}

void VehicleController::fixedUpdate() {
    Rigidbody* rb = rigid();
    if (!rb) return;
    const float dt = Time::deltaTime();
    updateMounts();
    // Kept for simulate, which needs it to get from the pose of the centre of mass back to the
    // origin of the object.
    comLocal_ = rb->centerOfMass();
    // Size of the whole velocity, sideways and falling included. steerLimit and checkAutoReset
    // read it, so it has to be set before they run.
    speed = glm::length(rb->velocity()) * kKmh;

    // 1. Inputs.
    const bool player = !externalController && canControl;
    // Three cases: game code drives, the player drives, or nobody does. External control wins over
    // canControl when both are set.
    if (externalController) {
        // Left as game code set them; only a handbrake the player was holding is let go, since
        // game code knows nothing of it.
        if (playerHandbrake_) handbrakeInput = 0.0f;
        playerHandbrake_ = false;
    } else if (canControl) {
        readPlayerInputs();
    } else {
        // Held where it is. The brake (not the handbrake) holds it, so code that takes over with
        // external control and sets its own brake input is not left fighting a hidden one.
        throttleInput = 0.0f;
        steerInput = 0.0f;
        brakeInput = 1.0f;
        handbrakeInput = 0.0f;
        boostInput = 1.0f;
        playerHandbrake_ = false;
    }
    // These walks go by index and read size and slot anew each time: an extension may register
    // another from inside its call, which can move the vector, and a removed one leaves a null
    // slot behind.
    if (player)
        for (std::size_t i = 0; i < extensions_.size(); ++i)
            if (extensions_[i]) extensions_[i]->afterPlayerInput(*this);

    // 2.
    for (std::size_t i = 0; i < extensions_.size(); ++i)
        if (extensions_[i]) extensions_[i]->beforeStep(*this);

    // 3. Own work. Whoever set the inputs, they are kept in range (and numbers) from here on.
    if (fullThrottle) throttleInput = 1.0f;
    throttleInput = std::clamp(finiteOr(throttleInput, 0.0f), 0.0f, 1.0f);
    brakeInput = std::clamp(finiteOr(brakeInput, 0.0f), 0.0f, 1.0f);
    steerInput = std::clamp(finiteOr(steerInput, 0.0f), -1.0f, 1.0f);
    handbrakeInput = std::clamp(finiteOr(handbrakeInput, 0.0f), 0.0f, 1.0f);
    boostInput = std::max(1.0f, finiteOr(boostInput, 1.0f));
    if (nitroEngaged()) {
        if (useNitro && nitro > 0.0f) {
            // Consumption is in units per second from a store of at most 100: at 20, a full store
            // lasts 5 seconds. Refilling happens only in steps where the boost is not engaged.
            nitro = std::max(0.0f, nitro - nitroConsumption * dt);
            if (nitro <= 0.0f) boostInput = 1.0f; // the store ran dry: the boost ends
        } else {
            boostInput = 1.0f;
        }
    } else if (nitroRegeneration > 0.0f) {
        nitro = std::min(100.0f, nitro + nitroRegeneration * dt);
    }
    // Runs in each step whichever branch was taken, so a store that other code set to NaN or
    // beyond 100 is put right before simulate asks isBoosting.
    nitro = std::clamp(finiteOr(nitro, 0.0f), 0.0f, 100.0f);

    // Goes first of the four: the engine sounds read the drive input and engine speed that it
    // sets.
    updateDrivetrain(dt, player);
    if (autoEngineSounds) updateEngineSounds();
    updateSkids();
    checkAutoReset(dt);

    // 4.
    for (std::size_t i = 0; i < extensions_.size(); ++i)
        if (extensions_[i]) extensions_[i]->afterStep(*this);
    // Clears the slots nulled by removeStepExtension. Done only here, after the last walk of the
    // step, so that no running loop has elements shifted under it.
    extensions_.erase(std::remove(extensions_.begin(), extensions_.end(), nullptr), extensions_.end());
}

// Later sources override earlier ones: on-screen controls, then held inputs, then keys. Everything
// is collected in locals first, so an input nobody touches ends at zero instead of keeping its
// value from the step before.
void VehicleController::readPlayerInputs() {
    float t = 0.0f, b = 0.0f, s = 0.0f;
    bool n = false;
    // On-screen controls, or the held inputs in their place; the keyboard adds to either.
    VehicleMobileControls* controls = VehicleMobileControls::instance.get();
    // Also true when there are no on-screen controls at all, so held inputs work without them. If
    // controls exist with touch switched off, held inputs are ignored too.
    const bool touch = !controls || controls->touchInput;
    if (controls && controls->touchInput) {
        t = controls->throttle();
        b = controls->brake();
        s = controls->steer();
        n = controls->nitro();
    }
    if (touch) {
        const auto& held = VehicleInputOverride::held();
        // Each held input is optional; one that is not set leaves the on-screen value in place, so
        // a single axis can be overridden alone.
        if (held.throttle) t = *held.throttle;
        if (held.brake) b = *held.brake;
        if (held.steer) s = *held.steer;
        if (held.nitro) n = *held.nitro >= 0.5f;
    }
    if (keyHeld({"UpArrow", "W"})) t = 1.0f;
    if (keyHeld({"DownArrow", "S"})) b = 1.0f;
    // Left and right together cancel to 0, and then the steering from the controls or held inputs
    // stands.
    const float keySteer = (keyHeld({"RightArrow", "D"}) ? 1.0f : 0.0f) - (keyHeld({"LeftArrow", "A"}) ? 1.0f : 0.0f);
    if (keySteer != 0.0f) s = keySteer;
    if (keyHeld({"LeftShift", "RightShift"})) n = true;

    throttleInput = t;
    brakeInput = b;
    steerInput = s;
    handbrakeInput = Input::getKey("Space") ? 1.0f : 0.0f;
    // Marks the handbrake as the player's own, so fixedUpdate can let it go when external control
    // takes over without touching one that game code set.
    playerHandbrake_ = handbrakeInput > 0.0f;
    boostInput = (n && useNitro && nitro > 0.0f) ? std::max(1.0f, boostMultiplier) : 1.0f;
}

// Blends from maxSteerAngle at rest to highSpeedSteerAngle at top speed. With 40 and 10 degrees
// and a top speed of 200, a speed of 100 gives k = 0.5 and a limit of 25 degrees, or 18.75 for a
// highway car.
float VehicleController::steerLimit() const {
    const float top = std::max(1.0f, maxSpeed);
    const float k = std::clamp(speed / top, 0.0f, 1.0f);
    float limit = maxSteerAngle + (highSpeedSteerAngle - maxSteerAngle) * k;
    // Highway cars change lanes rather than corner: the limit shrinks faster with speed.
    if (highway) limit *= 1.0f - 0.5f * k;
    // A negative limit would turn the wheels against the input.
    return std::max(0.0f, limit);
}

// Turns the pedals into driveInput_, signed by direction, and brakeAmount_, which simulate reads
// until the next fixed step. Automatic changes of direction happen only under player control;
// external code sets direction itself.
void VehicleController::updateDrivetrain(float dt, bool player) {
    const float vf = forwardSpeed();
    if (player) {
        // Brake held at (near) standstill engages reverse; throttle takes it out again.
        if (direction == 1) {
            // The speed is signed, so rolling backwards counts as slow enough. The condition must
            // hold without a break for more than 0.25 s, which is 13 steps of 0.02 s, so an
            // ordinary stop with a brief press on the brake does not end in reverse.
            if (brakeInput > 0.1f && throttleInput < 0.1f && vf < 2.0f)
                reverseHold_ += dt;
            else
                reverseHold_ = 0.0f;
            if (reverseHold_ > 0.25f) {
                direction = -1;
                reverseHold_ = 0.0f;
            }
        } else if (throttleInput > 0.1f && vf > -2.0f) {
            // While the car still backs up faster than 2 km/h the throttle works as its brake,
            // through the swap below, until it has slowed enough to get here.
            direction = 1;
        }
    }
    if (direction != 1 && direction != -1) direction = 1;
    if (direction == 1) {
        driveInput_ = throttleInput;
        brakeAmount_ = brakeInput;
    } else {
        // In reverse the pedals trade places: a brake input of 0.6 drives backwards with -0.6, and
        // the throttle brakes.
        driveInput_ = -brakeInput;
        brakeAmount_ = throttleInput;
    }
    // Only the drive is cut; brakes and steering go on working with the engine off.
    if (!engineRunning) driveInput_ = 0.0f;

    // Automatic gearbox: the speed range is split evenly between the gears.
    const int gears = std::max(1, totalGears);
    const float top = std::max(1.0f, maxSpeed);
    float band = 0.0f; // position within the current gear, 0..1
    if (direction == -1) {
        // Gear 0 is both reverse and the lowest forward gear; direction tells them apart.
        currentGear = 0;
        band = std::clamp(-vf / std::max(1.0f, maxReverseSpeed), 0.0f, 1.0f);
    } else {
        // With a top speed of 200 and 5 gears, 90 km/h gives 0.45 * 5 = 2.25: gear 2, a quarter of
        // the way through it. The cap of 0.999 keeps top speed inside the last gear instead of one
        // past it.
        const float g = std::clamp(std::max(0.0f, vf) / top, 0.0f, 0.999f) * static_cast<float>(gears);
        currentGear = std::clamp(static_cast<int>(g), 0, gears - 1);
        band = g - static_cast<float>(currentGear);
    }
    const float span = maxEngineRPM - minEngineRPM;
    // The lowest gear sweeps the whole rev range, the higher ones only its upper 55 percent, so
    // revs drop back to 45 percent at an upshift. From 1000 to 7000 rpm, gear 2 at band 0.25 aims
    // for 1000 + 6000 * 0.5875 = 4525.
    float target = minEngineRPM + span * (currentGear == 0 ? band : 0.45f + 0.55f * band);
    // Spinning free in the air (or against the limiter), the engine revs with the pedal.
    if (!anyWheelGrounded()) target = std::max(target, minEngineRPM + span * std::fabs(driveInput_));
    if (!engineRunning) target = 0.0f;
    // Closes part of the gap in each step, 16 percent at 0.02 s. The cap of 1 keeps a long step
    // from overshooting the target.
    engineRPM += (target - engineRPM) * std::min(1.0f, 8.0f * dt);

    // Steering eases towards the input at the steering rate.
    targetSteerAngle_ = steerInput * steerLimit();
    // The rate is in degrees per second: at 120 and a step of 0.02 s the wheels turn 2.4 degrees
    // at most, even when the input jumps from one side to the other.
    const float stepAngle = steeringRate * dt;
    const float d = targetSteerAngle_ - currentSteerAngle_;
    currentSteerAngle_ += std::clamp(d, -stepAngle, stepAngle);
    // Written to each wheel in every step, zero included, so a wheel whose canSteer is switched
    // off straightens. The sign lets a wheel turn against the others.
    for (VehicleWheel* w : allWheels())
        if (w) w->steerAngle_ = w->canSteer ? currentSteerAngle_ * w->steeringSign : 0.0f;
}

void VehicleController::updateSkids() {
    const bool particles = !VehicleSettings::instance().dontUseAnyParticleEffects;
    for (VehicleWheel* w : allWheels()) {
        if (!w) continue;
        const bool sliding = w->isSliding();
        w->layingSkid_ = sliding && w->skidMarksEnabled;
        if (ParticleSystem* p = w->skidParticles.get()) {
            const bool on = particles && sliding;
            // Set both ways in each step, so the emission also ends once the slide does.
            p->emissionEnabled = on;
            // The larger of the two slips counts: 5 m/s sideways and 2 forward give a rate of 20.
            if (on) p->emissionRate = std::max(std::fabs(w->hit_.sidewaysSlip), std::fabs(w->hit_.forwardSlip)) * 4.0f;
        }
        // Called after the skid flag and particles are set, so an extension sees this step's
        // values and may change them.
        for (std::size_t i = 0; i < extensions_.size(); ++i)
            if (extensions_[i]) extensions_[i]->wheelStep(*this, *w);
    }
}

void VehicleController::checkAutoReset(float dt) {
    Rigidbody* rb = rigid();
    // The timer is cleared here as well, so time counted earlier does not carry over when the
    // setting is switched on again or the body becomes dynamic.
    if (!VehicleSettings::instance().autoReset || !rb || rb->isKinematic()) {
        flippedTime_ = 0.0f;
        return;
    }
    // Below 0.1 the car leans more than about 84 degrees, so lying on its side counts as well as
    // on its roof.
    const bool flipped = transform().up().y < 0.1f;
    // All three have to hold without a break; a single step with two wheels down or at 5 km/h
    // starts the wait again.
    if (flipped && speed < 5.0f && groundedWheelCount() < 2)
        flippedTime_ += dt;
    else
        flippedTime_ = 0.0f;
    if (flippedTime_ > kFlipResetSeconds) {
        flippedTime_ = 0.0f;
        resetVehicle();
    }
}

// Puts the car upright where it is, keeping its compass heading where it has one. Also callable by
// name, so it checks for a body itself.
void VehicleController::resetVehicle() {
    Rigidbody* rb = rigid();
    if (!rb) return;
    Vec3 heading = transform().forward();
    heading.y = 0.0f;
    // Forward then has almost no horizontal part, and normalising it would yield NaN or a random
    // heading.
    if (glm::length(heading) < 1e-3f) heading = transform().up() * -1.0f; // nose straight up or down
    heading.y = 0.0f;
    if (glm::length(heading) < 1e-3f) heading = kForward;
    heading = glm::normalize(heading);
    rb->setRotation(lookRotation(heading, kUp));
    // Lifted by one metre so that the turned car drops onto its suspension instead of starting
    // with its wheels in the ground.
    rb->setPosition(transform().position() + Vec3(0.0f, 1.0f, 0.0f));
    // Without clearing both velocities the car would carry on its old tumble from the new pose.
    rb->setVelocity(Vec3(0.0f));
    rb->setAngularVelocity(Vec3(0.0f));
}

void VehicleController::startEngine() { engineRunning = true; }

// Silences the loops at once. With autoEngineSounds off, updateEngineSounds does not run and would
// not stop them later.
void VehicleController::killEngine() {
    engineRunning = false;
    stopEngineSounds();
}

// ---- sounds -------------------------------------------------------------------------------------

std::array<AudioSource*, VehicleController::kEngineSoundCount> VehicleController::engineSources() const {
    // The order is a contract: updateEngineSounds matches its volume table to these slots by
    // index, and picks out the idle loop by its slot.
    return {engineSoundIdle.get(),  engineSoundLowOn.get(),  engineSoundMedOn.get(), engineSoundHighOn.get(),
            engineSoundLowOff.get(), engineSoundMedOff.get(), engineSoundHighOff.get()};
}

bool VehicleController::anyEngineSoundPlaying() const {
    for (AudioSource* s : engineSources())
        if (s && s->isPlaying()) return true;
    return false;
}

void VehicleController::stopEngineSounds() {
    for (AudioSource* s : engineSources())
        if (s && s->isPlaying()) s->stop();
}

// Switching off has to stop the sources here, because updateEngineSounds returns early while
// soundsOn is false and would leave them playing.
void VehicleController::VehicleSoundsOnOff(bool on) {
    soundsOn = on;
    if (on) return;
    stopEngineSounds();
    if (nitroSound && nitroSound->isPlaying()) nitroSound->stop();
}

// Creates the source on first need and keeps it in nitroSound; a source already assigned there is
// used as it is.
AudioSource* VehicleController::nitroSoundSource() {
    if (!nitroSound)
        nitroSound = VehicleAudio::createAudioSource(gameObject(), "NOS Sound AudioSource", 5.0f, 10.0f, 1.0f,
                                                     VehicleSettings::instance().nitroAudioClip(), true, false);
    return nitroSound.get();
}

void VehicleController::updateEngineSounds() {
    if (!soundsOn) return;
    if (!engineRunning) {
        stopEngineSounds();
    } else {
        const float dt = Time::deltaTime();
        const float span = std::max(1.0f, maxEngineRPM - minEngineRPM);
        // Position in the rev range, 0 at idle and 1 at the limit; it drives both the mix and the
        // pitch. The floor of 1 on the span avoids a division by zero when both limits are equal.
        const float f = std::clamp((engineRPM - minEngineRPM) / span, 0.0f, 1.0f);
        // On-throttle and off-throttle loops cross-fade with the pedal.
        const float pedal = std::fabs(driveInput_) > 0.1f ? 1.0f : 0.0f;
        throttleBlend_ += (pedal - throttleBlend_) * std::min(1.0f, 6.0f * dt);
        auto bell = [f](float centre) { return std::clamp(1.0f - std::fabs(f - centre) / 0.35f, 0.0f, 1.0f); };
        // The centres lie 0.35 apart, the same as a bell's reach, so between two centres the
        // neighbours add up to 1. At f = 0.4 low is 0.43, med 0.57 and high 0. The idle loop is
        // gone from f = 0.25 upwards.
        const float low = bell(0.2f), med = bell(0.55f), high = bell(0.9f);
        const float idle = std::clamp(1.0f - f * 4.0f, 0.0f, 1.0f);
        const float vol = std::clamp(maxEngineSoundVolume, 0.0f, 1.0f);
        const std::array<float, kEngineSoundCount> volumes = {
            idle * vol,
            low * throttleBlend_ * vol,
            med * throttleBlend_ * vol,
            high * throttleBlend_ * vol,
            low * (1.0f - throttleBlend_) * vol * 0.7f,
            med * (1.0f - throttleBlend_) * vol * 0.7f,
            high * (1.0f - throttleBlend_) * vol * 0.7f,
        };
        const float pitch = minEngineSoundPitch + (maxEngineSoundPitch - minEngineSoundPitch) * f;
        const auto sources = engineSources();
        for (std::size_t i = 0; i < sources.size(); ++i) {
            AudioSource* s = sources[i];
            if (!s) continue;
            s->loop = true;
            s->setVolume(volumes[i]);
            s->pitch = i == Idle ? 1.0f : pitch;
            // Starts a loop even at volume 0, so the loops are already running when their turn
            // comes and fade in by volume alone.
            if (!s->isPlaying() && s->clip) s->play();
        }
    }
    if (isBoosting()) {
        // The source is asked for only while boosting, so a car that never boosts does not get one
        // created.
        AudioSource* n = nitroSoundSource();
        if (n && !n->isPlaying() && n->clip) n->play();
    } else if (nitroSound && nitroSound->isPlaying()) {
        nitroSound->stop();
    }
}

// ---- wheel forces, every Bullet sub-step --------------------------------------------------------

bool VehicleController::probe(const Vec3& origin, const Vec3& direction, float length, const btRigidBody* self,
                              RaycastHit& hit) const {
    // Casts one wheel's ray and fills hit only when it returns true. The direction must be of unit
    // length for the distance to come out in metres: a fraction of 0.75 on a ray of 0.8 gives 0.6.
    // The candidates must have been gathered for this sub-step.
    btDiscreteDynamicsWorld* bw = world_->bulletWorld();
    const btVector3 from = bt(origin), to = bt(origin + direction * length);
    GroundProbe p(from, to, self, *world_, gameObject().layer());
    if (ground_ && ground_->broadphase) ground_->rayTest(p, from);
    else bw->getBroadphase()->rayTest(from, to, p);
    if (!p.hitObject) return false;
    hit.point = origin + direction * (static_cast<float>(p.best) * length);
    const Vec3 n = toVec3(p.hitNormal);
    // A zero normal cannot be normalised; world up takes its place.
    hit.normal = glm::length(n) > 0.0f ? glm::normalize(n) : Vec3(0.0f, 1.0f, 0.0f);
    hit.distance = static_cast<float>(p.best) * length;
    hit.collider = world_->colliderOf(p.hitObject, p.hitChild);
    hit.rigidbody = world_->rigidbodyOf(p.hitObject);
    return true;
}

void VehicleController::simulate(float h) {
    Rigidbody* rb = rigid();
    // Written as a negated comparison so that a NaN step is turned away along with zero and
    // negative ones.
    if (!rb || !world_ || !(h > 0.0f)) return;
    btRigidBody* body = rb->bulletBody();
    if (!body) return;
    // A kinematic car still probes the ground, so its wheels report contact and compression, but
    // it gets no forces.
    const bool dynamic = !rb->isKinematic();

    const btTransform& x = body->getWorldTransform();
    const Quat q = toQuat(x.getRotation());
    const Vec3 com = toVec3(x.getOrigin());
    // Bullet places a body by its centre of mass, while the mounts are measured from the object's
    // origin. With the centre 0.4 above the origin, an upright body at height 1.4 puts the object
    // at 1.0.
    const Vec3 objPos = com - q * comLocal_;
    const Vec3 up = q * kUp;
    const Vec3 fwd = q * kForward;

    // What one wheel's ray found. Without a hit, load and compression stay 0, which the anti-roll
    // step relies on when one side of an axle is lifted.
    struct Contact {
        VehicleWheel* wheel = nullptr;
        bool hit = false;
        Vec3 point{0.0f}, normal{0.0f};
        Vec3 groundVelocity{0.0f};
        float load = 0.0f;        // suspension force, N
        float compression = 0.0f; // metres
    };
    std::array<Contact, 4> c{};
    const auto wheels = allWheels();
    std::array<Vec3, 4> mounts{};
    for (std::size_t i = 0; i < wheels.size(); ++i)
        if (wheels[i]) mounts[i] = objPos + q * wheels[i]->mount_;
    // One box round every wheel's ray: from its mount down to the end of its reach.
    if (!ground_) {
        ground_ = std::make_unique<GroundCandidates>();
        ground_->broadphase = dynamic_cast<btDbvtBroadphase*>(world_->bulletWorld()->getBroadphase());
    }
    if (ground_->broadphase) {
        // Starts inside out, so the first ray end sets both corners.
        btVector3 lo(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT), hi(-BT_LARGE_FLOAT, -BT_LARGE_FLOAT, -BT_LARGE_FLOAT);
        for (std::size_t i = 0; i < wheels.size(); ++i) {
            const VehicleWheel* w = wheels[i];
            if (!w) continue;
            // Must come to the same length as the ray passed to probe below; a longer ray could
            // leave the box and miss ground.
            const float reach = std::max(1e-3f, w->suspensionDistance * w->scale_) + w->radius * w->scale_;
            const Vec3& mount = mounts[i];
            for (const btVector3& e : {bt(mount), bt(mount + -up * reach)}) {
                lo.setMin(e);
                hi.setMax(e);
            }
        }
        ground_->gather(lo, hi);
    }
    int grounded = 0;
    for (std::size_t i = 0; i < wheels.size(); ++i) {
        VehicleWheel* w = wheels[i];
        c[i].wheel = w;
        if (!w) continue;
        const float radius = w->radius * w->scale_;
        const float travel = std::max(1e-3f, w->suspensionDistance * w->scale_);
        RaycastHit hit;
        const bool found = probe(mounts[i], -up, travel + radius, body, hit);
        w->grounded_ = found;
        if (!found) {
            w->hit_ = VehicleWheel::GroundHit{};
            w->compression_ = 0.0f;
            continue;
        }
        ++grounded;
        // With a travel of 0.2 and a radius of 0.35, ground at 0.45 compresses the spring by 0.1.
        // Ground at 0.3 would make 0.25, which splits into the full 0.2 and a bump of 0.05.
        float comp = travel + radius - hit.distance;
        float bump = 0.0f;
        if (comp > travel) {
            bump = comp - travel;
            comp = travel;
        }
        c[i].hit = true;
        c[i].point = hit.point;
        c[i].normal = hit.normal;
        c[i].compression = comp;
        // On a moving body the tyres work against the speed of its surface at the contact point,
        // so a parked car is carried along. Other ground keeps a velocity of zero.
        if (hit.rigidbody)
            if (btRigidBody* other = hit.rigidbody->bulletBody())
                c[i].groundVelocity = toVec3(other->getVelocityInLocalPoint(bt(hit.point) - other->getCenterOfMassPosition()));
        const Vec3 pv = toVec3(body->getVelocityInLocalPoint(bt(hit.point - com))) - c[i].groundVelocity;
        // How fast the suspension shortens: the approach along the ground's normal, seen along the
        // suspension (a pitched car rolling on flat ground does not compress its springs).
        const float along = glm::dot(hit.normal, up);
        // Positive while the suspension shortens, which adds damper force. Where the surface is
        // almost parallel to the suspension, such as a wall, the division would blow up, so
        // damping is left out.
        const float closing = along > 0.1f ? -glm::dot(pv, hit.normal) / along : 0.0f;
        // A scaled-down car keeps its mass: stiffer springs keep it at the same ride height share.
        const float stiffen = 1.0f / w->scale_;
        // With a spring of 35000, full travel of 0.2 and a bump of 0.05, the spring part is 35000
        // * (0.2 + 0.05 * 6) = 17500 N at scale 1.
        float force = (w->spring * (comp + bump * kBumpStopFactor) + w->damper * closing) * stiffen;
        // The suspension only pushes. A fast rebound makes the damper term negative, and without
        // the floor the wheel would pull the car down to the road.
        c[i].load = std::max(0.0f, force);
        w->hit_.point = hit.point;
        w->hit_.normal = hit.normal;
        w->hit_.distance = hit.distance;
        w->hit_.collider = hit.collider;
        w->compression_ = comp / travel;
    }

    // Anti-roll bars: the more compressed side of an axle is pushed up, the other side less so.
    auto axle = [&](Contact& l, Contact& r) {
        if (!l.wheel || !r.wheel || (!l.hit && !r.hit)) return;
        // At 5000 N/m with 0.15 and 0.05 m of compression, 500 N go onto the left wheel and off
        // the right one. A load never drops below zero.
        const float f = (l.compression - r.compression) * antiRoll;
        if (l.hit) l.load = std::max(0.0f, l.load + f);
        if (r.hit) r.load = std::max(0.0f, r.load - f);
    };
    // Has to come before the tyre loop, where the load sets both the suspension impulse and the
    // grip limit.
    axle(c[0], c[1]);
    axle(c[2], c[3]);

    const Vec3 v = toVec3(body->getLinearVelocity());
    const float vf = glm::dot(v, fwd) * kKmh;

    // Drive force: the engine's torque at the wheels, times the boost, fading out near the top
    // speed of the current direction.
    int powered = 0;
    for (const Contact& k : c)
        if (k.wheel && k.wheel->canPower) ++powered;
    float drive = 0.0f;
    if (powered > 0 && driveInput_ != 0.0f) {
        const float boost = isBoosting() ? boostInput : 1.0f;
        float fade;
        if (driveInput_ > 0.0f) {
            const float top = std::max(1.0f, maxSpeed);
            // Full force up to 12 percent below top speed, then a straight fade: with a top of 200
            // it starts at 176, is half at 188 and zero from 200 on.
            fade = std::clamp((top - vf) / (top * kFadeShare), 0.0f, 1.0f);
        } else {
            const float top = std::max(1.0f, maxReverseSpeed);
            // vf is negative in reverse, hence the sum. The fade is three times as wide here: with
            // a limit of 30 it covers 10.8 km/h and is half at -24.6.
            fade = std::clamp((top + vf) / (top * kFadeShare * 3.0f), 0.0f, 1.0f);
        }
        drive = driveInput_ * engineTorque * boost * fade;
    }

    // Every wheel works from the body's motion at the start of the sub-step and the impulses are
    // applied together afterwards, so no wheel is favoured by the order they are listed in.
    struct Push {
        Vec3 impulse{0.0f}, at{0.0f};
    };
    // Two entries per wheel at most, suspension and tyre, for four wheels. Positions are relative
    // to the centre of mass, as applyImpulse expects.
    std::array<Push, 8> pushes{};
    std::size_t pushCount = 0;
    for (std::size_t i = 0; i < c.size(); ++i) {
        Contact& k = c[i];
        VehicleWheel* w = k.wheel;
        if (!w) continue;
        const float radius = std::max(1e-3f, w->radius * w->scale_);
        if (!k.hit) {
            // Free wheels: driven ones spin up with the pedal, the others run down.
            const float targetRpm = w->canPower ? driveInput_ * 1500.0f : 0.0f;
            w->rpm_ += (targetRpm - w->rpm_) * std::min(1.0f, 2.0f * h);
            continue;
        }
        if (!dynamic) {
            w->rpm_ = 0.0f;
            continue;
        }
        const Vec3 n = k.normal;
        const Vec3 rel = k.point - com;
        // Acts at the true contact point; only the tyre impulse below uses the raised one.
        pushes[pushCount++] = {n * (k.load * h), rel}; // suspension

        // Tyre frame on the ground.
        Vec3 heading = fwd;
        if (w->steerAngle_ != 0.0f) heading = glm::angleAxis(glm::radians(w->steerAngle_), up) * fwd;
        Vec3 f = heading - n * glm::dot(heading, n);
        // Wheel heading and ground normal coincide, so there is no rolling direction. The
        // suspension push already stored still counts.
        if (glm::length(f) < 1e-4f) continue;
        f = glm::normalize(f);
        const Vec3 side = glm::normalize(glm::cross(n, f));
        const Vec3 pv = toVec3(body->getVelocityInLocalPoint(bt(rel))) - k.groundVelocity;
        const float vLong = glm::dot(pv, f);
        const float vLat = glm::dot(pv, side);

        // Sideways grip acts higher up than the contact (towards the centre of mass) so it rolls
        // the car less.
        const float relUp = glm::dot(rel, up);
        // With the contact 0.5 below the centre of mass and a rollInfluence of 0.3, the point
        // rises by 0.35 to 0.15 below it. A value of 1 leaves it on the ground, 0 puts it level
        // with the centre.
        const Vec3 gripPoint = rel - up * (relUp * (1.0f - rollInfluence));

        // The denominator is the speed gained at that point per unit of impulse, so dividing a
        // velocity by it gives the impulse that would cancel that velocity.
        const float latDenom = body->computeImpulseDenominator(bt(com + gripPoint), bt(side));
        const float longDenom = body->computeImpulseDenominator(bt(com + gripPoint), bt(f));
        // Each wheel alone would cancel the whole slip; sharing it among the grounded wheels keeps
        // their sum from overshooting. A slip of 2 m/s, a denominator of 0.001 and four wheels
        // make 500 N s each.
        const float share = 1.0f / static_cast<float>(std::max(1, grounded));
        float jLat = latDenom > 0.0f ? -vLat / latDenom * std::clamp(w->sidewaysStiffness, 0.0f, 1.0f) * share : 0.0f;

        float jLong = 0.0f;
        // Divided by all powered wheels, touching or not, so the share of a lifted one is not
        // passed on to the others.
        if (w->canPower) jLong += drive / radius / static_cast<float>(powered) * h;
        const float brake = w->canBrake ? std::max(brakeAmount_, handbrakeInput) : 0.0f;
        float stopImpulse = longDenom > 0.0f ? -vLong / longDenom * share : 0.0f;
        if (brake > 0.0f) {
            const float maxBrake = brake * brakeTorque / radius * h;
            // Limited by the impulse that stops the wheel's share of the motion, so braking brings
            // the car to rest but does not push it backwards. Rolling resistance below follows the
            // same rule.
            jLong += std::clamp(stopImpulse, -maxBrake, maxBrake);
        } else {
            const float roll = kRollingResistance * k.load * h;
            jLong += std::clamp(stopImpulse, -roll, roll);
        }

        // Friction circle: what the tyre cannot hold, it slides.
        const float limit = std::max(0.0f, w->grip) * k.load * h;
        // With a limit of 30, a sideways impulse of 30 and a lengthwise one of 40 total 50, so
        // both shrink by 0.6 to 18 and 24. The direction of the force is kept.
        const float total = std::sqrt(jLat * jLat + jLong * jLong);
        float longSlip = 0.0f;
        if (total > limit && total > 0.0f) {
            const float s = limit / total;
            // Turns the lengthwise impulse the tyre could not pass on into a speed. It needs the
            // unscaled jLong, so it comes before the scaling below.
            if (longDenom > 0.0f) longSlip = jLong * (1.0f - s) * longDenom;
            jLat *= s;
            jLong *= s;
        }
        pushes[pushCount++] = {side * jLat + f * jLong, gripPoint};

        w->hit_.sidewaysSlip = vLat;
        w->hit_.forwardSlip = longSlip;
        // Taken from the ground speed, not from engine or brakes: 10 m/s on a radius of 0.35 gives
        // about 273 rpm, and rolling backwards gives a negative figure.
        w->rpm_ = vLong / (2.0f * glm::pi<float>() * radius) * 60.0f;
    }

    for (std::size_t i = 0; i < pushCount; ++i) body->applyImpulse(bt(pushes[i].impulse), bt(pushes[i].at));

    if (!dynamic) return;

    // Downforce and air drag.
    const float v2 = glm::dot(v, v);
    // Grows with the square of speed and presses along the car's own down axis, only while a wheel
    // touches. A downforce of 2 at 30 m/s gives 1800 N.
    if (grounded > 0 && downforce > 0.0f) body->applyCentralImpulse(bt(-up * (downforce * v2 * h)));
    // Velocity times its own length gives a drag that is quadratic and opposed to the motion: 0.4
    // at 30 m/s gives 360 N.
    if (airDragCoefficient > 0.0f && v2 > 0.0f)
        body->applyCentralImpulse(bt(-v * (std::sqrt(v2) * airDragCoefficient * h)));

    // Setting a velocity directly bypasses these per-axis factors, so both helpers below multiply
    // them in to respect locked axes.
    const btVector3 angularFactor = body->getAngularFactor();
    const btVector3 linearFactor = body->getLinearFactor();
    if (grounded == 0) {
        // In the air the car levels itself (pitch and roll), so it lands on its wheels.
        if (!highway && airStabilizer > 0.0f) {
            const Vec3 w = toVec3(body->getAngularVelocity());
            const Vec3 yaw = up * glm::dot(w, up);
            const Vec3 tilt = w - yaw;
            // The cross product is the axis that turns the roof towards world up, with the sine of
            // the tilt as its length: a lean of 30 degrees asks for half of airStabilizer in
            // rad/s.
            const Vec3 wanted = glm::cross(up, kUp) * airStabilizer;
            // An exponential share makes the result over a given time independent of how many
            // sub-steps it is split into.
            const float k = 1.0f - std::exp(-airStabilizer * h);
            const Vec3 next = yaw + tilt + (wanted - tilt) * k;
            body->setAngularVelocity(bt(next) * angularFactor);
        }
    } else if (steeringHelper && grounded >= 3 && steerHelperStrength > 0.0f) {
        // Steering assistance: turn the ground velocity towards the heading, keeping its size.
        const Vec3 v = toVec3(body->getLinearVelocity()); // after this sub-step's wheel impulses
        const Vec3 vPlane = v - up * glm::dot(v, up);
        const float sp = glm::length(vPlane);
        // Below 1.5 m/s the direction of travel is too uncertain to steer by, and near zero the
        // division would fail.
        if (sp > 1.5f) {
            const Vec3 dir = vPlane / sp;
            // When reversing, the tail is the heading to follow; otherwise the helper would work
            // against the motion.
            const Vec3 head = glm::dot(dir, fwd) >= 0.0f ? fwd : -fwd;
            const Vec3 headPlane = glm::normalize(head - up * glm::dot(head, up));
            const float cosA = glm::dot(dir, headPlane);
            // Travel more than 60 degrees off the heading is left alone.
            if (cosA > 0.5f) { // not in a spin
                const float k = 1.0f - std::exp(-steerHelperStrength * h);
                const Vec3 nd = glm::normalize(dir + (headPlane - dir) * k);
                // Swaps only the part of the velocity in the car's plane and keeps the part along
                // its up axis, so the helper does not lift or press the car.
                const Vec3 nv = v - vPlane + nd * sp;
                body->setLinearVelocity(bt(nv) * linearFactor);
            }
        }
    }
    // Bullet puts slow bodies to sleep and then stops moving them; this keeps the car awake so
    // that the impulses of each sub-step take effect.
    body->activate();
}

} // namespace eng
