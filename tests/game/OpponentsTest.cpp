// The mode 4 rivals and the position board: the opponents group on hand-built objects (start pose
// by level index, activation with the level's route, release), the same in the real race scene
// through the countdown (mode 4 and the other modes), the scene's routes against the tracks they
// serve, and the board's rows for each finishing place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/core/Time.h"
#include "platform/core/Transform.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/store/KeyValueStore.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "platform/util/Random.h"
#include "platform/vehicle/VehicleAI.h"
#include "platform/vehicle/VehicleController.h"
#include "platform/vehicle/VehicleRegistry.h"
#include "platform/vehicle/VehicleSettings.h"
#include "platform/vehicle/WaypointRoute.h"
#include "game/support/RaceSceneFixture.h"
#include "race/BuildLevel.h"
#include "race/GameManager.h"
#include "race/OpponentsAll.h"
#include "race/UIPositionStatus.h"
#include "race/completecheck.h"
#include "race/playCountDown.h"
#include "support/EngineFixture.h"

using eng::Vec3;

namespace {

constexpr double kDt = 1.0 / 60.0;

// ---- The group on hand-built objects ----------------------------------------------------------

// Three cars under their own parent, three routes and three start poses, all distinct; a level
// builder that only reports its level index.
class OpponentsGroupTest : public enginetest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        builderObject = &scene().createObject("Builder");
        builderObject->setActive(false); // no level to build: it only answers levelNumber
        builder = builderObject->addComponent<BuildLevel>();
        BuildLevel::instance = builder;
    }
    void TearDown() override {
        BuildLevel::instance.reset();
        OpponentsAll::instance.reset();
        EngineTest::TearDown();
    }

    OpponentsAll& build(int levelIndex, int levels = 3) {
        builder->levelNumber = levelIndex;
        root = &scene().createObject("Opponents");
        root->setActive(false);
        group = root->addComponent<OpponentsAll>();
        cars = &scene().createObject("Cars", &root->transform());
        group->allOpponents = cars;
        for (int i = 0; i < 3; ++i) {
            eng::GameObject& car = scene().createObject("Car" + std::to_string(i), &cars->transform());
            car.setTag("opponent");
            car.transform().setLocalPosition({4.0f * static_cast<float>(i - 1), 0.0f, 0.0f});
            car.addComponent<eng::Rigidbody>()->setUseGravity(false);
            car.addComponent<eng::VehicleController>();
            car.addComponent<eng::VehicleAI>();
            car.setActive(false);
            group->opponent.push_back(&car);
        }
        for (int k = 0; k < levels; ++k) {
            eng::GameObject& route = scene().createObject("Route" + std::to_string(k), &root->transform());
            route.addComponent<eng::WaypointRoute>();
            for (int w = 0; w < 3; ++w)
                scene().createObject("W" + std::to_string(w), &route.transform())
                    .transform()
                    .setPosition({static_cast<float>(k), 0.0f, 50.0f * static_cast<float>(w + 1)});
            route.setActive(false);
            group->waypointsContainer.push_back(&route);
            eng::GameObject& start = scene().createObject("Start" + std::to_string(k), &root->transform());
            start.transform().setPosition({10.0f * static_cast<float>(k) + 1.0f, 31.0f, -5.0f * static_cast<float>(k)});
            group->opponentStartPos.push_back(&start);
        }
        root->setActive(true);
        frames(1);
        return *group;
    }
    eng::VehicleController* controller(int i) const { return group->opponent[static_cast<std::size_t>(i)]->getComponent<eng::VehicleController>(); }
    eng::VehicleAI* ai(int i) const { return group->opponent[static_cast<std::size_t>(i)]->getComponent<eng::VehicleAI>(); }

    eng::GameObject* builderObject = nullptr;
    BuildLevel* builder = nullptr;
    eng::GameObject* root = nullptr;
    eng::GameObject* cars = nullptr;
    OpponentsAll* group = nullptr;
};

