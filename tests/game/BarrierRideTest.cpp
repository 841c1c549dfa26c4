// A car pushed onto the side barrier of a real level at speed, rolled onto its side with its
// wheels against the barrier's face: the barrier is no road, so the car comes off it (it slides
// down or falls) and the vehicle extensions right it, instead of riding it along the track.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Scene.h"
#include "platform/core/Transform.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/vehicle/VehicleController.h"
#include "platform/vehicle/VehicleInputOverride.h"
#include "platform/vehicle/VehicleWheel.h"
#include "race/BuildLevel.h"
#include "race/GameManager.h"
#include "game/support/RaceSceneFixture.h"

namespace {

using eng::Vec3;
// Where the car is put: its origin this far from the barrier's face and above the road.
constexpr float kGap = 0.2f;
constexpr float kHeight = 0.8f;

class BarrierRideTest : public racetest::RaceSceneFixture {
protected:
    // The longest guard rail on the given side of the level's roads.
    eng::GameObject* longestRail(const char* name) {
        eng::GameObject* best = nullptr;
        for (const auto& piece : BuildLevel::instance->pooledObjects) {
            if (!piece) continue;
            for (eng::Transform* t : piece->transform().children()) {
                if (t->gameObject().name() != name) continue;
                if (!best || t->lossyScale().z > best->transform().lossyScale().z) best = &t->gameObject();
            }
        }
        return best;
    }
    static float rollFromUpright(const eng::Transform& car) {
        return glm::degrees(std::acos(std::clamp(glm::dot(car.up(), eng::kUp), -1.0f, 1.0f)));
    }
    static bool onRail(const eng::VehicleController& car, const eng::GameObject& rail) {
        for (const eng::VehicleWheel* w : car.allWheels())
            if (w && w->isGrounded() && w->groundHit().collider && &w->groundHit().collider->gameObject() == &rail) return true;
        return false;
    }
};

TEST_F(BarrierRideTest, ACarOnItsSideOnTheBarrierComesOffAndIsRighted) {
    for (const char* side : {"RailR", "RailL"}) {
        SCOPED_TRACE(side);
        fresh();
        GameManager& gm = race(1, 0);
        frames(2);
        eng::GameObject* rail = longestRail(side);
        ASSERT_NE(rail, nullptr);
        eng::VehicleController* car = gm.tempPlayer->getComponent<eng::VehicleController>();
        ASSERT_NE(car, nullptr);

        // Along the rail, rolled 80 degrees so the wheels face the rail's inner side.
        const eng::Transform& r = rail->transform();
        const Vec3 outward = glm::normalize(r.right() * (std::string(side) == "RailR" ? 1.0f : -1.0f));
        const float halfWidth = r.lossyScale().x * 0.5f;
        const Vec3 forward = glm::normalize(r.forward());
        const Vec3 carUp = glm::normalize(-outward * std::sin(glm::radians(80.0f)) + eng::kUp * std::cos(glm::radians(80.0f)));
        const eng::Quat rot = glm::quatLookAt(-forward, carUp); // looking along +forward
        const float roadTop = r.position().y - r.lossyScale().y * 0.5f;
        Vec3 at = r.position() - outward * (halfWidth + kGap) - forward * (r.lossyScale().z * 0.3f);
        at.y = roadTop + kHeight;
        eng::Rigidbody* body = car->rigid();
        body->setIsKinematic(true);
        gm.tempPlayer->transform().setPositionAndRotation(at, rot);
        body->setIsKinematic(false);
        body->setVelocity(forward * 45.0f); // 162 km/h
        body->setAngularVelocity(Vec3(0.0f));
        eng::VehicleInputOverride::set(1.0f, 0.0f, 0.0f, 0.0f);
        const float gripBefore = car->allWheels()[0]->grip;

        const Vec3 start = gm.tempPlayer->transform().position();
        // Off the barrier within two seconds, then driving upright on the road.
        frames(120);
        double upright = 0.0, onBarrier = 0.0;
        for (int i = 0; i < 60 * 4; ++i) {
            frames(1);
            if (rollFromUpright(gm.tempPlayer->transform()) < 20.0f) upright += 1.0 / 60.0;
            if (onRail(*car, *rail)) onBarrier += 1.0 / 60.0;
        }
        eng::VehicleInputOverride::clear();
        EXPECT_GT(upright, 3.9) << "the car rode the barrier on its side";
        EXPECT_LT(onBarrier, 0.1);
        // Still in the race, on down the road (not put back on a respawn point).
        EXPECT_GT(glm::dot(gm.tempPlayer->transform().position() - start, forward), 100.0f);
        for (const eng::VehicleWheel* w : car->allWheels()) EXPECT_EQ(w->grip, gripBefore) << "the grip is given back";
    }
}

} // namespace
