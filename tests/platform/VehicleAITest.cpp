// The driving AI and the autopilot on cars from the shipped prefabs, on a flat ground with
// routes laid out by the tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Scene.h"
#include "platform/core/Time.h"
#include "platform/input/Input.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/vehicle/Autopilot.h"
#include "platform/vehicle/VehicleAI.h"
#include "platform/vehicle/VehicleController.h"
#include "platform/vehicle/VehicleInputOverride.h"
#include "platform/vehicle/VehicleRegistry.h"
#include "platform/vehicle/VehicleSettings.h"
#include "platform/vehicle/WaypointRoute.h"
#include "support/EngineFixture.h"

namespace {

using eng::Vec3;
using eng::VehicleAI;
using eng::VehicleController;
using eng::WaypointRoute;

constexpr double kFrame = 1.0 / 60.0;
constexpr float kLift = 1.0f; // waypoints stand this far above the road, as the level routes do

// A flat course laid out as a polyline: straights and arcs, one waypoint every `step` metres.
class Course {
public:
    explicit Course(float step = 5.0f) : step_(step) { poses_.push_back(pose()); }
    Course& straight(float length) {
        const int n = std::max(1, static_cast<int>(std::lround(length / step_)));
        for (int i = 0; i < n; ++i) {
            at_ += dir() * (length / static_cast<float>(n));
            poses_.push_back(pose());
        }
        return *this;
    }
    // Positive degrees turn right.
    Course& arc(float degrees, float radius) {
        const float length = std::fabs(glm::radians(degrees)) * radius;
        const int n = std::max(2, static_cast<int>(std::lround(length / step_)));
        for (int i = 0; i < n; ++i) {
            const float d = degrees / static_cast<float>(n);
            heading_ += d * 0.5f;
            at_ += dir() * (length / static_cast<float>(n));
            heading_ += d * 0.5f;
            poses_.push_back(pose());
        }
        return *this;
    }
    const std::vector<WaypointRoute::Pose>& poses() const { return poses_; }
    int size() const { return static_cast<int>(poses_.size()); }

private:
    Vec3 dir() const { return {std::sin(glm::radians(heading_)), 0.0f, std::cos(glm::radians(heading_))}; }
    WaypointRoute::Pose pose() const { return {at_ + Vec3(0, kLift, 0), eng::quatFromEuler({0, heading_, 0})}; }
    float step_;
    Vec3 at_{0.0f};
    float heading_ = 0.0f;
    std::vector<WaypointRoute::Pose> poses_;
};

// Distance from a point to the polyline through the route's waypoints, in the ground plane.
float offRoute(const WaypointRoute& r, Vec3 p) {
    p.y = 0.0f;
    float best = 1e9f;
    const int n = r.count();
    for (int i = 0; i + 1 < n + (r.closedLoop ? 1 : 0); ++i) {
        Vec3 a = r.position(i), b = r.position((i + 1) % n);
        a.y = b.y = 0.0f;
        const Vec3 d = b - a;
        const float t = std::clamp(glm::dot(p - a, d) / std::max(1e-6f, glm::dot(d, d)), 0.0f, 1.0f);
        best = std::min(best, glm::distance(p, a + d * t));
    }
    return best;
}

class VehicleAITest : public enginetest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        eng::VehicleSettings::reset();
        eng::VehicleInputOverride::clear();
        eng::VehicleRegistry::deregisterPlayerVehicle();
        eng::Input::releaseAll();
        eng::GameObject& ground = scene().createObject("Ground");
        ground.transform().setPosition({0, -0.5f, 0});
        ground.addComponent<eng::BoxCollider>()->setSize({2000, 1, 2000});
    }
    void fresh() {
        engine.reset();
        SetUp();
    }
    void TearDown() override {
        eng::VehicleInputOverride::clear();
        EngineTest::TearDown();
    }

    // A car from its prefab at rest at `position`, heading +z.
    VehicleController& spawn(const std::string& car, Vec3 position = Vec3(0.0f), float heading = 0.0f) {
        auto* prefab = engine->resources().load<eng::GameObject>("Cars/" + car);
        EXPECT_NE(prefab, nullptr) << car;
        eng::GameObject& g = scene().instantiate(*prefab, position + Vec3(0, 0.05f, 0), eng::quatFromEuler({0, heading, 0}));
        auto* vc = g.getComponent<VehicleController>();
        EXPECT_NE(vc, nullptr) << car;
        return *vc;
    }
    VehicleAI& driver(VehicleController& car, WaypointRoute& route) {
        auto* ai = car.gameObject().addComponent<VehicleAI>();
        ai->setRoute(&route);
        return *ai;
    }
    void run(double seconds, const std::function<bool()>& each = {}) {
        const int n = static_cast<int>(std::lround(seconds / kFrame));
        for (int i = 0; i < n; ++i) {
            engine->frame(kFrame);
            if (each && !each()) return;
        }
    }
};

