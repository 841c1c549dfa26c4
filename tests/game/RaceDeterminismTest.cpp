#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/Driver.h"
#include "camera/CameraHandler.h"
#include "game/support/RaceSceneFixture.h"
#include "platform/core/Engine.h"
#include "platform/core/Transform.h"
#include "platform/store/KeyValueStore.h"
#include "platform/vehicle/VehicleController.h"

namespace {

using nlohmann::json;

struct Pose {
    eng::Vec3 position;
    eng::Quat rotation;
};

// The player's car on the autopilot through the first 40 s of a race, a pose per frame.
std::vector<Pose> drive(int mode, int index) {
    racetest::resetRunWideState();
    eng::Engine::Config config;
    config.seed = 7;
    eng::Engine engine(config);
    app::Driver driver(engine, 1.0 / 60.0, [&](double dt) {
        engine.frame(dt);
        return true;
    });
    engine.store().setInt("ModeIs", mode);
    engine.store().setInt("StarterMode" + std::to_string(mode), index);
    CameraHandler::tempAnimCam = 0; // both runs with the same intro, skipped at once
    EXPECT_TRUE(driver.execute({{"cmd", "load"}, {"scene", "Levels"}}).value("ok", false));
    EXPECT_TRUE(driver.execute({{"cmd", "press"}, {"button", "GameManager.skipStartAnim"}}).value("ok", false));
    EXPECT_TRUE(driver.execute({{"cmd", "autodrive"}, {"on", true}}).value("engaged", false));
    std::vector<Pose> path;
    for (int f = 0; f < 40 * 60; ++f) {
        engine.frame(1.0 / 60.0);
        if (const eng::VehicleController* car = eng::VehicleController::playerCar())
            path.push_back({car->transform().position(), car->transform().rotation()});
    }
    return path;
}

// Two runs with the same seed must be the same race to the bit: replays, ghosts and every
// measured drive rely on it, and engine shortcuts (skipped scans, cached lookups) must not move it.
TEST(RaceDeterminism, TheSameSeedDrivesTheSamePathToTheBit) {
    for (const auto& [mode, index] : {std::pair{1, 2}, std::pair{4, 0}}) {
        const std::vector<Pose> first = drive(mode, index);
        const std::vector<Pose> second = drive(mode, index);
        ASSERT_EQ(first.size(), second.size());
        ASSERT_GT(first.size(), 0u);
        EXPECT_GT(glm::distance(first.front().position, first.back().position), 100.0f) << "the car did not drive";
        for (std::size_t i = 0; i < first.size(); ++i) {
            ASSERT_EQ(std::memcmp(&first[i], &second[i], sizeof(Pose)), 0)
                << "mode " << mode << " level " << index + 1 << ": the paths part at frame " << i;
        }
    }
}

} // namespace