TEST_F(OpponentsGroupTest, FirstFrameMovesTheGroupToTheStartOfTheLevelBeingPlayed) {
    for (int level : {0, 2}) {
        SCOPED_TRACE("level index " + std::to_string(level));
        TearDown();
        SetUp();
        OpponentsAll& g = build(level);
        EXPECT_EQ(OpponentsAll::instance.get(), &g);
        EXPECT_EQ(g.tempCounter, level);
        const Vec3 want = g.opponentStartPos[static_cast<std::size_t>(level)]->transform().position();
        const Vec3 got = cars->transform().position();
        EXPECT_NEAR(got.x, want.x, 1e-4);
        EXPECT_NEAR(got.y, want.y, 1e-4);
        EXPECT_NEAR(got.z, want.z, 1e-4);
        // The group keeps its layout, and nothing is switched on or handed a route yet.
        EXPECT_NEAR(g.opponent[2]->transform().position().x - got.x, 4.0f, 1e-4);
        for (int i = 0; i < 3; ++i) {
            EXPECT_FALSE(g.opponent[static_cast<std::size_t>(i)]->activeSelf());
            EXPECT_FALSE(ai(i)->route);
        }
        for (const auto& r : g.waypointsContainer) EXPECT_FALSE(r->activeSelf());
    }
}

TEST_F(OpponentsGroupTest, ActivationSwitchesEveryCarOnWithTheLevelsRouteAndStartLetsThemDrive) {
    OpponentsAll& g = build(1);
    g.activeAllOpponents();
    auto* route = g.waypointsContainer[1]->getComponent<eng::WaypointRoute>();
    EXPECT_TRUE(g.waypointsContainer[1]->activeSelf());
    EXPECT_FALSE(g.waypointsContainer[0]->activeSelf());
    EXPECT_FALSE(g.waypointsContainer[2]->activeSelf());
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE("car " + std::to_string(i));
        EXPECT_TRUE(g.opponent[static_cast<std::size_t>(i)]->activeInHierarchy());
        EXPECT_EQ(ai(i)->route.get(), route);
        EXPECT_EQ(ai(i)->currentWaypoint, 0);
        // Held on the grid until the start: the controller does not take control yet.
        EXPECT_FALSE(controller(i)->canControl);
    }
    frames(30);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(controller(i)->canControl) << "car " << i;

    g.startAllOpponents();
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(controller(i)->canControl) << "car " << i;
    // None of them is taken for the player's car.
    EXPECT_EQ(eng::VehicleRegistry::activePlayerVehicle(), nullptr);
}

TEST_F(OpponentsGroupTest, TheRivalsEnginesFollowThePlayersSoundSwitch) {
    for (int on : {0, 1}) {
        SCOPED_TRACE("soundOnOff " + std::to_string(on));
        TearDown();
        SetUp();
        engine->store().setInt("soundOnOff", on);
        OpponentsAll& g = build(0);
        for (int i = 0; i < 3; ++i) controller(i)->soundsOn = on == 0;
        g.activeAllOpponents();
        for (int i = 0; i < 3; ++i) EXPECT_EQ(controller(i)->soundsOn, on == 1) << "car " << i;
    }
}

TEST_F(OpponentsGroupTest, ALevelIndexWithoutStartOrRouteIsReportedAndLeavesTheGroupInPlace) {
    engine->store().setInt("ModeIs", 4);
    eng::LogCapture log;
    OpponentsAll& g = build(5);
    EXPECT_TRUE(log.contains("Opponents: OpponentsAll has no start position for level index 5"));
    const Vec3 p = cars->transform().position();
    EXPECT_FLOAT_EQ(p.x, 0.0f);
    EXPECT_FLOAT_EQ(p.z, 0.0f);

    log.clear();
    g.activeAllOpponents();
    EXPECT_TRUE(log.contains("Opponents: OpponentsAll has no waypoint route for level index 5"));
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(g.opponent[static_cast<std::size_t>(i)]->activeSelf());
        EXPECT_FALSE(ai(i)->route);
    }
}

TEST_F(OpponentsGroupTest, OutsideModeFourAMissingStartPoseIsNoError) {
    // Mode 3 switches the group on as well and has twenty levels.
    engine->store().setInt("ModeIs", 3);
    eng::LogCapture log;
    build(15);
    for (const auto& line : log.lines()) EXPECT_NE(line.level, eng::LogLevel::Error) << line.text;
}

// ---- The race scene ---------------------------------------------------------------------------

// Distance from a point to the polyline through a route's waypoints.
float distanceToRoute(const eng::WaypointRoute& route, const Vec3& p) {
    float best = 1e9f;
    for (int i = 0; i + 1 < route.count(); ++i) {
        const Vec3 a = route.position(i), b = route.position(i + 1);
        const Vec3 ab = b - a;
        const float t = std::clamp(glm::dot(p - a, ab) / std::max(glm::dot(ab, ab), 1e-6f), 0.0f, 1.0f);
        best = std::min(best, glm::length(p - (a + ab * t)));
    }
    return best;
}