// A course with a long straight, a wide sweeper and a tight hairpin-like bend: the AI keeps to it,
// goes fast where it can, slows for the tight bend and stops at the end.
TEST_F(VehicleAITest, FollowsTurnsAtSpeedSlowsForTightOnesAndStopsAtTheEnd) {
    for (const char* model : {"F0", "S3"}) {
        SCOPED_TRACE(model);
        fresh();
        Course c;
        c.straight(250).arc(90, 120).straight(120);
        const int bendFrom = c.size();
        c.arc(-120, 25);
        const int bendMiddle = (bendFrom + c.size()) / 2;
        c.straight(160);
        WaypointRoute& route = WaypointRoute::create(scene(), "Course", c.poses());
        VehicleController& car = spawn(model);
        VehicleAI& ai = driver(car, route);
        const Vec3 bend = route.position(bendMiddle);
        float worst = 0.0f, top = 0.0f, inBend = 1e9f;
        int lastWaypoint = 0;
        bool monotonic = true;
        run(90.0, [&] {
            const Vec3 p = car.transform().position();
            worst = std::max(worst, offRoute(route, p));
            top = std::max(top, car.speed);
            if (glm::distance(p, bend) < 6.0f) inBend = std::min(inBend, car.speed);
            monotonic = monotonic && ai.currentWaypoint >= lastWaypoint;
            lastWaypoint = ai.currentWaypoint;
            return !(ai.finishedRoute() && car.speed < 0.5f);
        });
        EXPECT_TRUE(ai.finishedRoute());
        EXPECT_TRUE(monotonic);
        EXPECT_LT(worst, 3.0f) << "strayed from the route";
        EXPECT_GT(top, 0.85f * car.maxSpeed) << "never raced";
        // A 25 m bend cannot be taken flat out: the AI must have braked for it.
        EXPECT_LT(inBend, 0.7f * car.maxSpeed);
        EXPECT_LT(car.speed, 1.0f);
        EXPECT_LT(glm::distance(car.transform().position(), route.position(route.count() - 1)), 10.0f);
    }
}

// A closed circuit is driven lap after lap: the waypoint count wraps round and the route never ends.
TEST_F(VehicleAITest, DrivesLapsOfAClosedRoute) {
    Course c;
    c.straight(120).arc(180, 60).straight(120).arc(180, 60);
    std::vector<WaypointRoute::Pose> poses = c.poses();
    poses.pop_back(); // the last pose is back on the first
    WaypointRoute& route = WaypointRoute::create(scene(), "Circuit", poses);
    route.closedLoop = true;
    VehicleController& car = spawn("S0");
    VehicleAI& ai = driver(car, route);
    int wraps = 0, last = 0;
    float worst = 0.0f;
    run(60.0, [&] {
        if (ai.currentWaypoint < last) ++wraps;
        last = ai.currentWaypoint;
        worst = std::max(worst, offRoute(route, car.transform().position()));
        return true;
    });
    EXPECT_GE(wraps, 2);
    EXPECT_FALSE(ai.finishedRoute());
    EXPECT_LT(worst, 3.0f);
}

// Without control the AI holds the car on its brakes; given control, it drives off. While it is
// on, the controller takes its inputs from it; switched off, the car is left with neutral pedals.
TEST_F(VehicleAITest, HoldsTheCarUntilItMayControlItAndHandsItBackNeutral) {
    Course c;
    c.straight(300);
    WaypointRoute& route = WaypointRoute::create(scene(), "Course", c.poses());
    VehicleController& car = spawn("F1");
    car.canControl = false;
    VehicleAI& ai = driver(car, route);
    EXPECT_TRUE(car.externalController);
    run(1.0);
    const Vec3 rest = car.transform().position();
    run(3.0);
    EXPECT_LT(glm::distance(car.transform().position(), rest), 0.1f);
    EXPECT_EQ(car.throttleInput, 0.0f);
    EXPECT_EQ(car.brakeInput, 1.0f);
    EXPECT_EQ(ai.currentWaypoint, 0);

    car.canControl = true;
    run(4.0);
    EXPECT_GT(car.transform().position().z, rest.z + 20.0f);
    EXPECT_GT(ai.currentWaypoint, 3);

    ai.setEnabled(false);
    EXPECT_FALSE(car.externalController);
    EXPECT_EQ(car.throttleInput, 0.0f);
    EXPECT_EQ(car.steerInput, 0.0f);
    EXPECT_EQ(car.brakeInput, 0.0f);

    // No route: held as well.
    ai.setRoute(nullptr);
    ai.setEnabled(true);
    run(0.5);
    EXPECT_EQ(car.brakeInput, 1.0f);
    EXPECT_EQ(car.throttleInput, 0.0f);
}

