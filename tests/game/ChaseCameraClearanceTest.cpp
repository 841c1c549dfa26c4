// The race camera on the looped levels, driven by the autopilot from the start to the finish
// line: at every frame the rendering camera stays outside the car's body and on the car's side of
// the road (nothing solid between the car and the camera), through the loops and off the ramps.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "app/Driver.h"
#include "camera/RaceCamera.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Scene.h"
#include "platform/core/Transform.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/render/Camera.h"
#include "platform/vehicle/VehicleController.h"
#include "race/GameManager.h"
#include "race/completecheck.h"
#include "game/support/RaceSceneFixture.h"

namespace {

using eng::Vec3;
using nlohmann::json;

constexpr double kDt = 1.0 / 60.0;
constexpr double kBudget = 70.0; // s of game time to reach the finish line

// Inside one of the car's solid boxes (with a margin for the camera's near plane).
bool insideBody(const eng::GameObject& car, const Vec3& point) {
    constexpr float kMargin = 0.1f;
    for (const eng::BoxCollider* box : car.getComponentsInChildren<eng::BoxCollider>()) {
        if (box->isTrigger()) continue;
        const Vec3 local = box->transform().inverseTransformPoint(point) - box->center();
        const Vec3 half = box->size() * 0.5f + Vec3(kMargin);
        if (std::abs(local.x) < half.x && std::abs(local.y) < half.y && std::abs(local.z) < half.z) return true;
    }
    return false;
}

// The first solid thing that is not the car on the line from the car's body to the point.
const eng::Collider* between(const eng::GameObject& car, const Vec3& point) {
    const Vec3 from = car.transform().position() + car.transform().up() * 0.5f;
    const Vec3 d = point - from;
    const float length = glm::length(d);
    if (length < 1e-3f) return nullptr;
    for (const eng::RaycastHit& hit : eng::Physics::raycastAll(from, d / length, length)) {
        if (!hit.collider || hit.collider->isTrigger()) continue;
        if (hit.transform() && hit.transform()->isChildOf(car.transform())) continue;
        return hit.collider;
    }
    return nullptr;
}

struct LoopedLevel {
    int mode, index;
};

class ChaseCameraClearanceTest : public ::testing::TestWithParam<LoopedLevel> {};

TEST_P(ChaseCameraClearanceTest, TheCameraStaysOutOfTheCarAndAboveTheRoadAllTheWay) {
    const LoopedLevel lv = GetParam();
    racetest::resetRunWideState();
    eng::Engine::Config config;
    config.seed = 1;
    eng::Engine engine(config);
    app::Driver driver(engine, kDt, [&](double dt) {
        engine.frame(dt);
        return true;
    });
    auto run = [&](const json& cmd) {
        const json answer = driver.execute(cmd);
        EXPECT_TRUE(answer.value("ok", false)) << cmd.dump() << " -> " << answer.dump();
        return answer;
    };
    run({{"cmd", "set"}, {"key", "ModeIs"}, {"int", lv.mode}});
    run({{"cmd", "set"}, {"key", "StarterMode" + std::to_string(lv.mode)}, {"int", lv.index}});
    run({{"cmd", "load"}, {"scene", "Levels"}});
    // As a player in a hurry: the intro skipped, the countdown run, then the autopilot drives.
    run({{"cmd", "press"}, {"button", "GameManager.skipStartAnim"}});
    run({{"cmd", "run"}, {"seconds", 4.5}});
    GameManager& gm = *GameManager::instance;
    run({{"cmd", "autodrive"}, {"on", true}});
    const eng::Ref<eng::GameObject> car = gm.tempPlayer;
    ASSERT_NE(car, nullptr);
    const completecheck* finish = completecheck::instance.get();
    ASSERT_NE(finish, nullptr);

    int checked = 0, inCar = 0, behindRoad = 0;
    std::string firstFault;
    for (long f = 0; f < static_cast<long>(kBudget / kDt) && !finish->once; ++f) {
        engine.frame(kDt);
        const RaceCamera* cam = RaceCamera::instance.get();
        // From the first second of the drive on: the hand-over from the intro settles first.
        if (f < 60 || !car || !car->activeInHierarchy() || !cam || !cam->gameObject().activeInHierarchy() || !cam->thisCam)
            continue;
        const Vec3 eye = cam->thisCam->transform().position();
        ++checked;
        const bool in = insideBody(*car, eye);
        const eng::Collider* wall = in ? nullptr : between(*car, eye);
        inCar += in ? 1 : 0;
        behindRoad += wall ? 1 : 0;
        if ((in || wall) && firstFault.empty())
            firstFault = "frame " + std::to_string(f) + ": " + (in ? "inside the car" : "behind " + wall->gameObject().path());
    }
    EXPECT_TRUE(finish->once) << "the autopilot did not reach the finish line";
    EXPECT_GT(checked, 600);
    EXPECT_EQ(inCar, 0) << firstFault;
    EXPECT_EQ(behindRoad, 0) << firstFault;
}

INSTANTIATE_TEST_SUITE_P(Loops, ChaseCameraClearanceTest, ::testing::Values(LoopedLevel{1, 2}, LoopedLevel{3, 2}),
                         [](const auto& info) {
                             return "Mode" + std::to_string(info.param.mode) + "Level" + std::to_string(info.param.index + 1);
                         });

} // namespace