class OpponentsSceneTest : public racetest::RaceSceneFixture {
protected:
    // Loads "Levels" for mode and level index, runs its first two frames (the groups the race
    // controller switches on start on the second) and activates the car as the intro does.
    GameManager& load(int mode, int index, int car = 1) {
        choose(mode, index, car);
        GameManager& gm = RaceSceneFixture::load();
        engine->frame(kDt);
        gm.ActivePlayerCar();
        return gm;
    }
    OpponentsAll& group() {
        eng::GameObject* root = engine->scene().findIncludingInactive("Opponents");
        OpponentsAll* g = root ? root->getComponent<OpponentsAll>() : nullptr;
        if (!g) throw std::runtime_error("the race scene has no OpponentsAll on Opponents");
        return *g;
    }
    static eng::VehicleController* controller(const eng::Ref<eng::GameObject>& car) {
        return car->getComponent<eng::VehicleController>();
    }
    static eng::VehicleAI* ai(const eng::Ref<eng::GameObject>& car) { return car->getComponent<eng::VehicleAI>(); }
    // The world bounds of every collider of a car.
    static std::vector<eng::Bounds> boxes(eng::GameObject& car) {
        std::vector<eng::Bounds> out;
        for (eng::Collider* c : car.getComponentsInChildren<eng::Collider>(true))
            if (!c->isTrigger()) out.push_back(c->bounds());
        return out;
    }

};

TEST_F(OpponentsSceneTest, ModeFourCountdownSwitchesTheRivalsOnWithTheLevelsRouteAndReleasesThemAtTheEnd) {
    GameManager& gm = load(4, 3);
    OpponentsAll& g = group();
    ASSERT_EQ(gm.Opponents.get(), &g.gameObject());
    ASSERT_TRUE(g.gameObject().activeSelf());
    ASSERT_EQ(g.opponent.size(), 3u);
    ASSERT_EQ(g.waypointsContainer.size(), 10u);
    ASSERT_EQ(g.opponentStartPos.size(), 10u);
    EXPECT_EQ(g.tempCounter, 3);
    for (const auto& car : g.opponent) {
        EXPECT_EQ(car->tag(), "opponent");
        EXPECT_FALSE(car->activeSelf());
        ASSERT_NE(ai(car), nullptr);
        ASSERT_NE(controller(car), nullptr);
    }

    playCountDown* countdown = playCountDown::instance.get();
    ASSERT_NE(countdown, nullptr);
    countdown->startCountDown();
    auto* route = g.waypointsContainer[3]->getComponent<eng::WaypointRoute>();
    ASSERT_NE(route, nullptr);
    EXPECT_TRUE(g.waypointsContainer[3]->activeInHierarchy());
    for (int k = 0; k < 10; ++k) {
        if (k != 3) {
            EXPECT_FALSE(g.waypointsContainer[static_cast<std::size_t>(k)]->activeSelf()) << "route " << k;
        }
    }
    for (const auto& car : g.opponent) {
        EXPECT_TRUE(car->activeInHierarchy());
        EXPECT_EQ(ai(car)->route.get(), route);
        EXPECT_FALSE(controller(car)->canControl);
    }
    // Switched on, the rivals are still not the player's car.
    ASSERT_TRUE(gm.tempPlayer);
    ASSERT_NE(eng::VehicleController::playerCar(), nullptr);
    EXPECT_EQ(&eng::VehicleController::playerCar()->gameObject(), gm.tempPlayer.get());

    runFor(3.5);
    for (const auto& car : g.opponent) EXPECT_FALSE(controller(car)->canControl) << "released before the end";
    runFor(0.7);
    for (const auto& car : g.opponent) EXPECT_TRUE(controller(car)->canControl) << car->name();
    EXPECT_EQ(&eng::VehicleController::playerCar()->gameObject(), gm.tempPlayer.get());
}

TEST_F(OpponentsSceneTest, OtherModesLeaveTheRivalsAlone) {
    for (int mode : {1, 2, 3}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        fresh();
        load(mode, 12);
        OpponentsAll& g = group();
        playCountDown::instance->startCountDown();
        runFor(5.0);
        for (const auto& car : g.opponent) {
            EXPECT_FALSE(car->activeSelf());
            EXPECT_FALSE(ai(car)->route);
            EXPECT_TRUE(controller(car)->canControl) << "untouched: as the car model comes";
        }
        for (const auto& r : g.waypointsContainer) EXPECT_FALSE(r->activeSelf());
    }
}