// moveToCurrentWaypoint puts the car at rest on the pose it was heading for; a waypoint that is
// not upright (inside a loop) gives way to the next upright one.
TEST_F(VehicleAITest, MoveToCurrentWaypointPutsTheCarAtRestOnItsWaypoint) {
    Course c;
    c.straight(200).arc(60, 80).straight(100);
    std::vector<WaypointRoute::Pose> poses = c.poses();
    const int flipped = 50;
    poses[flipped].rotation = poses[flipped].rotation * eng::quatFromEuler({0, 0, 180});
    WaypointRoute& route = WaypointRoute::create(scene(), "Course", poses);
    VehicleController& car = spawn("S5");
    VehicleAI& ai = driver(car, route);
    run(6.0);
    ASSERT_GT(ai.currentWaypoint, 5);
    ASSERT_GT(car.speed, 30.0f);

    const int target = ai.currentWaypoint;
    ai.moveToCurrentWaypoint();
    EXPECT_LT(glm::distance(car.transform().position(), route.position(target)), 1e-3f);
    EXPECT_GT(glm::dot(car.transform().forward(), route.rotation(target) * eng::kForward), 0.9999f);
    EXPECT_LT(glm::length(car.rigid()->velocity()), 1e-3f);
    EXPECT_LT(glm::length(car.rigid()->angularVelocity()), 1e-3f);
    run(3.0);
    EXPECT_TRUE(car.allWheelsGrounded());
    EXPECT_GT(ai.currentWaypoint, target); // and it drives on from there

    ai.currentWaypoint = flipped;
    ai.moveToCurrentWaypoint();
    EXPECT_EQ(ai.currentWaypoint, flipped + 1);
    EXPECT_LT(glm::distance(car.transform().position(), route.position(flipped + 1)), 1e-3f);
    EXPECT_GT(car.transform().up().y, 0.99f);
}

// The autopilot takes a player's car over where it stands on the route and gives it back: the
// player's inputs drive it again, and a route it made for itself goes with it.
TEST_F(VehicleAITest, TheAutopilotTakesOverMidRouteAndGivesThePlayerTheCarBack) {
    Course c;
    c.straight(600);
    WaypointRoute& route = WaypointRoute::create(scene(), "LevelRoute", c.poses());
    VehicleController& car = spawn("F2", {0, 0, 200});
    car.gameObject().setTag("Player");
    eng::VehicleRegistry::registerPlayerVehicle(&car);
    ASSERT_FALSE(car.externalController);

    VehicleAI& ai = eng::Autopilot::engage(car, route);
    EXPECT_TRUE(eng::Autopilot::engaged(car));
    EXPECT_EQ(eng::Autopilot::driverOf(car), &ai);
    EXPECT_TRUE(car.externalController);
    // 200 m on, at 5 m a waypoint: it heads for the waypoint just ahead, not the first.
    EXPECT_GE(ai.currentWaypoint, 40);
    EXPECT_LE(ai.currentWaypoint, 41);
    eng::VehicleInputOverride::set(0.0f, 1.0f); // the player holds the brake meanwhile: ignored
    run(4.0);
    EXPECT_GT(car.speed, 60.0f);

    EXPECT_TRUE(eng::Autopilot::release(car));
    EXPECT_FALSE(eng::Autopilot::engaged(car));
    EXPECT_FALSE(car.externalController);
    EXPECT_FALSE(eng::Autopilot::release(car));
    const float handedBackAt = car.forwardSpeed();
    float slowest = handedBackAt;
    run(4.0, [&] { // the player's brake is the car's again (held on, it then reverses)
        slowest = std::min(slowest, car.forwardSpeed());
        return true;
    });
    EXPECT_GT(handedBackAt, 60.0f);
    EXPECT_LT(slowest, 0.0f);
    EXPECT_EQ(car.gameObject().getComponent<VehicleAI>(), nullptr);

    // From poses: the autopilot's own route, gone on release.
    eng::VehicleInputOverride::clear();
    eng::Autopilot::engage(car, std::vector<WaypointRoute::Pose>(c.poses().begin() + 50, c.poses().end()));
    EXPECT_NE(scene().find(eng::Autopilot::kRouteName), nullptr);
    run(2.0);
    EXPECT_GT(car.speed, 20.0f);
    eng::Autopilot::release(car);
    run(0.1);
    EXPECT_EQ(scene().find(eng::Autopilot::kRouteName), nullptr);
}

