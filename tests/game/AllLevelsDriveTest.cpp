// Every level of modes 1 to 4 driven to the end by the autopilot, as the game runs it: the race
// scene "Levels" loads the stored level, its start intro (the director takes them in turn, so the
// levels see different ones) plays to its end and starts the countdown, and the driver's
// "autodrive" command then hands the car to the driving AI, which drives through the level's
// stunt and boost zones as a player would (a zone that takes the controls drives the car itself). Each level must
// be finished (the car crosses the finish line) within a time budget from its own length, without
// help from a respawn, and completed by the game's finish line; in mode 4 every rival finishes too.
// On the way the car passes every trigger of the level's animated props.
// Slow (minutes): it has its own CTest label, "slow". Prints a table of the results.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/Driver.h"
#include "platform/audio/AudioListener.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Scene.h"
#include "platform/core/Time.h"
#include "platform/core/Transform.h"
#include "platform/core/TypeRegistry.h"
#include "platform/device/Application.h"
#include "platform/physics/Collider.h"
#include "platform/render/QualitySettings.h"
#include "platform/store/KeyValueStore.h"
#include "platform/vehicle/Autopilot.h"
#include "platform/vehicle/VehicleAI.h"
#include "platform/vehicle/VehicleController.h"
#include "platform/vehicle/VehicleInputOverride.h"
#include "platform/vehicle/VehicleSettings.h"
#include "platform/vehicle/WaypointRoute.h"
#include "game/support/RaceSceneFixture.h"
#include "camera/CameraHandler.h"
#include "race/OpponentsAll.h"
#include "race/playCountDown.h"
#include "race/BuildLevel.h"

using nlohmann::json;

// Counts the player's car entering the trigger it sits on (the finish line, a fail volume), and
// which opponents did.
class DriveTestTriggerProbe : public eng::Component {
    ENG_TYPE(DriveTestTriggerProbe)
public:
    int entries = 0;
    double firstAt = -1.0;
    std::vector<const eng::GameObject*> opponents;
    void onTriggerEnter(eng::Collider& other) override {
        for (const eng::Transform* t = &other.transform(); t; t = t->parent()) {
            const eng::GameObject& g = t->gameObject();
            if (g.compareTag("opponent")) {
                if (std::find(opponents.begin(), opponents.end(), &g) == opponents.end()) opponents.push_back(&g);
                return;
            }
            if (g.compareTag("Player")) {
                if (entries++ == 0) firstAt = eng::Time::time();
                return;
            }
        }
    }
};
void DriveTestTriggerProbe::reflect(eng::Fields<DriveTestTriggerProbe>&) {}
ENG_REGISTER_COMPONENT(DriveTestTriggerProbe)

