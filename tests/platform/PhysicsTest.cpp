/*
 * Checks rigid bodies, colliders, contact callbacks and spatial queries by building small scenes
 * and stepping a real engine. The fixture's helpers create objects in the current scene, `steps`
 * advances time one physics step per frame, and the tests then compare positions, velocities or
 * query hits with values worked out by hand. Contact events take another path: probe components
 * append text to one static log, which the tests filter by label or count by exact entry. That log
 * outlives a single engine, so `SetUp` empties it. Tests that loop over cases call `fresh` first,
 * which replaces the engine and leaves references from the previous case dangling.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Log.h"
#include "platform/core/SceneLoader.h"
#include "platform/core/Time.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Collision.h"
#include "platform/physics/MeshCollider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"
#include "support/EngineFixture.h"

using namespace eng;

namespace {

// The function-local static gives all probes one log in call order, so a test can compare the
// order of events between objects. It holds plain strings, so entries stay readable after the
// objects they name are destroyed.
std::vector<std::string>& contactLog() {
    static std::vector<std::string> log;
    return log;
}

// Logs the contact callbacks it receives as "label:event:otherObject", keeps the collisions, and
// can run an action when a trigger is entered.
class ContactProbe : public Component {
    ENG_TYPE(ContactProbe)
public:
    std::string label = "probe";
    // Runs after the entry has been logged, so an action that destroys objects or changes the
    // scene cannot lose the record of the event that caused it.
    std::function<void(Collider&)> onEnter;
    std::vector<Collision> collisions;
    std::vector<float> enterX; // the other object's x when a trigger was entered
    int fixedCalls = 0;

    void fixedUpdate() override { ++fixedCalls; }
    // The x coordinate is taken during the callback, not after the step, so it shows where the
    // other object was when the event was delivered.
    void onTriggerEnter(Collider& o) override {
        note("triggerEnter", o);
        enterX.push_back(o.transform().position().x);
        if (onEnter) onEnter(o);
    }
    void onTriggerStay(Collider& o) override { note("triggerStay", o); }
    void onTriggerExit(Collider& o) override { note("triggerExit", o); }
    void onCollisionEnter(const Collision& c) override { hit("collisionEnter", c); }
    void onCollisionStay(const Collision& c) override { hit("collisionStay", c); }
    void onCollisionExit(const Collision& c) override { hit("collisionExit", c); }

private:
    void note(const std::string& what, Collider& o) { contactLog().push_back(label + ":" + what + ":" + o.gameObject().name()); }
    // Copies the collision because the reference is only known to be good during the callback.
    // Enter, stay and exit all land in the same vector, so `front()` is the first contact and the
    // later elements are mostly stays.
    void hit(const std::string& what, const Collision& c) {
        contactLog().push_back(label + ":" + what + ":" + c.gameObject->name());
        collisions.push_back(c);
    }
};

// Only `label` is exposed by name; the callback and the recorded data stay plain C++ members that
// a test reaches through the reference `probe` returns.
void ContactProbe::reflect(Fields<ContactProbe>& f) { f.field("label", &ContactProbe::label); }
ENG_REGISTER_COMPONENT(ContactProbe)

std::vector<std::string> entriesOf(const std::string& label) {
    // The colon is part of the prefix, so label "a" does not pick up entries of "aura". Searching
    // backwards from position 0 can match only at the start of the string, which makes `rfind` a
    // starts-with test.
    std::vector<std::string> out;
    for (const auto& e : contactLog())
        if (e.rfind(label + ":", 0) == 0) out.push_back(e);
    return out;
}

// Compares whole entries, so label, event and other object must all match. Each comparison adds 0
// or 1, and a misspelt entry simply counts as 0, which would let a check for zero pass unnoticed.
int countOf(const std::string& entry) {
    int n = 0;
    for (const auto& e : contactLog()) n += e == entry;
    return n;
}

class PhysicsTest : public enginetest::EngineTest {
protected:
    // The base fixture goes first because the helpers need its scene. The log is static and would
    // otherwise carry entries over from the previous test, or from the previous case when `fresh`
    // calls this again.
    void SetUp() override {
        EngineTest::SetUp();
        contactLog().clear();
    }

    // Adds no rigid body, so the result is a static collider until the caller chains
    // `addComponent<Rigidbody>()` onto the returned object.
    GameObject& box(const std::string& name, const Vec3& pos, const Vec3& size, bool trigger = false) {
        GameObject& g = scene().createObject(name);
        g.transform().setPosition(pos);
        auto* c = g.addComponent<BoxCollider>();
        c->setSize(size);
        c->setIsTrigger(trigger);
        return g;
    }
    // Centred half a metre down with a height of 1, so the top face is at y = 0 and resting
    // heights equal half the body's height: 0.5 for a unit crate or a default ball. It reaches 20
    // m from the origin along x and z.
    GameObject& ground(int layer = 0) {
        GameObject& g = box("Ground", {0, -0.5f, 0}, {40, 1, 40});
        g.setLayer(layer);
        return g;
    }
    // A sphere with a rigid body.
    Rigidbody& ball(const std::string& name, const Vec3& pos, float radius = 0.5f, bool gravity = true) {
        GameObject& g = scene().createObject(name);
        g.transform().setPosition(pos);
        g.addComponent<SphereCollider>()->setRadius(radius);
        auto* rb = g.addComponent<Rigidbody>();
        rb->setUseGravity(gravity);
        return *rb;
    }
    // Give each probe in a test its own label, since the log tells probes apart by nothing else.
    ContactProbe& probe(GameObject& g, const std::string& label) {
        auto* p = g.addComponent<ContactProbe>();
        p->label = label;
        return *p;
    }
    // Frames of exactly one physics step each.
    void steps(int n) { frames(n, Time::state().fixedDeltaTime); }
    // A new engine for the next case of a table.
    void fresh() {
        // The old engine is destroyed before `SetUp` prepares the next one, so two never exist
        // side by side. All objects and bodies obtained earlier die here; take new references
        // afterwards.
        engine.reset();
        SetUp();
    }
};

// ---- motion -------------------------------------------------------------------------------------

TEST_F(PhysicsTest, FallsAtGravitysRateWhateverTheStepLength) {
    for (double dt : {0.02, 1.0 / 60.0, 0.005}) {
        SCOPED_TRACE(dt);
        fresh();
        // Must come after `fresh` and before `steps`, which reads the fixed step length to decide
        // how long its frames are.
        Time::setFixedDeltaTime(static_cast<float>(dt));
        Rigidbody& rb = ball("Ball", {0, 100, 0});
        // One simulated second in each case: 50, 60 or 200 steps. Rounding matters because 1.0 /
        // dt may land just under the whole number and a plain cast would drop a step.
        steps(static_cast<int>(std::lround(1.0 / dt)));
        EXPECT_NEAR(rb.velocity().y, -9.81f, 0.01f);
        // The exact fall is 4.905 m. Updating velocity before position in substeps of h gives
        // 4.905 * (1 + h): 4.938 for 0.02 / 3, inside the window, but 5.003 for one undivided 0.02
        // s step, outside it. The bounds therefore also check that long steps are subdivided.
        const float drop = 100.0f - rb.position().y;
        EXPECT_GT(drop, 4.90f);
        EXPECT_LT(drop, 4.96f);
        EXPECT_FLOAT_EQ(rb.transform().position().y, rb.position().y);
        // Reads as 3 substeps for 0.02 s, 2 for 1/60 s (about 0.0167) and 1 for 0.005 s.
        EXPECT_EQ(PhysicsWorld::substepsFor(static_cast<float>(dt)), dt > 0.01 ? (dt > 0.017 ? 3 : 2) : 1);
    }
}

TEST_F(PhysicsTest, GravityChangedAtRunTimeMovesAwakeAndSleepingBodies) {
    ground();
    Rigidbody& resting = *box("Crate", {5, 0.5f, 0}, {1, 1, 1}).addComponent<Rigidbody>();
    Rigidbody& faller = ball("Ball", {0, 50, 0});
    Rigidbody& floating = ball("Balloon", {-5, 20, 0}, 0.5f, false);
    steps(200); // four seconds: the crate settles and falls asleep
    ASSERT_TRUE(resting.isSleeping());
    // The ball has long since hit the ground in those four seconds. Putting it back in the air at
    // rest makes its speed after the next second depend on the new gravity alone.
    faller.setPosition({0, 50, 0});
    faller.setVelocity({0, 0, 0});

    // Gravity now points up. Fifty steps are one second, so the free ball should reach 5 m/s, and
    // the sleeping crate must wake by itself and leave its resting height of 0.5. The balloon
    // ignores gravity and has to stay at exactly 20.
    Physics::setGravity({0, 5, 0});
    EXPECT_EQ(Physics::gravity(), Vec3(0, 5, 0));
    steps(50);
    EXPECT_NEAR(faller.velocity().y, 5.0f, 0.02f);
    EXPECT_GT(resting.position().y, 1.0f);
    EXPECT_FLOAT_EQ(floating.position().y, 20.0f);
}

TEST_F(PhysicsTest, DragSlowsByOneOverOnePlusDragTimesStep) {
    for (float drag : {0.0f, 0.5f, 5.0f}) {
        SCOPED_TRACE(drag);
        fresh();
        Rigidbody& rb = ball("Ball", {0, 10, 0}, 0.5f, false);
        rb.setDrag(drag);
        rb.setVelocity({10, 0, 0});
        steps(10);
        // Each step divides the speed by 1 + drag * 0.02. For drag 5 that is 1.1 per step, so ten
        // steps leave 10 / 1.1^10, about 3.86 m/s; for drag 0 the divisor is 1 and the speed stays
        // 10.
        EXPECT_NEAR(rb.velocity().x, 10.0f / std::pow(1.0f + drag * 0.02f, 10.0f), 1e-3f);
    }
}

TEST_F(PhysicsTest, ForceModesChangeVelocityByTheirOwnRule) {
    struct Case {
        Rigidbody::ForceMode mode;
        float expected; // change of velocity after one 0.02 s step for a push of 10 on 2 kg
    };
    // A mass of 2 keeps the four rules apart: the expected changes are 0.1, 0.2, 5 and 10 m/s.
    // With a mass of 1, Force would equal Acceleration and Impulse would equal VelocityChange, and
    // a mix-up would go unseen.
    for (const Case& c : {Case{Rigidbody::ForceMode::Force, 10.0f / 2.0f * 0.02f},
                          Case{Rigidbody::ForceMode::Acceleration, 10.0f * 0.02f},
                          Case{Rigidbody::ForceMode::Impulse, 10.0f / 2.0f},
                          Case{Rigidbody::ForceMode::VelocityChange, 10.0f}}) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        fresh();
        Rigidbody& rb = ball("Ball", {0, 10, 0}, 0.5f, false);
        rb.setMass(2);
        rb.addForce({10, 0, 0}, c.mode);
        steps(1);
        EXPECT_NEAR(rb.velocity().x, c.expected, 1e-4f);
        steps(1); // continuous forces last one step only
        EXPECT_NEAR(rb.velocity().x, c.expected, 1e-4f);
    }
}

TEST_F(PhysicsTest, ConstraintsFreezeChosenAxes) {
    Rigidbody& pinned = ball("Pinned", {0, 10, 0});
    // Gravity stays on for this ball, so the frozen axis is the only thing holding it at y = 10.
    pinned.setConstraints(Rigidbody::FreezePositionY);
    Rigidbody& upright = *box("Upright", {5, 10, 0}, {1, 1, 1}).addComponent<Rigidbody>();
    upright.setUseGravity(false);
    upright.setFreezeRotation(true);
    Rigidbody& spinner = *box("Spinner", {-5, 10, 0}, {1, 1, 1}).addComponent<Rigidbody>();
    spinner.setUseGravity(false);
    // The push along z acts 0.5 m to the side of the centre, which gives a turning impulse of 2.5
    // about the y axis. The spinner shows that this does turn a free body, so the zero spin of the
    // upright box comes from its constraint and not from a push without effect.
    for (Rigidbody* rb : {&upright, &spinner})
        rb->addForceAtPosition({0, 0, 5}, rb->position() + Vec3(0.5f, 0, 0), Rigidbody::ForceMode::Impulse);
    steps(10);
    EXPECT_FLOAT_EQ(pinned.position().y, 10.0f);
    EXPECT_NEAR(glm::length(upright.angularVelocity()), 0.0f, 1e-6f);
    // A unit quaternion and its negative describe the same rotation, so the absolute value of w is
    // compared; 1 means not turned at all.
    EXPECT_NEAR(std::abs(upright.rotation().w), 1.0f, 1e-6f);
    EXPECT_GT(upright.velocity().z, 1.0f);
    EXPECT_GT(glm::length(spinner.angularVelocity()), 1.0f);
}

TEST_F(PhysicsTest, ExplosionPushesAwayWithLinearFalloffAndNothingBeyondRadius) {
    Rigidbody& near = ball("Near", {2, 0, 0}, 0.5f, false);
    Rigidbody& lifted = ball("Lifted", {0, 0, 2}, 0.5f, false);
    // The nearest point of this ball is 6 - 0.5 = 5.5 m out, just beyond the blast radius of 5, so
    // it must receive nothing.
    Rigidbody& far = ball("Far", {-6, 0, 0}, 0.5f, false);
    near.addExplosionForce(100, {0, 0, 0}, 5, 0, Rigidbody::ForceMode::Impulse);
    // The fourth argument is 1 here and 0 for the other two. It has to add upward speed while the
    // outward push along z remains. No step runs in this test, so the impulses must show in the
    // velocities as soon as the calls return.
    lifted.addExplosionForce(100, {0, 0, 0}, 5, 1, Rigidbody::ForceMode::Impulse);
    far.addExplosionForce(100, {0, 0, 0}, 5, 0, Rigidbody::ForceMode::Impulse);
    // Nearest point of the ball is 1.5 m out: 70 % of the blast, straight away from the centre.
    EXPECT_NEAR(near.velocity().x, 70.0f, 0.01f);
    EXPECT_NEAR(near.velocity().y, 0.0f, 1e-4f);
    EXPECT_GT(lifted.velocity().y, 10.0f);
    EXPECT_GT(lifted.velocity().z, 10.0f);
    EXPECT_EQ(far.velocity(), Vec3(0.0f));
}

TEST_F(PhysicsTest, ChildCollidersMakeOneBodyAndLeavingOneRebuildsIt) {
    GameObject& car = scene().createObject("Car");
    car.transform().setPosition({0, 5, 0});
    // The body is added while the car has no collider of its own or below it, so the child
    // colliders attached later must find it and update its mass properties.
    Rigidbody& rb = *car.addComponent<Rigidbody>();
    GameObject& small = scene().createObject("Small", &car.transform());
    small.transform().setLocalPosition({-1, 0, 0});
    small.addComponent<BoxCollider>()->setSize({1, 1, 1});
    GameObject& big = scene().createObject("Big", &car.transform());
    big.transform().setLocalPosition({1, 0, 0});
    auto* bigBox = big.addComponent<BoxCollider>();
    bigBox->setSize({2, 2, 2});

    // Volume-weighted: (-1 * 1 + 1 * 8) / 9.
    EXPECT_NEAR(rb.centerOfMass().x, 7.0f / 9.0f, 1e-5f);
    EXPECT_EQ(bigBox->attachedRigidbody(), &rb);
    EXPECT_EQ(rb.colliders().size(), 2u);

    ground();
    // The centre of mass at x = 0.78 lies above the big box's footprint from 0 to 2, so the car
    // stands on that box without tipping. The small box's underside hangs 0.5 m above the ground.
    steps(100);
    EXPECT_NEAR(car.transform().position().y, 1.0f, 0.05f); // the big box (2 m) stands on the ground
    // The new centre of mass is checked before any step runs, so disabling a collider must rebuild
    // the body at once. Only the small box is left, which puts the centre at its own x of -1.
    bigBox->setEnabled(false);
    EXPECT_NEAR(rb.centerOfMass().x, -1.0f, 1e-5f);
    steps(100);
    EXPECT_NEAR(car.transform().position().y, 0.5f, 0.05f); // now on the small one

    // Without the body the colliders stay where they are as static ones, and come back to it.
    rb.setEnabled(false);
    auto* smallBox = small.getComponent<BoxCollider>();
    EXPECT_EQ(smallBox->attachedRigidbody(), nullptr);
    steps(20);
    RaycastHit hit;
    ASSERT_TRUE(Physics::raycast({-1, 10, 0}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.collider, smallBox);
    EXPECT_EQ(hit.rigidbody, nullptr);
    // The car is moved while its body is disabled. On enabling, the body must start from the
    // transform's current place, fall from y = 5 and settle again on the small box at 0.5.
    car.transform().setPosition({0, 5, 0});
    rb.setEnabled(true);
    EXPECT_EQ(smallBox->attachedRigidbody(), &rb);
    steps(100);
    EXPECT_NEAR(car.transform().position().y, 0.5f, 0.05f);
}

TEST_F(PhysicsTest, FastSmallBodyStaysOnItsSideOfAThinWall) {
    struct Case {
        float speed;
        Rigidbody::CollisionDetection mode;
    };
    // At 0.02 s per step the pellet covers 1.2 m at 60 m/s and 6 m at 300 m/s, against a wall 0.2
    // m thick. Testing positions only at the ends of steps could miss the wall altogether.
    for (const Case& c : {Case{60, Rigidbody::CollisionDetection::Discrete}, Case{60, Rigidbody::CollisionDetection::Continuous},
                          Case{300, Rigidbody::CollisionDetection::Continuous}}) {
        SCOPED_TRACE(c.speed);
        fresh();
        box("Wall", {5, 0, 0}, {0.2f, 4, 4});
        Rigidbody& rb = ball("Pellet", {0, 0, 0}, 0.1f, false);
        rb.setCollisionDetectionMode(c.mode);
        rb.setVelocity({c.speed, 0, 0});
        // Half a second, in which the slower pellet would fly 30 m if nothing stopped it. The
        // wall's centre is at x = 5, so staying below that means the pellet was not carried
        // through.
        steps(25);
        EXPECT_LT(rb.position().x, 5.0f);
    }
}

TEST_F(PhysicsTest, ResultsRepeatExactlyForTheSameInput) {
    // Both runs build the same scene in a new engine. The results are copied out as plain floats
    // because the next `fresh` destroys the bodies behind these pointers.
    auto run = [this] {
        fresh();
        ground();
        std::vector<Rigidbody*> bodies;
        for (int i = 0; i < 6; ++i) {
            // Neighbouring crates start 0.1 m apart vertically, alternate by 0.3 in x and drift by
            // 0.2 in z, so they land off centre. Together with the torque this produces many
            // uneven contacts, where a difference in processing order would show.
            Rigidbody* rb = box("Crate" + std::to_string(i), {0.3f * static_cast<float>(i % 2), 1.0f + 1.1f * static_cast<float>(i), 0.2f * static_cast<float>(i)},
                                {1, 1, 1}).addComponent<Rigidbody>();
            rb->addTorque({0, 1, 0.5f}, Rigidbody::ForceMode::Impulse);
            bodies.push_back(rb);
        }
        steps(120);
        std::vector<float> out;
        for (Rigidbody* rb : bodies) {
            const Vec3 p = rb->position();
            const Quat q = rb->rotation();
            out.insert(out.end(), {p.x, p.y, p.z, q.w, q.x, q.y, q.z});
        }
        return out;
    };
    const auto first = run();
    // Compares all 42 floats, seven per crate, without tolerance. Close results are not enough:
    // the simulation must repeat bit for bit.
    EXPECT_EQ(first, run());
}

// ---- moving bodies through their transforms ------------------------------------------------

TEST_F(PhysicsTest, MovingTheTransformTeleportsTheBody) {
    ground();
    GameObject& crate = box("Crate", {0, 0.5f, 0}, {1, 1, 1});
    Rigidbody& rb = *crate.addComponent<Rigidbody>();
    steps(50);
    // Only the transform is written. The body must take over the new place at the next step and
    // not write its old one back; after a single step of falling from rest it is still above 2.9.
    crate.transform().setPosition({20, 3, 0});
    steps(1);
    EXPECT_NEAR(rb.position().x, 20.0f, 1e-4f);
    EXPECT_GT(rb.position().y, 2.9f);
    RaycastHit hit;
    ASSERT_TRUE(Physics::raycast({20, 10, 0}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.rigidbody, &rb);
    // A ray at the old place must reach the ground, which shows that the collider moved along and
    // left no copy behind.
    ASSERT_TRUE(Physics::raycast({0, 10, 0}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.gameObject()->name(), "Ground");

    // Respawn the way game code does it: freeze, move, release.
    steps(20);
    // The crate has been falling for 21 steps and has picked up about 4 m/s. Passing through the
    // kinematic state must clear that speed, or the crate would hit the ground right after the
    // respawn.
    rb.setIsKinematic(true);
    crate.transform().setPosition({-10, 0.5f, 0});
    rb.setIsKinematic(false);
    EXPECT_EQ(rb.velocity(), Vec3(0.0f));
    steps(5);
    EXPECT_NEAR(rb.position().x, -10.0f, 1e-3f);
    EXPECT_NEAR(rb.position().y, 0.5f, 0.02f);
}

TEST_F(PhysicsTest, StaticCollidersFollowTheirTransformsAndAncestors) {
    GameObject& level = scene().createObject("Level");
    for (const char* name : {"PieceA", "PieceB"}) {
        GameObject& piece = scene().createObject(name, &level.transform());
        piece.addComponent<BoxCollider>();
    }
    scene().find("Level/PieceB")->transform().setLocalPosition({0, 0, 5});
    // Only the parent moves; the pieces' local positions do not change. Their colliders have to
    // notice the change of an ancestor, which puts PieceA at (10, 0, 0) and PieceB at (10, 0, 5).
    level.transform().setPosition({10, 0, 0});
    // Something else rebuilds the world's lists before the move has been applied.
    box("Late", {-20, 0, 0}, {1, 1, 1});
    // The new box must be found without a step. This query also makes the world take in its
    // colliders while the level's move is still pending, and that move must not get lost on the
    // way.
    EXPECT_TRUE(Physics::raycast({-20, 10, 0}, {0, -1, 0}));
    steps(1);
    RaycastHit hit;
    ASSERT_TRUE(Physics::raycast({10, 10, 0}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.gameObject()->name(), "PieceA");
    ASSERT_TRUE(Physics::raycast({10, 10, 5}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.gameObject()->name(), "PieceB");
    EXPECT_FALSE(Physics::raycast({0, 10, 0}, {0, -1, 0}));

    // A piece moved on its own, then the whole level scaled up: shapes follow too.
    scene().find("Level/PieceA")->transform().setLocalPosition({0, 0, -5});
    // The scale applies to offsets and shapes alike: PieceA's local z of -5 becomes -10 in the
    // world, and its half height grows from 0.5 to 1, which is the height the ray has to report.
    level.transform().setLocalScale({2, 2, 2});
    // Applies the pending transform changes without running a step, so the queries below see them
    // right away.
    Physics::syncTransforms();
    ASSERT_TRUE(Physics::raycast({10, 10, -10}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.gameObject()->name(), "PieceA");
    EXPECT_NEAR(hit.point.y, 1.0f, 1e-3f);
}

TEST_F(PhysicsTest, TimeScaleZeroRunsNoPhysicsSteps) {
    Rigidbody& rb = ball("Ball", {0, 10, 0});
    ContactProbe& p = probe(rb.gameObject(), "ball");
    const auto before = engine->physics().stepCount();
    Time::setTimeScale(0);
    frames(20, 0.02);
    EXPECT_EQ(engine->physics().stepCount(), before);
    EXPECT_EQ(p.fixedCalls, 0);
    EXPECT_FLOAT_EQ(rb.position().y, 10.0f);
    Time::setTimeScale(1);
    // Exactly five calls for five frames: the twenty paused frames must not have saved up time
    // that is now caught up.
    frames(5, 0.02);
    EXPECT_EQ(p.fixedCalls, 5);
    EXPECT_LT(rb.position().y, 10.0f);
}

// ---- triggers -----------------------------------------------------------------------------------

TEST_F(PhysicsTest, KinematicBodyReportsEnterStayExitInOrderToBothSides) {
    GameObject& zone = box("Zone", {0, 0, 0}, {2, 2, 2}, true);
    ContactProbe& zoneProbe = probe(zone, "zone");
    Rigidbody& mover = ball("Mover", {-3, 0, 0}, 0.25f);
    mover.setIsKinematic(true);
    probe(mover.gameObject(), "mover");
    for (int i = 1; i <= 24; ++i) {
        // Runs from -2.75 to 3.0 in steps of 0.25, entering the zone on one side and leaving it on
        // the other.
        mover.movePosition({-3.0f + 0.25f * static_cast<float>(i), 0, 0});
        steps(1);
    }
    for (const std::string side : {"zone", "mover"}) {
        SCOPED_TRACE(side);
        const std::string other = side == "zone" ? "Mover" : "Zone";
        const auto log = entriesOf(side);
        ASSERT_GE(log.size(), 3u);
        EXPECT_EQ(log.front(), side + ":triggerEnter:" + other);
        EXPECT_EQ(log.back(), side + ":triggerExit:" + other);
        // The first and last entries are checked above, so everything between them must be a stay.
        // A second enter or an early exit from flickering contact would fail here.
        for (std::size_t i = 1; i + 1 < log.size(); ++i) EXPECT_EQ(log[i], side + ":triggerStay:" + other);
    }
    // The sphere (0.25) touches the 2 m box once its centre is past -1.25.
    ASSERT_EQ(zoneProbe.enterX.size(), 1u);
    EXPECT_GT(zoneProbe.enterX.front(), -1.5f);
    EXPECT_LE(zoneProbe.enterX.front(), -1.0f);
    // Exact comparison works because multiples of 0.25 have no rounding error in a float, and a
    // kinematic body must arrive precisely at its target.
    EXPECT_EQ(mover.position().x, 3.0f);
}

TEST_F(PhysicsTest, DisabledComponentsAndTheBodysObjectHearTriggers) {
    GameObject& zone = box("Zone", {0, 0, 0}, {2, 2, 2}, true);
    // Disabled, yet expected to hear the event: the enabled flag of a component does not filter
    // contact callbacks, while an inactive object, like Idle below, gets none.
    probe(zone, "zone").setEnabled(false);
    GameObject& car = scene().createObject("Car");
    car.transform().setPosition({-3, 0, 0});
    Rigidbody& rb = *car.addComponent<Rigidbody>();
    rb.setIsKinematic(true);
    probe(car, "car").setEnabled(false);
    // The car has no collider of its own, so the contact belongs to the sensor. The event must
    // reach both the sensor and the object with the body, while the zone is told about the sensor
    // and not the car.
    GameObject& sensor = scene().createObject("Sensor", &car.transform());
    sensor.addComponent<SphereCollider>()->setRadius(0.5f);
    probe(sensor, "sensor");
    GameObject& idle = box("Idle", {0, 0, 0}, {1, 1, 1});
    probe(idle, "idle");
    idle.setActive(false);

    rb.movePosition({0, 0, 0});
    steps(1);
    EXPECT_EQ(countOf("zone:triggerEnter:Sensor"), 1);
    EXPECT_EQ(countOf("sensor:triggerEnter:Zone"), 1);
    EXPECT_EQ(countOf("car:triggerEnter:Zone"), 1);
    EXPECT_TRUE(entriesOf("idle").empty());
}

TEST_F(PhysicsTest, TriggerRidingOnABodyMovesWithIt) {
    probe(box("Post", {0, 0, 0}, {1, 1, 1}), "post");
    Rigidbody& rb = ball("Car", {-5, 0, 0}, 0.25f);
    rb.setIsKinematic(true);
    probe(rb.gameObject(), "car");
    GameObject& aura = scene().createObject("Aura", &rb.transform());
    aura.transform().setLocalPosition({0, 0, 0});
    auto* sphere = aura.addComponent<SphereCollider>();
    sphere->setRadius(1.5f);
    sphere->setIsTrigger(true);
    ContactProbe& auraProbe = probe(aura, "aura");
    EXPECT_EQ(sphere->attachedRigidbody(), &rb);
    float enteredAt = 0;
    // Reads the car's position, not the aura's or the post's, at the moment of entry. The car
    // moves on a 0.25 grid, so -2.0 is the only grid position the range checked below allows.
    auraProbe.onEnter = [&](Collider&) { enteredAt = rb.position().x; };
    for (int i = 1; i <= 40; ++i) {
        rb.movePosition({-5.0f + 0.25f * static_cast<float>(i), 0, 0});
        steps(1);
    }
    // The 1.5 m aura reaches the 1 m post once the car is within 2 m of its centre.
    EXPECT_GT(enteredAt, -2.25f);
    EXPECT_LE(enteredAt, -2.0f);
    for (const std::string side : {"aura", "car"}) {
        EXPECT_EQ(countOf(side + ":triggerEnter:Post"), 1);
        EXPECT_EQ(countOf(side + ":triggerExit:Post"), 1);
    }
    EXPECT_EQ(countOf("post:triggerEnter:Aura"), 1);
    EXPECT_EQ(countOf("post:triggerExit:Aura"), 1);
    // More than two entries means at least one stay was reported between the enter and the exit.
    EXPECT_TRUE(entriesOf("post").size() > 2u);
}

TEST_F(PhysicsTest, CallbackThatDestroysAndDeactivatesIsSafe) {
    GameObject& zone = box("Zone", {0, 0, 0}, {4, 4, 4}, true);
    ContactProbe& zoneProbe = probe(zone, "zone");
    Rigidbody& a = ball("A", {-5, 0, 0});
    Rigidbody& b = ball("B", {5, 0, 0});
    for (Rigidbody* rb : {&a, &b}) rb->setIsKinematic(true);
    probe(a.gameObject(), "a");
    probe(b.gameObject(), "b");
    GameObject& bObject = b.gameObject();
    // Changes the scene while the step's events are still being delivered. It relies on A's entry
    // coming before B's: if B came first, its entry would be logged before this action could
    // deactivate it.
    zoneProbe.onEnter = [&](Collider& other) {
        if (other.gameObject().name() != "A") return;
        scene().destroy(other.gameObject());
        bObject.setActive(false);
    };
    a.movePosition({-1, 0, 0});
    b.movePosition({1, 0, 0});
    steps(1); // both enter in this step; A is destroyed at its end
    EXPECT_EQ(countOf("zone:triggerEnter:A"), 1);
    // A still hears its own entry although the zone's callback has already asked for its
    // destruction, because the object lives until the end of the step.
    EXPECT_EQ(countOf("a:triggerEnter:Zone"), 1);
    EXPECT_EQ(countOf("zone:triggerExit:A"), 1); // the survivor hears the destroyed one leave
    // B's events from the same step must be dropped on both sides, since B was inactive by the
    // time they were due.
    EXPECT_TRUE(entriesOf("b").empty());
    EXPECT_EQ(countOf("zone:triggerEnter:B"), 0);

    zoneProbe.onEnter = nullptr;
    // Coming back inside the zone counts as a new entry for both sides. A's exit must still have
    // been reported only once.
    bObject.setActive(true);
    steps(2);
    EXPECT_EQ(countOf("zone:triggerEnter:B"), 1);
    EXPECT_EQ(countOf("b:triggerEnter:Zone"), 1);
    EXPECT_EQ(countOf("zone:triggerExit:A"), 1);

    bObject.setActive(false); // leaving by deactivation: the zone hears at the next step
    steps(1);
    EXPECT_EQ(countOf("zone:triggerExit:B"), 1);
    // The deactivated object itself is not told that it left; only the side that is still active
    // hears the exit.
    EXPECT_EQ(countOf("b:triggerExit:Zone"), 0);
}

// ---- collisions ---------------------------------------------------------------------------------

TEST_F(PhysicsTest, CollisionReportsRelativeVelocityNormalAndImpulseToBothSides) {
    ContactProbe& groundProbe = probe(ground(), "ground");
    // With a radius of 0.5 the ball's underside starts 5 m above the ground. The fall takes about
    // 1.01 s, or 51 steps, which leaves some of the 70 steps for stay events.
    Rigidbody& rb = ball("Ball", {0, 5.5f, 0});
    ContactProbe& ballProbe = probe(rb.gameObject(), "ball");
    steps(70); // falls 5 m in about a second
    ASSERT_FALSE(ballProbe.collisions.empty());
    ASSERT_FALSE(groundProbe.collisions.empty());
    EXPECT_NE(contactLog().front().find("collisionEnter"), std::string::npos);

    // Speed after a free fall of 5 m: sqrt(2 * 9.81 * 5), about 9.9 m/s.
    const float impact = std::sqrt(2.0f * 9.81f * 5.0f);
    const Collision& mine = ballProbe.collisions.front();
    EXPECT_EQ(mine.gameObject->name(), "Ground");
    EXPECT_EQ(mine.rigidbody, nullptr);
    // Relative velocity is the other side's minus one's own. The ball sees 0 - (-9.9) = +9.9, the
    // ground sees -9.9, and the normals and impulses change sign with the receiver in the same
    // way.
    EXPECT_NEAR(mine.relativeVelocity.y, impact, 0.3f);
    ASSERT_GT(mine.contactCount(), 0);
    for (const ContactPoint& c : mine.contacts) EXPECT_GT(c.normal.y, 0.99f);
    EXPECT_GT(mine.impulse.y, 0.5f * impact);

    const Collision& theirs = groundProbe.collisions.front();
    EXPECT_EQ(theirs.rigidbody, &rb);
    EXPECT_NEAR(theirs.relativeVelocity.y, -impact, 0.3f);
    ASSERT_GT(theirs.contactCount(), 0);
    EXPECT_LT(theirs.contacts.front().normal.y, -0.99f);
    EXPECT_LT(theirs.impulse.y, 0.0f);
    EXPECT_GT(countOf("ball:collisionStay:Ground"), 0);

    // Teleporting away ends the contact at the next step. The count of one also shows that the
    // ball did not bounce off earlier, as that would have logged an exit of its own.
    rb.setPosition({0, 20, 0});
    steps(1);
    EXPECT_EQ(countOf("ball:collisionExit:Ground"), 1);
    EXPECT_EQ(countOf("ground:collisionExit:Ball"), 1);
}

TEST_F(PhysicsTest, IgnoredLayerPairStopsContactsAtRunTime) {
    ground(9);
    Rigidbody& rb = ball("Ball", {0, 2, 0});
    rb.gameObject().setLayer(8);
    steps(100);
    EXPECT_NEAR(rb.position().y, 0.5f, 0.02f);
    // Applied while the ball already rests on the ground, so the existing contact must be given up
    // and the ball must start moving again. The lookup swaps the layers because the setting holds
    // for the pair in either order.
    Physics::ignoreLayerCollision(8, 9);
    EXPECT_TRUE(Physics::getIgnoreLayerCollision(9, 8));
    steps(50);
    EXPECT_LT(rb.position().y, -1.0f);
}

// ---- queries ------------------------------------------------------------------------------------

TEST_F(PhysicsTest, RaycastHonoursLayerMaskAndSkipsTriggersByDefault) {
    box("Trigger", {2, 0, 0}, {1, 1, 1}, true);
    box("Masked", {4, 0, 0}, {1, 1, 1}).setLayer(8);
    box("Far", {6, 0, 0}, {1, 1, 1});
    struct Case {
        int mask;
        QueryTriggers triggers;
        const char* name;
        float distance;
    };
    // The near faces lie at x = 1.5, 3.5 and 5.5. By default the trigger is skipped and Masked is
    // hit; clearing bit 8 of the mask removes that one too and leaves Far; asking for triggers
    // brings back the first box.
    for (const Case& c : {Case{Physics::kAllLayers, QueryTriggers::Ignore, "Masked", 3.5f},
                          Case{~(1 << 8), QueryTriggers::Ignore, "Far", 5.5f},
                          Case{Physics::kAllLayers, QueryTriggers::Collide, "Trigger", 1.5f}}) {
        SCOPED_TRACE(c.name);
        RaycastHit hit;
        ASSERT_TRUE(Physics::raycast({0, 0, 0}, {1, 0, 0}, hit, 100, c.mask, c.triggers));
        EXPECT_EQ(hit.gameObject()->name(), c.name);
        EXPECT_NEAR(hit.distance, c.distance, 1e-3f);
        EXPECT_NEAR(hit.point.x, c.distance, 1e-3f);
        EXPECT_NEAR(hit.normal.x, -1.0f, 1e-4f);
        EXPECT_EQ(hit.rigidbody, nullptr);
    }
    // The hits must come back sorted by distance, again without the trigger.
    const auto all = Physics::raycastAll({0, 0, 0}, {1, 0, 0});
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].gameObject()->name(), "Masked");
    EXPECT_EQ(all[1].gameObject()->name(), "Far");
    // The segment to x = 3 passes right through the trigger and stops before Masked at 3.5, so it
    // counts as free. At 3.6 it reaches the box.
    EXPECT_FALSE(Physics::linecast({0, 0, 0}, {3, 0, 0}));
    EXPECT_TRUE(Physics::linecast({0, 0, 0}, {3.6f, 0, 0}));
}

TEST_F(PhysicsTest, RayHitNamesTheChildColliderOfABody) {
    GameObject& car = scene().createObject("Car");
    car.transform().setPosition({10, 0, 0});
    Rigidbody& rb = *car.addComponent<Rigidbody>();
    rb.setUseGravity(false);
    for (const auto& [name, y] : {std::pair{"Upper", 1.0f}, std::pair{"Lower", -1.0f}}) {
        GameObject& part = scene().createObject(name, &car.transform());
        part.transform().setLocalPosition({0, y, 0});
        part.addComponent<BoxCollider>();
    }
    // The layer changes after the collider has joined the body. Queries must use the layer of the
    // child object, so the mask below hides Lower alone, and at y = -1 the ray does not meet Upper
    // either.
    scene().find("Car/Lower")->setLayer(9);
    RaycastHit hit;
    ASSERT_TRUE(Physics::raycast({0, -1, 0}, {1, 0, 0}, hit));
    EXPECT_EQ(hit.gameObject()->name(), "Lower");
    EXPECT_EQ(hit.rigidbody, &rb);
    EXPECT_NEAR(hit.distance, 9.5f, 1e-3f);
    ASSERT_TRUE(Physics::raycast({0, 1, 0}, {1, 0, 0}, hit));
    EXPECT_EQ(hit.gameObject()->name(), "Upper");
    EXPECT_FALSE(Physics::raycast({0, -1, 0}, {1, 0, 0}, 100, ~(1 << 9)));
    // The last argument leaves out all colliders of the given body, so a ray cast by a vehicle
    // need not hit the vehicle itself. Passing null for the hit asks only whether something was
    // met.
    EXPECT_FALSE(engine->physics().raycast({0, -1, 0}, {1, 0, 0}, nullptr, 100, Physics::kAllLayers,
                                           QueryTriggers::Ignore, &rb));
}

TEST_F(PhysicsTest, RaycastMeetsTagOnlyWhenTheNearestHitCarriesTheTag) {
    box("Road", {2, 0, 0}, {1, 1, 1});
    box("Rail", {4, 0, 0}, {1, 1, 1}).setTag("Barrier");
    box("Zone", {0, 0, -3}, {1, 1, 1}, true).setTag("Barrier");
    GameObject& car = scene().createObject("Car");
    car.transform().setPosition({0, 0, 10});
    car.addComponent<Rigidbody>()->setUseGravity(false);
    for (const auto& [name, x] : {std::pair{"Cab", -1.0f}, std::pair{"Bumper", 1.0f}}) {
        GameObject& part = scene().createObject(name, &car.transform());
        part.transform().setLocalPosition({x, 0, 0});
        part.addComponent<BoxCollider>();
    }
    scene().find("Car/Bumper")->setTag("Barrier");
    // A long rail turned 45 degrees: its bounds are a square round it, mostly empty.
    GameObject& turned = box("TurnedRail", {10, 0, 0}, {4, 1, 0.5f});
    // Turning by +45 degrees about y points the rail's long axis towards +x and -z. The offset
    // (1.3, -1.3) lies 1.84 m along it, within the half length of 2. The offset (1.3, 1.3) is 1.84
    // m to the side, far past the half width of 0.25, yet inside the bounds, which reach about
    // 1.59 m each way.
    turned.transform().setRotation(glm::angleAxis(glm::radians(45.0f), Vec3(0, 1, 0)));
    turned.setTag("Barrier");
    struct Case {
        const char* what;
        Vec3 origin, direction;
        float reach;
        QueryTriggers triggers;
        bool meets;
    };
    const QueryTriggers ignore = QueryTriggers::Ignore;
    // The tag counts only on the nearest hit. The top of Rail is at 0.5, so a ray from y = 5 needs
    // a reach of 4.5, and the cases at 4.45 and 4.55 test both sides of that limit.
    for (const Case& c : {Case{"an untagged object in front of the tagged one", {0, 0, 0}, {1, 0, 0}, 100, ignore, false},
                          Case{"the tagged object nearest", {3, 0, 0}, {1, 0, 0}, 100, ignore, true},
                          Case{"the ray stops just short of it", {4, 5, 0}, {0, -1, 0}, 4.45f, ignore, false},
                          Case{"the ray just reaches it", {4, 5, 0}, {0, -1, 0}, 4.55f, ignore, true},
                          Case{"a tagged child collider of a body", {1, 5, 10}, {0, -1, 0}, 10, ignore, true},
                          Case{"its untagged sibling", {-1, 5, 10}, {0, -1, 0}, 10, ignore, false},
                          Case{"a tagged trigger skipped", {0, 5, -3}, {0, -1, 0}, 10, ignore, false},
                          Case{"a tagged trigger asked for", {0, 5, -3}, {0, -1, 0}, 10, QueryTriggers::Collide, true},
                          Case{"a turned rail's bounds but not the rail", {11.3f, 5, 1.3f}, {0, -1, 0}, 10, ignore, false},
                          Case{"the turned rail itself", {11.3f, 5, -1.3f}, {0, -1, 0}, 10, ignore, true}}) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Physics::raycastMeetsTag(c.origin, c.direction, c.reach, "Barrier", Physics::kAllLayers, c.triggers), c.meets);
        RaycastHit hit;
        // Asks the same question through an ordinary raycast followed by a tag check. Both ways
        // must agree in each case, so a shortcut in the tag query cannot change the answer.
        const bool nearest = Physics::raycast(c.origin, c.direction, hit, c.reach, Physics::kAllLayers, c.triggers);
        EXPECT_EQ(nearest && hit.gameObject()->compareTag("Barrier"), c.meets);
    }
}

TEST_F(PhysicsTest, SphereQueriesFindWhatTheyTouch) {
    box("Wall", {5, 0, 0}, {1, 4, 4});
    box("Zone", {0, 0, 3}, {1, 1, 1}, true);
    // Reaches from z = -2.5 to -1.5, so the cast sphere of radius 1 passes it by, while the
    // overlap sphere of radius 3 includes it.
    ball("Ball", {0, 0, -2}, 0.5f, false);
    RaycastHit hit;
    ASSERT_TRUE(Physics::sphereCast({0, 0, 0}, 1.0f, {1, 0, 0}, hit));
    EXPECT_EQ(hit.gameObject()->name(), "Wall");
    // The distance is how far the sphere's centre travels: the wall's face at 4.5 less the radius
    // of 1.
    EXPECT_NEAR(hit.distance, 3.5f, 0.02f);

    auto names = [](const std::vector<Collider*>& cs) {
        std::vector<std::string> out;
        for (Collider* c : cs) out.push_back(c->gameObject().name());
        return out;
    };
    // The vectors are compared element by element, so order counts as well as content; with
    // triggers included, the zone created first must also be listed first. The wall starts at x =
    // 4.5 and stays out of reach.
    EXPECT_EQ(names(Physics::overlapSphere({0, 0, 0}, 3.0f)), (std::vector<std::string>{"Ball"}));
    EXPECT_EQ(names(Physics::overlapSphere({0, 0, 0}, 3.0f, Physics::kAllLayers, QueryTriggers::Collide)),
              (std::vector<std::string>{"Zone", "Ball"}));
    EXPECT_TRUE(Physics::overlapSphere({0, 10, 0}, 1.0f).empty());
}

// ---- meshes and data ----------------------------------------------------------------------------

TEST_F(PhysicsTest, BodiesCrossTriangleSeamsOfAMeshWithoutBumping) {
    // 40 x 4 m of 1 m squares, each split into two triangles. Without the seam smoothing a box
    // sliding at 5 m/s gets kicked up at about 1 m/s, a rolling ball at about 0.3 m/s.
    std::vector<Vec3> v;
    std::vector<int> idx;
    const int nx = 40, nz = 4;
    // Creates 41 * 5 = 205 vertices row by row, with x from -2 to 38 and z from -2 to 2.
    for (int z = 0; z <= nz; ++z)
        for (int x = 0; x <= nx; ++x) v.push_back({static_cast<float>(x) - 2.0f, 0, static_cast<float>(z) - 2.0f});
    for (int z = 0; z < nz; ++z)
        for (int x = 0; x < nx; ++x) {
            // Index of the square's first corner; adding nx + 1 moves one row on in z. The first
            // square gives the triangles (0, 41, 1) and (1, 41, 42), whose winding makes both
            // normals point up. Keep this order when editing, as reversed triangles would face
            // down.
            const int i = z * (nx + 1) + x;
            idx.insert(idx.end(), {i, i + nx + 1, i + 1, i + 1, i + nx + 1, i + nx + 2});
        }
    for (bool rolling : {false, true}) {
        SCOPED_TRACE(rolling ? "ball" : "box");
        fresh();
        GameObject& floor = scene().createObject("Floor");
        auto* mesh = floor.addComponent<MeshCollider>();
        mesh->setMesh(v, idx);
        mesh->setFriction(0);
        Rigidbody* rb = nullptr;
        if (rolling) {
            rb = &ball("Ball", {0, 0.25f, 0}, 0.25f);
        } else {
            rb = box("Sled", {0, 0.25f, 0}, {1, 0.5f, 1}).addComponent<Rigidbody>();
            rb->setFreezeRotation(true);
        }
        // Friction is zero on both surfaces, so a change of speed can come only from the seams.
        // The box also has its rotation frozen, which keeps it flat on its underside.
        rb->gameObject().getComponent<Collider>()->setFriction(0);
        steps(10);
        rb->setVelocity({5, 0, 0});
        float worst = 0;
        // Two seconds at 5 m/s carry the body about 10 m across the squares. The vertical speed is
        // sampled after each step because a kick lasts only briefly and the final state would not
        // show it.
        for (int i = 0; i < 100; ++i) {
            steps(1);
            worst = std::max(worst, std::abs(rb->velocity().y));
        }
        EXPECT_GT(rb->position().x, 8.0f);
        EXPECT_LT(worst, 0.15f);
        EXPECT_NEAR(rb->position().y, 0.25f, 0.02f);
    }
}

TEST_F(PhysicsTest, MeshPrimitivesCollideAndBadMeshesAreReported) {
    GameObject& ramp = scene().createObject("Ramp");
    auto* wedge = ramp.addComponent<MeshCollider>();
    PrimitiveParams p;
    p.size = {4, 2, 4}; // rises from y = -1 at z = -2 to y = 1 at z = 2
    wedge->setPrimitive("wedge", p);
    RaycastHit hit;
    ASSERT_TRUE(Physics::raycast({0, 10, 0}, {0, -1, 0}, hit));
    // The slope rises 2 m over 4 m, so it passes through y = 0 at z = 0. Its normal is (0, 4, -2)
    // scaled to length 1, about (0, 0.89, -0.45), which fits the bounds on y and z.
    EXPECT_NEAR(hit.point.y, 0.0f, 1e-3f);
    EXPECT_GT(hit.normal.y, 0.8f);
    EXPECT_LT(hit.normal.z, -0.3f);

    // Has to exist before the faulty meshes are set, since it can only check messages logged while
    // it is capturing.
    LogCapture log;
    GameObject& broken = scene().createObject("Broken");
    broken.transform().setPosition({20, 0, 0});
    // Three vertices allow the indices 0 to 2, so 7 is out of range. The ray below passes through
    // the spot the triangle would cover if the index were 2, and must find nothing there.
    broken.addComponent<MeshCollider>()->setMesh({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 1, 7});
    GameObject& unknown = scene().createObject("Unknown");
    unknown.addComponent<MeshCollider>()->setPrimitive("donut", {});
    EXPECT_FALSE(Physics::raycast({20.2f, 10, 0.2f}, {0, -1, 0}));
    EXPECT_TRUE(log.contains("Broken: MeshCollider: index 7"));
    EXPECT_TRUE(log.contains("Unknown: MeshCollider: unknown mesh primitive \"donut\""));
}

TEST_F(PhysicsTest, SceneDataBuildsBodiesAndColliders) {
    // The constraints value 112 has to read back as a fully frozen rotation. The crate lists its
    // body before its collider, so loading must connect the two in that order as well.
    const auto doc = nlohmann::json::parse(R"({"objects": [
        {"name": "Crate", "position": [0, 3, 0], "layer": 4, "components": [
            {"type": "Rigidbody", "fields": {"mass": 2.5, "drag": 0.1, "constraints": 112}},
            {"type": "BoxCollider", "fields": {"size": [1, 2, 1], "center": [0, 1, 0], "friction": 0.2}}]},
        {"name": "Zone", "components": [{"type": "SphereCollider", "fields": {"radius": 2, "isTrigger": true}}]}]})");
    auto loaded = SceneLoader::loadJson(doc, "test.json", engine->resources());
    // Each tree is moved into the scene, which owns it from then on; the entries left in
    // `loaded.roots` must not be used afterwards.
    for (auto& tree : loaded.roots) scene().adopt(std::move(tree));
    GameObject* crate = scene().find("Crate");
    // An assertion that ends the test, because the lines below dereference the pointer.
    ASSERT_NE(crate, nullptr);
    Rigidbody* rb = crate->getComponent<Rigidbody>();
    ASSERT_NE(rb, nullptr);
    EXPECT_FLOAT_EQ(rb->mass(), 2.5f);
    EXPECT_TRUE(rb->freezeRotation());
    EXPECT_NEAR(rb->centerOfMass().y, 1.0f, 1e-5f);
    EXPECT_TRUE(scene().find("Zone")->getComponent<SphereCollider>()->isTrigger());
    RaycastHit hit;
    ASSERT_TRUE(Physics::raycast({0, 10, 0}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.collider, crate->getComponent<BoxCollider>());
    // The object is at y = 3, the box centre 1 above it and half the box height is another 1,
    // which puts the top at 5.
    EXPECT_NEAR(hit.point.y, 5.0f, 1e-3f);
    steps(10);
    EXPECT_LT(rb->position().y, 3.0f);
}

} // namespace

// The box is 600 m long but only 1 m high, so its ends at z = -300 and 300 are far from its
// centre. Rays near both ends, halfway and in the middle must all meet the top at 30 + 0.5, which
// is 9.5 m below their start and well within the reach of 20.
TEST_F(PhysicsTest, RaysFindLongThinRoadBoxesAlongTheirWholeLength) {
    box("Road", {0, 30, 0}, {14, 1, 600});
    for (float z : {-290.0f, -150.0f, 0.0f, 150.0f, 290.0f}) {
        SCOPED_TRACE(z);
        RaycastHit hit;
        ASSERT_TRUE(Physics::raycast({3, 40, z}, {0, -1, 0}, hit, 20.0f));
        EXPECT_NEAR(hit.point.y, 30.5f, 1e-3f);
        EXPECT_GT(hit.normal.y, 0.99f);
    }
}
