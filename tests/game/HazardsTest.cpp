// The track pieces that react to the car outside the highway's own rules: the climb section's
// gravity cycle in real time, the plane movers, the one-shot removers and the level-mode object
// pool; and the climb sections and planes the race tracks carry.
#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/core/Time.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Physics.h"
#include "platform/store/KeyValueStore.h"
#include "game/support/RaceSceneFixture.h"
#include "platform/anim/Animator.h"
#include "support/EngineFixture.h"
#include "vehicle/EdgePlaneControl.h"
#include "vehicle/ObjectPool.h"
#include "vehicle/disableOffice.h"
#include "vehicle/handleClimb.h"

namespace {

// The tests here pass this collider straight to onTriggerEnter, so no car has to be driven into a
// gate. The "Player" tag is what sets it apart from the untagged traffic collider used further
// down.
class Hazards : public enginetest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        auto& car = scene().createObject("Car");
        car.setTag("Player");
        carCollider = car.addComponent<eng::BoxCollider>();
    }
    eng::Collider* carCollider = nullptr;
};

TEST_F(Hazards, AClimbTurnsGravityForFourAndAHalfRealSecondsEvenWhilePausedAndIgnoresASecondEntry) {
    auto& building = scene().createObject("Building");
    building.transform().setPosition(eng::Vec3(5, 0, 0));
    auto* animator = building.addComponent<eng::Animator>();
    auto& gate = scene().createObject("Gate");
    auto* climb = gate.addComponent<handleClimb>();
    climb->myAnimator = animator;
    climb->newGravityDirection = eng::Vec3(0, 0, 9.8f);
    // This frame has to run before the building is moved: the climb must have seen the building at
    // (5, 0, 0), the place the last position check expects it to return to.
    frames(1);
    building.transform().setPosition(eng::Vec3(5, 3, 0)); // where the animation left it

    climb->onTriggerEnter(*carCollider);
    EXPECT_EQ(eng::Physics::gravity(), eng::Vec3(0, 0, 9.8f));
    eng::Time::setTimeScale(0.0f);
    // At 60 frames a second this is 4.4 s, just short of the 4.5 s switch back. With the time
    // scale at zero, a timer on scaled time would not advance at all.
    frames(264);
    // The second entry comes late on purpose. If it restarted the cycle, gravity would still be
    // turned 12 frames later, at 4.6 s, and the next gravity check would fail.
    climb->onTriggerEnter(*carCollider);
    EXPECT_EQ(eng::Physics::gravity(), eng::Vec3(0, 0, 9.8f)) << "the climb runs on while paused";
    frames(12);
    EXPECT_EQ(eng::Physics::gravity(), eng::Vec3(0, -9.8f, 0));
    EXPECT_FALSE(animator->enabled());
    EXPECT_TRUE(climb->once);
    // Brings the total to 264 + 12 + 126 = 402 frames, or 6.7 s, a little past the 6.5 s after
    // which the gate can be used again.
    frames(126);
    EXPECT_FALSE(climb->once) << "ready again 6.5 s after the entry";
    EXPECT_EQ(building.transform().position(), eng::Vec3(5, 0, 0));
    eng::Time::setTimeScale(1.0f);
}

TEST_F(Hazards, PlanesMoveAlongTheirOwnAxisOnlyWhileRunningAndRemoversGoOnce) {
    auto& plane = scene().createObject("Plane");
    plane.transform().setEulerAngles(eng::Vec3(0, 90, 0)); // flying along +x
    auto* mover = scene().createObject("Mover").addComponent<EdgePlaneControl>();
    mover->plane = &plane;
    frames(60);
    // At 40 units a second one frame covers about 0.67, so the tolerance of 1 forgives a single
    // frame more or less.
    EXPECT_NEAR(plane.transform().position().x, 40.0f, 1.0f);
    EXPECT_NEAR(plane.transform().position().z, 0.0f, 1e-3f);
    mover->propRunning = false;
    const eng::Vec3 at = plane.transform().position();
    frames(30);
    EXPECT_EQ(plane.transform().position(), at);

    auto& office = scene().createObject("Office");
    auto& gate = scene().createObject("Gate");
    auto* remover = gate.addComponent<disableOffice>();
    remover->office = &office;
    auto& other = scene().createObject("Traffic");
    // The untagged collider goes first, which also shows that a wrong entry does not use up the
    // remover: the player's entry after it must still work.
    remover->onTriggerEnter(*other.addComponent<eng::BoxCollider>());
    EXPECT_TRUE(office.activeSelf()) << "only the player's car removes it";
    remover->onTriggerEnter(*carCollider);
    EXPECT_FALSE(office.activeSelf());
    EXPECT_FALSE(gate.activeSelf());
}