// The app starts the countdown as the scene loads, before the race controller has switched the
// group on: the rivals must still get the route and start pose of the level being played.
TEST_F(OpponentsSceneTest, ACountdownStartedAsTheSceneLoadsStillUsesTheLevelsRouteAndStart) {
    engine->store().setInt("ModeIs", 4);
    engine->store().setInt("StarterMode4", 6);
    ASSERT_TRUE(loadSceneNow()) << engine->lastLoadError();
    OpponentsAll& g = group();
    ASSERT_FALSE(g.gameObject().activeInHierarchy());
    playCountDown::instance->startCountDown();
    runFor(0.1);
    EXPECT_EQ(g.tempCounter, 6);
    auto* route = g.waypointsContainer[6]->getComponent<eng::WaypointRoute>();
    for (const auto& car : g.opponent) {
        EXPECT_TRUE(car->activeInHierarchy());
        EXPECT_EQ(ai(car)->route.get(), route);
    }
    EXPECT_EQ(g.allOpponents->transform().position(), g.opponentStartPos[6]->transform().position());
}

// The sound buttons of the race reach the rivals' engines as well as the player's.
TEST_F(OpponentsSceneTest, TheSoundSwitchDuringTheRaceReachesTheRivals) {
    GameManager& gm = load(4, 0);
    OpponentsAll& g = group();
    playCountDown::instance->startCountDown();
    runFor(4.5);
    gm.SoundOn(); // the button that is shown while sound is on: it switches sound off
    for (const auto& car : g.opponent) EXPECT_FALSE(controller(car)->soundsOn) << car->name();
    EXPECT_FALSE(controller(g.opponent[0])->anyEngineSoundPlaying());
    gm.SoundOff();
    for (const auto& car : g.opponent) EXPECT_TRUE(controller(car)->soundsOn) << car->name();
}

TEST_F(OpponentsSceneTest, TheGridStandsOnTheRoadClearOfThePlayersCar) {
    GameManager& gm = load(4, 0);
    OpponentsAll& g = group();
    g.activeAllOpponents();
    engine->frame(kDt);
    const Vec3 playerAt = gm.tempPlayer->transform().position();
    std::vector<std::vector<eng::Bounds>> all{boxes(*gm.tempPlayer)};
    ASSERT_FALSE(all[0].empty());
    for (const auto& car : g.opponent) {
        all.push_back(boxes(*car));
        ASSERT_FALSE(all.back().empty()) << car->name();
        const Vec3 p = car->transform().position();
        EXPECT_NEAR(p.y, playerAt.y, 0.05f) << car->name() << " stands at the player's height";
        EXPECT_LE(std::abs(p.x), 5.0f) << car->name() << " is on the 14 m road";
        EXPECT_LE(p.z, playerAt.z) << car->name() << " starts beside or behind the player";
        EXPECT_NEAR(car->transform().forward().z, 1.0f, 1e-4) << car->name() << " faces down the road";
    }
    for (std::size_t a = 0; a < all.size(); ++a)
        for (std::size_t b = a + 1; b < all.size(); ++b)
            for (const auto& x : all[a])
                for (const auto& y : all[b]) EXPECT_FALSE(x.intersects(y)) << "cars " << a << " and " << b << " overlap";
}

// A short race on the first mode 4 level: the rivals wait through the countdown, then drive off
// the grid, on along the route and on the road (the player's car stays on the start line).
TEST_F(OpponentsSceneTest, AfterTheCountdownTheRivalsLeaveTheGridAndFollowTheRoute) {
    load(4, 0);
    OpponentsAll& g = group();
    auto* route = g.waypointsContainer[0]->getComponent<eng::WaypointRoute>();
    ASSERT_NE(route, nullptr);
    playCountDown::instance->startCountDown();
    std::vector<Vec3> grid;
    runFor(3.9);
    for (const auto& car : g.opponent) grid.push_back(car->transform().position());
    for (std::size_t i = 0; i < grid.size(); ++i)
        EXPECT_LT(glm::length(g.opponent[i]->transform().position() - grid[i]), 0.5f) << "moved before the start";

    // The road around the route: near the polyline between waypoints, horizontally and in height.
    const double started = eng::Time::time() + 0.2;
    float worst = 0.0f;
    while (eng::Time::time() < started + 15.0) {
        engine->frame(kDt);
        // Past the first waypoint every car keeps to the road (half its width and a little).
        for (const auto& car : g.opponent)
            if (ai(car)->currentWaypoint > 0) worst = std::max(worst, distanceToRoute(*route, car->transform().position()));
    }
    EXPECT_LT(worst, 7.0f) << "a rival left the road";
    for (std::size_t i = 0; i < g.opponent.size(); ++i) {
        const auto& car = g.opponent[i];
        SCOPED_TRACE(car->name());
        eng::VehicleAI* driver = ai(car);
        EXPECT_GT(driver->currentWaypoint, 8);
        EXPECT_GT(driver->distanceAlongRoute(), 250.0f);
        EXPECT_GT(controller(car)->speed, 60.0f) << "still racing";
        const Vec3 p = car->transform().position();
        EXPECT_GT(p.z - grid[i].z, 250.0f);
        EXPECT_GT(p.y, 25.0f) << "on the track, not fallen off";
    }
}

