#pragma once
// The common ground of tests of the challenge world: a new engine with an empty in-memory store,
// the scene "ChallengeWorld" loaded through the engine (its first frame run), and time run in
// frames of the suite's fixed length.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>

#include "challenge/Manager.h"
#include "game/support/RaceSceneFixture.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/store/KeyValueStore.h"
#include "platform/vehicle/VehicleController.h"
#include "platform/vehicle/WaypointRoute.h"

namespace challengetest {

class ChallengeWorldFixture : public ::testing::Test {
protected:
    explicit ChallengeWorldFixture(double frame = 1.0 / 60.0) : frame_(frame) {}

    void SetUp() override { fresh(); }
    void TearDown() override {
        engine.reset();
        racetest::resetRunWideState();
    }
    void fresh() {
        engine.reset();
        racetest::resetRunWideState();
        eng::Engine::Config c;
        c.seed = 1;
        engine = std::make_unique<eng::Engine>(c);
    }
    eng::KeyValueStore& store() { return engine->store(); }

    // Loads the world and runs its first two frames (the camera comes on in the second); the car
    // then drives at the world's top speed, as after the window's first focus change.
    Manager& load() {
        if (!engine->loadSceneNow("ChallengeWorld"))
            throw std::runtime_error("ChallengeWorld did not load: " + engine->lastLoadError());
        engine->frame(frame_);
        engine->frame(frame_);
        Manager* m = Manager::instance.get();
        if (!m || !m->playerCar()) throw std::runtime_error("the world has no Manager or no player car");
        m->NOSEND();
        return *m;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine->frame(frame_);
    }
    void runFor(double seconds) { frames(static_cast<int>(std::lround(seconds / frame_))); }

    // Starts challenge `mode` (1 parkour, 2 street-X, 3 time trial) as its buttons do: the start
    // button, then the pop-up's OK (the countdown of a timed course starts).
    void startChallenge(Manager& m, int mode) {
        if (mode == Manager::kParkour) m.selectParkourObjectiveButton();
        else if (mode == Manager::kStreetX) m.selectStreetXObjectiveButton();
        else m.selectTimeTrailObjectiveButton();
        m.PopPupObjective();
        if (m.objectivePOPUP) m.objectivePOPUP->setActive(false);
        if (m.Controls) m.Controls->setActive(true);
    }
    // The driving line of a course (its WaypointRoute child).
    static eng::WaypointRoute* drivingLine(eng::GameObject& course) {
        return course.getComponentInChildren<eng::WaypointRoute>(true);
    }
    eng::VehicleController& car(Manager& m) {
        auto* c = m.playerCar()->getComponent<eng::VehicleController>();
        if (!c) throw std::runtime_error("the player car has no VehicleController");
        return *c;
    }

    std::unique_ptr<eng::Engine> engine;

private:
    double frame_;
};

} // namespace challengetest
