// The highway autopilot drives every sub-mode in every scenery (slow label). In CI each run is 2
// minutes of game time; SKYRAMP_SOAK_MINUTES=10 gives the long version by hand. The run must not
// end in a crash (time attack may run out of clock), and the scene's component count and the
// process's resident memory stay flat: the component count may not move once the road and the
// traffic pool are out, and the memory may grow by at most 48 MB after the first 30 s. Distance,
// near misses and lane changes are printed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <tuple>

#include <nlohmann/json.hpp>

#include "app/Driver.h"
#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/highway/HighwayAutopilot.h"
#include "platform/highway/HighwayGameFlow.h"
#include "platform/highway/HighwayPlayer.h"
#include "platform/highway/HighwayRoad.h"
#include "platform/highway/HighwayTraffic.h"
#include "game/support/RaceSceneFixture.h"

namespace {

constexpr double kDt = 1.0 / 30.0;

long residentKB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * 4;
}

double soakMinutes() {
    const char* m = std::getenv("SKYRAMP_SOAK_MINUTES");
    return m ? std::max(0.5, std::atof(m)) : 2.0;
}

class HighwaySoak : public racetest::RaceSceneFixture, public ::testing::WithParamInterface<std::tuple<int, int>> {
protected:
    HighwaySoak() : RaceSceneFixture(kDt) {}
};

TEST_P(HighwaySoak, TheAutopilotDrivesOnWithoutGrowth) {
    const auto [subMode, scenery] = GetParam();
    app::Driver driver(*engine, kDt, [&](double dt) {
        engine->frame(dt);
        return true;
    });
    store().setInt("ModeIs", 5);
    store().setInt("SelectedModeIndex", subMode);
    store().setInt("SelectedEnvIndex", scenery);
    ASSERT_TRUE(driver.execute({{"cmd", "load"}, {"scene", "Levels"}}).value("ok", false));
    runFor(4.5);
    const nlohmann::json engaged = driver.execute({{"cmd", "autodrive"}, {"on", true}, {"pickups", "seek"}});
    ASSERT_TRUE(engaged.value("engaged", false)) << engaged.dump();
    auto& flow = *eng::HighwayGameFlow::instance;
    auto& player = *eng::HighwayPlayer::instance;

    runFor(30.0);
    const std::size_t components = engine->scene().components().size();
    const long memory = residentKB();
    const double total = soakMinutes() * 60.0;
    double driven = 30.0; // game seconds under way
    for (; driven < total && !flow.over; driven += 10.0) {
        runFor(10.0);
        EXPECT_EQ(engine->scene().components().size(), components) << "at " << driven + 10.0 << " s";
    }
    const long grown = residentKB() - memory;
    std::printf("[soak] %s, scenery %d: %.2f km, %d near misses (best combo %d), %.0f s fast, %d lane changes, "
                "%ld chunk moves, %ld traffic placements, memory +%ld KB%s\n",
                eng::HighwayChoice::name(flow.mode), scenery, player.distance, player.nearMisses, player.maxCombo,
                player.highSpeedTotal, player.vehicle->gameObject().getComponent<eng::HighwayAutopilot>()->laneChanges,
                eng::HighwayRoad::instance->recycled(), eng::HighwayTraffic::instance->placements(), grown,
                flow.over ? " (run over)" : "");
    EXPECT_FALSE(player.crashed) << "the autopilot crashed";
    if (!flow.timeAttack()) {
        EXPECT_FALSE(flow.over);
    }
    EXPECT_LT(grown, 48L * 1024);
    // Well over 60 km/h on average while under way, and traffic passed close by now and then.
    EXPECT_GT(player.distance, driven / 60.0) << "the car crawled";
    EXPECT_GT(player.nearMisses, 0);
}

INSTANTIATE_TEST_SUITE_P(EveryRun, HighwaySoak, ::testing::Combine(::testing::Values(0, 1, 2), ::testing::Values(0, 1, 2)));

} // namespace