// Every checkpoint and the finish of the level set a mode 4 level builds lie on its route: the
// route follows the track actually placed, level by level.
TEST_F(OpponentsSceneTest, EachLevelsRouteRunsThroughItsCheckpointsAndFinish) {
    for (int k = 0; k < 10; ++k) {
        SCOPED_TRACE("mode 4 level index " + std::to_string(k));
        fresh();
        load(4, k);
        auto* route = group().waypointsContainer[static_cast<std::size_t>(k)]->getComponent<eng::WaypointRoute>();
        ASSERT_NE(route, nullptr);
        ASSERT_GE(route->count(), 20);
        // Starts ahead of the grid on the start straight and never doubles back on itself.
        EXPECT_NEAR(route->position(0).x, 0.0f, 0.01f);
        EXPECT_GT(route->position(0).z, 20.0f);
        std::vector<eng::GameObject*> checks = engine->scene().findGameObjectsWithTag("checkPoint");
        ASSERT_GE(checks.size(), 5u);
        for (eng::GameObject* c : checks) {
            // The first checkpoint is the start, behind the first waypoint.
            if (c->transform().position().z < route->position(0).z) continue;
            EXPECT_LT(distanceToRoute(*route, c->transform().position()), 1.0f) << c->name();
        }
        std::vector<eng::GameObject*> finish = engine->scene().findGameObjectsWithTag("Complete");
        ASSERT_EQ(finish.size(), 1u);
        // The finish stands on the road; the waypoints a metre above it.
        EXPECT_LT(distanceToRoute(*route, finish[0]->transform().position() + Vec3(0, 1, 0)), 1.0f);
        // The route goes on past the finish line, so a rival crosses it at speed.
        const Vec3 last = route->position(route->count() - 1);
        EXPECT_GT(glm::dot(last - finish[0]->transform().position(), finish[0]->transform().forward()), 30.0f);
    }
}

// ---- The position board -----------------------------------------------------------------------

class PositionBoardTest : public enginetest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        eng::GameObject& finishLine = scene().createObject("Finish");
        finishLine.setActive(false);
        finish = finishLine.addComponent<completecheck>();
        completecheck::instance = finish;
    }
    void TearDown() override {
        completecheck::instance.reset();
        EngineTest::TearDown();
    }

    // A board of `rows` rows and a pool of `pool` entries "N<i>", "F<i>", "I<i>".
    UIPositionStatus& build(int rows, int pool) {
        board = &scene().createObject("Board");
        board->setActive(false);
        auto* b = board->addComponent<UIPositionStatus>();
        for (int r = 0; r < rows; ++r) {
            eng::GameObject& row = scene().createObject("Row" + std::to_string(r), &board->transform());
            eng::GameObject& hl = scene().createObject("Highlight", &row.transform());
            hl.setActive(r % 2 == 0); // whatever the data leaves on
            b->positionShow.push_back(&hl);
            b->NameText.push_back(scene().createObject("Name", &row.transform()).addComponent<eng::Text>());
            b->CountryFlagImage.push_back(scene().createObject("Flag", &row.transform()).addComponent<eng::Image>());
            b->PlayerIconImage.push_back(scene().createObject("Icon", &row.transform()).addComponent<eng::Image>());
            b->NameText.back()->text = "blank";
        }
        for (int i = 0; i < pool; ++i) {
            b->All_Names.push_back("N" + std::to_string(i));
            b->All_Flags.push_back("F" + std::to_string(i));
            b->All_Icons.push_back("I" + std::to_string(i));
        }
        return *b;
    }
    // Shows the board (its first frame) and reads the pool entry of every row from its three
    // fields, failing when they disagree.
    std::vector<int> show(UIPositionStatus& b) {
        board->setActive(true);
        frames(1);
        std::vector<int> entries;
        for (std::size_t r = 0; r < b.NameText.size(); ++r) {
            const std::string& name = b.NameText[r]->text;
            if (name.size() < 2 || name[0] != 'N') {
                entries.push_back(-1);
                continue;
            }
            const int e = std::stoi(name.substr(1));
            EXPECT_EQ(b.CountryFlagImage[r]->sprite, "F" + std::to_string(e)) << "row " << r;
            EXPECT_EQ(b.PlayerIconImage[r]->sprite, "I" + std::to_string(e)) << "row " << r;
            entries.push_back(e);
        }
        return entries;
    }
    static int shownRow(const UIPositionStatus& b) {
        int shown = -1;
        for (std::size_t r = 0; r < b.positionShow.size(); ++r)
            if (b.positionShow[r]->activeSelf()) {
                EXPECT_EQ(shown, -1) << "two highlights";
                shown = static_cast<int>(r);
            }
        return shown;
    }

    completecheck* finish = nullptr;
    eng::GameObject* board = nullptr;
};