// A car put on the course some way off the route, facing the wrong way, finds its way back.
TEST_F(VehicleAITest, ACarFacingAwayTurnsRoundAndJoinsTheRoute) {
    Course c;
    c.straight(400);
    WaypointRoute& route = WaypointRoute::create(scene(), "Course", c.poses());
    VehicleController& car = spawn("S1", {12, 0, 30}, 180.0f);
    VehicleAI& ai = driver(car, route);
    ai.seekNearestWaypoint();
    run(25.0, [&] { return car.transform().position().z < 250.0f; });
    EXPECT_GT(car.transform().position().z, 250.0f);
    EXPECT_LT(offRoute(route, car.transform().position()), 2.5f);
    EXPECT_GT(glm::dot(car.transform().forward(), eng::kForward), 0.95f);
}

// The nearest waypoint follows whatever moves the route: the route itself, its parent, one
// waypoint, and waypoints added or taken away.
TEST_F(VehicleAITest, NearestWaypointFollowsChangesToTheRoute) {
    WaypointRoute& route = WaypointRoute::create(scene(), "Line", Course(10.0f).straight(100.0f).poses());
    eng::Transform& t = route.transform();
    // The route's positions are its waypoints' own world positions, to the bit, after every change.
    const auto samePoses = [&](const char* after) {
        for (int i = 0; i < route.count(); ++i) {
            const eng::Vec3 kept = route.position(i), own = t.child(i)->position();
            EXPECT_EQ(std::memcmp(&kept, &own, sizeof kept), 0) << after << ": waypoint " << i;
        }
    };
    ASSERT_EQ(route.count(), 11);
    EXPECT_EQ(route.nearest({0, 1, 31}), 3);
    samePoses("made");

    t.setPosition({0, 0, 20}); // every waypoint 20 m further on
    samePoses("route moved");
    EXPECT_EQ(route.nearest({0, 1, 31}), 1);
    eng::GameObject& holder = scene().createObject("Holder");
    t.setParent(&holder.transform(), false);
    holder.transform().setPosition({0, 0, -20});
    samePoses("parent moved");
    EXPECT_EQ(route.nearest({0, 1, 31}), 3);

    t.child(7)->setPosition({0, 1, 31.5f}); // one waypoint moved next to the point
    samePoses("waypoint moved");
    EXPECT_EQ(route.nearest({0, 1, 31}), 7);
    eng::GameObject& extra = scene().createObject("Extra");
    extra.transform().setParent(&t, false);
    extra.transform().setLocalPosition({0, 1, 31});
    samePoses("waypoint added");
    EXPECT_EQ(route.nearest({0, 1, 31}), 11);
    extra.transform().setParent(nullptr);
    samePoses("waypoint taken away");
    EXPECT_EQ(route.nearest({0, 1, 31}), 7);
    for (int i = 0; i < route.count(); ++i) { // the same as from each waypoint's own pose
        const eng::Vec3 p = route.position(i);
        EXPECT_EQ(route.nearest(p), i) << i;
    }

    // Halfway between two waypoints, asked after a point by the later one: still the first.
    WaypointRoute& ties = WaypointRoute::create(scene(), "Ties", Course(10.0f).straight(100.0f).poses());
    const eng::Vec3 at4 = ties.position(4), at5 = ties.position(5);
    EXPECT_EQ(ties.nearest(glm::mix(at4, at5, 0.9f)), 5);
    EXPECT_EQ(ties.nearest((at4 + at5) * 0.5f), 4);

    // On a winding course of many waypoints, doubling back on itself and coming back over itself
    // 12 m higher: the first of the nearest, as a plain scan finds it, at either level.
    std::vector<WaypointRoute::Pose> poses = Course(1.0f).straight(60).arc(120, 40).arc(-200, 25).straight(80).poses();
    for (std::size_t i = poses.size(); i-- > 0;) poses.push_back({poses[i].position + eng::Vec3(0, 12, 0), poses[i].rotation});
    WaypointRoute& winding = WaypointRoute::create(scene(), "Winding", poses);
    ASSERT_GT(winding.count(), 600);
    for (int x = -150; x <= 150; x += 7)
        for (int z = -40; z <= 260; z += 9)
            for (const float y : {1.0f, 13.0f, 7.0f}) {
            const eng::Vec3 p(static_cast<float>(x), y, static_cast<float>(z));
            int want = -1;
            float wantD = std::numeric_limits<float>::max();
            for (int i = 0; i < winding.count(); ++i) {
                const eng::Vec3 d = winding.position(i) - p;
                if (glm::dot(d, d) < wantD) {
                    wantD = glm::dot(d, d);
                    want = i;
                }
            }
            ASSERT_EQ(winding.nearest(p), want) << x << ", " << y << ", " << z;
            }
}

} // namespace