namespace {

constexpr double kDt = 1.0 / 60.0;
constexpr double kReleaseAfter = 3.0;     // the countdown lets the car go 3 s after it starts
constexpr double kBudgetSpeed = 22.0;     // m/s: the slowest average a level may be driven at
constexpr double kBudgetSlack = 12.0;     // s on top, for the start and the slow first metres
constexpr double kCompletionWait = 15.0;  // s after the crossing for the outcome (8.5 s in mode 4)
constexpr int kCars = 17;                 // the car catalogue; the levels take turns with them
constexpr double kIntroLimit = 30.0;      // s: every intro starts the countdown well before this
constexpr double kTourAllowance = 20.0;   // s of frames for a slow-motion tour (game time barely moves)
// The stunt and boost zones and the climb sections a track carries, by component.
constexpr const char* kZoneKinds[] = {"performStunt", "CinematicStunt", "setInAirDrag", "TorvanLoopStunt",
                                      "AutoNitroSpeed", "NitroCheck", "handleClimb"};
// The animated props' triggers on the track, by component: each must hear the car go by.
constexpr const char* kPropKinds[] = {"activePlane",      "activePlaneAirbus", "activeRedPlane",  "activeYellowPlane",
                                      "activeParaRedCar", "activeParaYellowCar", "activeNextTrack", "AutoTransparent"};

struct Level {
    int mode;
    int index;
    int car;
};

struct Result {
    std::string level;
    int car = 0;
    double length = 0.0;   // m of route from the start to the finish line
    double budget = 0.0;   // s
    double time = -1.0;    // s from the car's release to the crossing; -1: not finished
    float topSpeed = 0.0f; // km/h, the car's own
    int falls = 0;
    std::string completed; // "yes", "no" or "-" (no finish component on the line)
    std::string intro;     // the start intro played
    std::string zones;     // zones crossed of those on the track, by kind
    std::string props;     // prop triggers passed of those on the track, by kind
    int place = 0;         // mode 4: the player's finishing place among the opponents; 0 elsewhere
    int opponentsIn = -1;  // mode 4: opponents across the line by the time the level completed
};

std::vector<Result>& results() {
    static std::vector<Result> r;
    return r;
}

std::vector<Level> allLevels() {
    std::vector<Level> out;
    for (int mode = 1; mode <= 4; ++mode)
        for (int k = 0; k < BuildLevel::levelCount(mode); ++k) out.push_back({mode, k, static_cast<int>(out.size()) % kCars});
    return out;
}

// Route distance from the first waypoint to the waypoint nearest the point.
double distanceTo(const eng::WaypointRoute& route, const eng::Vec3& point) {
    const int target = route.nearest(point);
    double s = 0.0;
    for (int i = 1; i <= target; ++i) s += glm::distance(route.position(i - 1), route.position(i));
    return s;
}

class AllLevelsDrive : public ::testing::TestWithParam<Level> {
protected:
    static void TearDownTestSuite() {
        if (results().empty()) return;
        std::printf("\n%-19s %4s %8s %8s %9s %9s %6s %10s %6s %6s  %-14s %s | %s\n", "level", "car", "route m", "budget s",
                    "finish s", "top km/h", "falls", "completed", "place", "opp in", "intro", "zones crossed", "props passed");
        for (const Result& r : results()) {
            char time[32];
            if (r.time >= 0.0) std::snprintf(time, sizeof time, "%.1f", r.time);
            else std::snprintf(time, sizeof time, "DNF");
            const std::string place = r.place > 0 ? std::to_string(r.place) : "-";
            const std::string in = r.opponentsIn >= 0 ? std::to_string(r.opponentsIn) : "-";
            std::printf("%-19s %4d %8.0f %8.0f %9s %9.1f %6d %10s %6s %6s  %-14s %s | %s\n", r.level.c_str(), r.car, r.length,
                        r.budget, time, static_cast<double>(r.topSpeed), r.falls, r.completed.c_str(), place.c_str(),
                        in.c_str(), r.intro.c_str(), r.zones.c_str(), r.props.c_str());
        }
        std::fflush(stdout);
        results().clear();
    }
};

TEST_P(AllLevelsDrive, TheAutopilotFinishesTheLevelInItsBudget) {
    const Level lv = GetParam();
    racetest::resetRunWideState();
    eng::Engine::Config config;
    config.seed = 1;
    eng::Engine engine(config);
    app::Driver driver(engine, kDt, [&](double dt) {
        engine.frame(dt);
        return true;
    });
    auto run = [&](const json& cmd) {
        json answer = driver.execute(cmd);
        EXPECT_TRUE(answer.value("ok", false)) << cmd.dump() << " -> " << answer.dump();
        return answer;
    };
    run({{"cmd", "set"}, {"key", "ModeIs"}, {"int", lv.mode}});
    run({{"cmd", "set"}, {"key", "StarterMode" + std::to_string(lv.mode)}, {"int", lv.index}});
    run({{"cmd", "set"}, {"key", "CurrentCar"}, {"int", lv.car}});
    run({{"cmd", "load"}, {"scene", "Levels"}});
    Result r;
    ASSERT_TRUE(CameraHandler::instance && CameraHandler::instance->tempAnimObj) << "no start intro";
    r.intro = CameraHandler::instance->tempAnimObj->name();
    // The intro plays to its end (the longest runs about 21 s) and starts the countdown.
    const double loadedAt = eng::Time::time();
    while (!(playCountDown::instance && playCountDown::instance->counter > 0) && eng::Time::time() - loadedAt < kIntroLimit)
        engine.frame(kDt);
    ASSERT_TRUE(playCountDown::instance && playCountDown::instance->counter > 0) << r.intro << " never started the countdown";
    const double startedAt = eng::Time::time();
    const json engaged = run({{"cmd", "autodrive"}, {"on", true}});
    ASSERT_TRUE(engaged.value("engaged", false)) << engaged.dump();

    r.level = BuildLevel::levelSetPath(lv.mode, lv.index) + (lv.mode == 4 ? " (4)" : "");
    r.car = lv.car;
    eng::VehicleController* car = eng::VehicleController::playerCar();
    ASSERT_NE(car, nullptr);
    eng::VehicleAI* ai = eng::Autopilot::driverOf(*car);
    ASSERT_NE(ai, nullptr);
    ASSERT_NE(ai->route.get(), nullptr);
    const eng::Ref<eng::VehicleAI> driverAi = ai; // the finish sequence may take the car away
    EXPECT_EQ(ai->route->gameObject().name(), "Route") << "the level has no route of its own";

    eng::GameObject* finish = engine.scene().findWithTag("Complete");
    ASSERT_NE(finish, nullptr) << "the level has no finish line";
    auto* atFinish = finish->addComponent<DriveTestTriggerProbe>();
    std::vector<DriveTestTriggerProbe*> fails;
    for (eng::Component* c : engine.scene().components())
        if (auto* col = dynamic_cast<eng::Collider*>(c); col && col->isTrigger() && col->gameObject().name() == "FailVolume")
            fails.push_back(col->gameObject().addComponent<DriveTestTriggerProbe>());
    EXPECT_FALSE(fails.empty());
    // The level's zones, by kind, each with a probe counting the car's entries.
    struct Zone {
        std::string kind;
        eng::Ref<eng::GameObject> object;
        DriveTestTriggerProbe* probe;
        // A refill point is spent (switched off) by the entry before the probe beside it hears it.
        bool crossed() const { return probe->entries > 0 || (kind == "NitroCheck" && object && !object->activeSelf()); }
    };
    std::vector<Zone> zones;
    for (const auto& g : BuildLevel::instance->pooledObjects) {
        if (!g) continue;
        for (const char* kind : kZoneKinds)
            if (g->getComponent(kind)) zones.push_back({kind, g, g->addComponent<DriveTestTriggerProbe>()});
    }
    // The props' triggers sit inside the level's props object. Each switches itself off once the
    // car has passed (at once, or when its prop goes), maybe before the probe beside it hears it.
    std::vector<Zone> props;
    std::vector<eng::GameObject*> walk;
    for (const auto& g : BuildLevel::instance->pooledObjects)
        if (g) walk.push_back(g.get());
    while (!walk.empty()) {
        eng::GameObject* g = walk.back();
        walk.pop_back();
        for (eng::Transform* c : g->transform().children()) walk.push_back(&c->gameObject());
        for (const char* kind : kPropKinds)
            if (g->activeInHierarchy() && g->getComponent(kind)) props.push_back({kind, g, g->addComponent<DriveTestTriggerProbe>()});
    }
    // The game's finish component on the line: the crossing must complete the level.
    ASSERT_NE(finish->getComponent("completecheck"), nullptr) << "the finish line has no completecheck";

    r.length = distanceTo(*ai->route, finish->transform().position());
    r.budget = kReleaseAfter + r.length / kBudgetSpeed + kBudgetSlack;
    const std::string unlockKey = "levels_" + std::to_string(lv.mode) + std::to_string(lv.index + 1);
    bool completed = false;
    // Frames, not game time: a slow-motion tour runs many frames for little game time.
    const long maxFrames = static_cast<long>((r.budget + kCompletionWait + kTourAllowance) / kDt);
    for (long f = 0; f < maxFrames; ++f) {
        engine.frame(kDt);
        if (eng::VehicleController* c = eng::VehicleController::playerCar()) r.topSpeed = std::max(r.topSpeed, c->speed);
        const double now = eng::Time::time() - startedAt;
        if (atFinish->entries == 0 && now > r.budget) break;
        if (atFinish->entries > 0) {
            completed = engine.store().getString(unlockKey) == "unlock";
            if (completed || eng::Time::time() - atFinish->firstAt > kCompletionWait) break;
        }
    }
    if (atFinish->entries > 0) r.time = atFinish->firstAt - startedAt - kReleaseAfter;
    for (const auto* p : fails) r.falls += p->entries;
    r.completed = completed ? "yes" : "no";
    if (lv.mode == 4 && atFinish->entries > 0) {
        const json place = driver.execute({{"cmd", "field"}, {"component", "completecheck"}, {"name", "playerPosNo"}});
        if (place.value("ok", false) && place["value"].is_number_integer()) r.place = place["value"].get<int>();
        r.opponentsIn = static_cast<int>(atFinish->opponents.size());
    }
    int missed = 0;
    for (const char* kind : kZoneKinds) {
        int on = 0, crossed = 0;
        for (const Zone& z : zones) {
            if (z.kind != kind) continue;
            ++on;
            crossed += z.crossed() ? 1 : 0;
        }
        missed += on - crossed;
        if (on > 0) r.zones += (r.zones.empty() ? "" : " ") + std::string(kind) + " " + std::to_string(crossed) + "/" + std::to_string(on);
    }
    int propsMissed = 0;
    for (const char* kind : kPropKinds) {
        int on = 0, passed = 0;
        for (const Zone& z : props) {
            if (z.kind != kind) continue;
            ++on;
            passed += z.probe->entries > 0 || (z.object && !z.object->activeSelf()) ? 1 : 0;
        }
        propsMissed += on - passed;
        if (on > 0) r.props += (r.props.empty() ? "" : " ") + std::string(kind) + " " + std::to_string(passed) + "/" + std::to_string(on);
    }
    results().push_back(r);

    EXPECT_GT(atFinish->entries, 0) << r.level << ": not finished within " << r.budget << " s (" << r.length
                                    << " m of route; the car reached " << (driverAi ? driverAi->distanceAlongRoute() : -1.0f)
                                    << " m)";
    EXPECT_LE(r.time + kReleaseAfter, r.budget) << r.level;
    EXPECT_EQ(r.falls, 0) << r.level << ": the car fell off the track";
    EXPECT_TRUE(completed) << r.level << ": crossed the line but " << unlockKey << " was not stored";
    EXPECT_EQ(missed, 0) << r.level << ": zones the car did not pass through: " << r.zones;
    EXPECT_EQ(propsMissed, 0) << r.level << ": prop triggers the car did not pass: " << r.props;
    // The rivals' driving AI finishes the track too: every one is across the line by the time
    // the level completes.
    if (lv.mode == 4 && OpponentsAll::instance) {
        EXPECT_EQ(r.opponentsIn, static_cast<int>(OpponentsAll::instance->opponent.size()))
            << r.level << ": not every rival finished";
    }
    racetest::resetRunWideState();
}

std::string levelName(const ::testing::TestParamInfo<Level>& info) {
    return "Mode" + std::to_string(info.param.mode) + "_Level" + std::to_string(info.param.index + 1);
}

INSTANTIATE_TEST_SUITE_P(EveryLevel, AllLevelsDrive, ::testing::ValuesIn(allLevels()), levelName);

} // namespace