TEST_F(PositionBoardTest, ThePlayerTakesTheRowOfTheFinishingPlaceAndRivalsFollowInTurnWithWrapAround) {
    struct Case {
        int place, row;
    };
    const Case cases[] = {{2, 1}, {1, 0}, {0, 0}, {3, 2}, {4, 3}};
    std::set<int> firstRivals;
    for (const Case& c : cases) {
        for (std::uint32_t seed = 1; seed <= 12; ++seed) {
            SCOPED_TRACE("place " + std::to_string(c.place) + ", seed " + std::to_string(seed));
            TearDown();
            SetUp();
            finish->playerPosNo = c.place;
            UIPositionStatus& b = build(4, 5);
            // The board's draw is the first of the seeded sequence: from 1 to rows - 1.
            eng::Random::seed(seed);
            const int draw = eng::Random::range(1, 4);
            eng::Random::seed(seed);
            const std::vector<int> e = show(b);
            ASSERT_EQ(e.size(), 4u);
            EXPECT_EQ(shownRow(b), c.row);
            EXPECT_EQ(e[static_cast<std::size_t>(c.row)], 0) << "the player's row shows entry 0";
            std::vector<int> rivals;
            for (int r = 0; r < 4; ++r)
                if (r != c.row) rivals.push_back(e[static_cast<std::size_t>(r)]);
            EXPECT_EQ(rivals[0], draw) << "the top rival row gets the drawn entry";
            firstRivals.insert(rivals[0]);
            for (std::size_t i = 1; i < rivals.size(); ++i)
                EXPECT_EQ(rivals[i], rivals[i - 1] % 4 + 1) << "rivals go on in turn, 4 wrapping to 1";
            EXPECT_EQ(std::set<int>(rivals.begin(), rivals.end()).size(), rivals.size());
            for (int x : rivals) EXPECT_TRUE(x >= 1 && x <= 4) << x;
        }
    }
    // The seeds covered every possible first rival, so the wrap-around was met.
    EXPECT_EQ(firstRivals, (std::set<int>{1, 2, 3}));
}

TEST_F(PositionBoardTest, WithoutAFinishLineThePlayerIsOnTopAndAShortPoolLeavesRowsAsTheyWere) {
    completecheck::instance.reset();
    UIPositionStatus& b = build(4, 3); // entries 3 and 4 are missing
    eng::LogCapture log;
    const std::vector<int> e = show(b);
    EXPECT_TRUE(log.contains("Board: UIPositionStatus needs 5 entries"));
    EXPECT_EQ(shownRow(b), 0);
    EXPECT_EQ(e[0], 0);
    // Rows given a missing entry keep their text; the rest are filled.
    int blank = 0;
    for (std::size_t r = 1; r < 4; ++r) {
        if (e[r] == -1) {
            EXPECT_EQ(b.NameText[r]->text, "blank");
            ++blank;
        } else {
            EXPECT_TRUE(e[r] == 1 || e[r] == 2) << e[r];
        }
    }
    EXPECT_GE(blank, 1);
}

TEST_F(PositionBoardTest, APlacePastTheBoardTakesTheLastRow) {
    finish->playerPosNo = 7;
    UIPositionStatus& b = build(4, 5);
    const std::vector<int> e = show(b);
    EXPECT_EQ(shownRow(b), 3);
    EXPECT_EQ(e[3], 0);
}

} // namespace