TEST_F(Hazards, TheObjectPoolCopiesTheChosenLevelsObjectsInOrderAndAnswersInLevelModesOnly) {
    auto& a = scene().createObject("A");
    auto& b = scene().createObject("B");
    // Both start inactive, so the activeSelf check below can only pass if the pool switches its
    // object on.
    a.setActive(false);
    b.setActive(false);
    engine->store().setInt("ModeIs", 2);
    engine->store().setInt("StarterMode2", 1);
    auto& host = scene().createObject("Pool");
    // The host stays inactive until its level lists are filled, so that the pool does not start up
    // with empty ones.
    host.setActive(false);
    auto* pool = host.addComponent<ObjectPool>();
    // The entries differ in length so that a wrong index shows: StarterMode2 = 1 counts from zero
    // and picks {a, b}, while entry 0 would give a pool of one.
    pool->mode2_Level_Objects = {Mode2_level_objects{{&b}}, Mode2_level_objects{{&a, &b}}};
    host.setActive(true);
    frames(1);
    ASSERT_EQ(pool->pooledObjects.size(), 2u);
    EXPECT_EQ(pool->objCounter, 1);
    EXPECT_EQ(pool->GetObject(0)->name(), "A");
    EXPECT_EQ(pool->GetObject(1)->name(), "B");
    EXPECT_TRUE(pool->GetObject(0)->activeSelf());
    EXPECT_EQ(pool->GetObject(2), nullptr);
    // The pool is already filled here, so a null answer means the mode is looked up at the call
    // and not just at start-up.
    engine->store().setInt("ModeIs", 5);
    EXPECT_EQ(pool->GetObject(0), nullptr);
}

// A level with two climb sections and planes (its theme has open sky), as the race builds it.
class TrackHazards : public racetest::RaceSceneFixture {};

TEST_F(TrackHazards, AClimbSectionTurnsGravitySquareToItsSlopeAndItsTowerStandsBesideTheRoad) {
    race(1, 7);
    frames(2);
    const auto climbs = engine->scene().findObjectsOfType<handleClimb>();
    // Without a fixed count the loop below would pass on an empty list.
    ASSERT_EQ(climbs.size(), 2u);
    for (handleClimb* c : climbs) {
        const eng::Transform& gate = c->transform();
        const eng::Vec3 g = c->newGravityDirection;
        EXPECT_NEAR(glm::length(g), 9.8f, 1e-3f);
        EXPECT_GT(glm::dot(g, gate.forward()), 1.0f) << "it pulls the car up the slope, not back";
        // Somewhere up the climb the road faces straight against the turned gravity.
        float best = 0.0f;
        // Each ray starts 30 above its sample point and reaches 60 down, so it finds road up to 30
        // above or below that point. The best match is kept, since only part of the climb has the
        // full slope.
        for (float along = 10.0f; along <= 150.0f; along += 5.0f) {
            eng::RaycastHit hit;
            if (eng::Physics::raycast(gate.position() + gate.forward() * along + eng::Vec3(0, 30, 0), eng::Vec3(0, -1, 0), hit, 60.0f))
                best = std::max(best, glm::dot(hit.normal, -g / 9.8f));
        }
        // Both vectors have unit length, so the dot product is the cosine of the angle between
        // them; at least one sample must lie within one degree.
        EXPECT_GT(best, std::cos(glm::radians(1.0f))) << gate.gameObject().path();
        // The tower waits, off the road, for the car.
        ASSERT_TRUE(c->myAnimator);
        EXPECT_FALSE(c->myAnimator->enabled());
        const eng::Vec3 side = c->myAnimator->transform().position() - gate.position();
        // Only the sideways part of the offset counts, on either side: a tower 40 ahead but 10
        // across gives 10, below the 12.5 required, and fails.
        EXPECT_GT(std::abs(glm::dot(side, gate.right())), 7.0f + 5.5f) << "the tower reaches onto the road";
    }
    const auto planes = engine->scene().findObjectsOfType<EdgePlaneControl>();
    ASSERT_GE(planes.size(), 2u);
    for (EdgePlaneControl* p : planes) {
        ASSERT_TRUE(p->plane);
        EXPECT_GT(p->plane->transform().position().y, 100.0f) << "planes fly high over the track";
    }
}

} // namespace

