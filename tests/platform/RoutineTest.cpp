/*
 * Starts coroutines on a component, steps the engine frame by frame and checks when they resume
 * and what ends them. `Waiter` writes a named mark with a value around its waits; the tests
 * advance time with `frames`, at 1/60 s a frame unless told otherwise, and then read the marks
 * through `count` and `at`. The last two tests leave the marks aside and count the physics steps
 * that a recorder component writes to the journal.
 */
#include <gtest/gtest.h>

#include "support/EngineFixture.h"

using namespace enginetest;
using eng::GameObject;
using eng::Routine;

namespace {

// Routines written the way game code writes them: member coroutines of a component.
struct Waiter : eng::Component {
    ENG_TYPE(Waiter)
public:
    std::vector<std::pair<std::string, double>> marks;
    Routine gameWait(double s) {
        co_await eng::seconds(s);
        marks.emplace_back("game", eng::Time::time());
    }
    Routine realWait(double s) {
        co_await eng::realSeconds(s);
        marks.emplace_back("real", eng::Time::realtimeSinceStartup());
    }
    // Both marks hold frame numbers, so their difference is the length of the wait in frames. The
    // first is written inside startRoutine, which runs the body up to its first wait.
    Routine zeroWait() {
        marks.emplace_back("before", static_cast<double>(eng::Time::frameCount()));
        co_await eng::seconds(0);
        marks.emplace_back("after", static_cast<double>(eng::Time::frameCount()));
    }
    // Has no end of its own: it runs until it is stopped or its object goes inactive. One mark
    // stands for one resume.
    Routine ticker() {
        while (true) {
            co_await eng::nextFrame();
            marks.emplace_back("tick", 0);
        }
    }
    Routine child() {
        marks.emplace_back("child-start", 0);
        co_await eng::seconds(0.5);
        marks.emplace_back("child-end", eng::Time::time());
    }
    Routine parent() {
        co_await child();
        marks.emplace_back("parent-end", eng::Time::time());
    }
    // The flag is read after the wait, so a value of 1 shows that the resume came from inside a
    // physics step.
    Routine physicsWait() {
        co_await eng::nextPhysicsStep();
        marks.emplace_back("physics", eng::Time::inFixedStep() ? 1 : 0);
    }
    Routine deactivateSelf() {
        co_await eng::nextFrame();
        gameObject().setActive(false); // the rest of this pass still runs, then it never resumes
        marks.emplace_back("after-deactivate", 0);
        co_await eng::nextFrame();
        marks.emplace_back("resumed", 0);
    }
    void Bump() { marks.emplace_back("bump", eng::Time::time()); }
    int count(const std::string& what) const {
        int n = 0;
        for (auto& m : marks) n += m.first == what;
        return n;
    }
    // Gives the first mark of that name and hides later ones; -1 means there is none.
    double at(const std::string& what) const {
        for (auto& m : marks)
            if (m.first == what) return m.second;
        return -1;
    }
};
// invoke and its relatives look the method up by this string, so it must match the name the calls
// use.
void Waiter::reflect(eng::Fields<Waiter>& f) { f.op("Bump", &Waiter::Bump); }
ENG_REGISTER_COMPONENT(Waiter)

} // namespace

class RoutineTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        obj = &scene().createObject("W");
        w = obj->addComponent<Waiter>();
    }
    GameObject* obj = nullptr;
    Waiter* w = nullptr;
};

// While paused, 60 frames add a second of real time and no game time. Unpaused, 29 frames make
// 0.483 s, just short of the wait, and 31 make 0.517 s, just past it.
TEST_F(RoutineTest, GameTimeWaitsHoldWhilePausedRealTimeWaitsRunOn) {
    w->startRoutine(w->gameWait(0.5));
    w->startRoutine(w->realWait(0.5));
    eng::Time::setTimeScale(0);
    frames(60);
    EXPECT_EQ(w->count("game"), 0);
    EXPECT_EQ(w->count("real"), 1);
    eng::Time::setTimeScale(1);
    frames(29);
    EXPECT_EQ(w->count("game"), 0);
    frames(2);
    EXPECT_EQ(w->count("game"), 1);
    EXPECT_GE(w->at("game"), 0.5);
}

TEST_F(RoutineTest, ZeroWaitResumesNextFrame) {
    frames(1);
    w->startRoutine(w->zeroWait());
    frames(1);
    EXPECT_EQ(w->at("after"), w->at("before") + 1);
}

TEST_F(RoutineTest, StopByIdAllAndDeactivationEndRoutinesForGood) {
    eng::RoutineId id = w->startRoutine(w->ticker());
    frames(3);
    EXPECT_EQ(w->count("tick"), 3);
    w->stopRoutine(id);
    frames(3);
    EXPECT_EQ(w->count("tick"), 3);

    w->startRoutine(w->ticker());
    w->startRoutine(w->ticker());
    frames(1);
    // Two tickers run side by side, so one frame adds two marks to the 3 there were.
    EXPECT_EQ(w->count("tick"), 5);
    w->stopAllRoutines();
    frames(2);
    EXPECT_EQ(w->count("tick"), 5);

    w->startRoutine(w->ticker());
    frames(1);
    // No frame runs between these two calls, so a routine that was merely skipped while its object
    // is inactive would tick again afterwards.
    obj->setActive(false);
    obj->setActive(true); // reactivation does not bring it back
    frames(3);
    EXPECT_EQ(w->count("tick"), 6);
    // Ended routines must also leave the scheduler, not just stay silent in it.
    EXPECT_EQ(engine->scheduler().routineCount(), 0u);
}

TEST_F(RoutineTest, DisablingTheComponentAloneKeepsRoutinesRunning) {
    w->startRoutine(w->ticker());
    w->setEnabled(false);
    frames(2);
    EXPECT_EQ(w->count("tick"), 2);
}

TEST_F(RoutineTest, RoutineThatDeactivatesItsOwnObjectStopsSafely) {
    w->startRoutine(w->deactivateSelf());
    frames(3);
    EXPECT_EQ(w->count("after-deactivate"), 1);
    EXPECT_EQ(w->count("resumed"), 0);
    EXPECT_FALSE(obj->activeInHierarchy());
    // A routine left suspended rather than ended would write its mark once the object is active
    // again.
    obj->setActive(true);
    frames(2);
    EXPECT_EQ(w->count("resumed"), 0);
}

TEST_F(RoutineTest, NestedRoutineRunsAtOnceAndParentWaitsForIt) {
    w->startRoutine(w->parent());
    EXPECT_EQ(w->count("child-start"), 1);
    frames(20);
    EXPECT_EQ(w->count("parent-end"), 0);
    frames(20);
    EXPECT_EQ(w->count("parent-end"), 1);
    // Equal times mean the parent goes on in the very frame its child ends, not one frame later.
    EXPECT_DOUBLE_EQ(w->at("parent-end"), w->at("child-end"));
}

TEST_F(RoutineTest, PhysicsStepWaitResumesInsideAStepAndNotWhilePaused) {
    eng::Time::setTimeScale(0);
    w->startRoutine(w->physicsWait());
    frames(5);
    EXPECT_EQ(w->count("physics"), 0);
    eng::Time::setTimeScale(1);
    frames(2, 0.02);
    EXPECT_EQ(w->count("physics"), 1);
    EXPECT_EQ(w->at("physics"), 1);
}

TEST_F(RoutineTest, DelayedAndRepeatingCallsByNameWithCancel) {
    w->invoke("Bump", 0.1);
    frames(5); // 0.083 s
    EXPECT_EQ(w->count("bump"), 0);
    frames(2);
    EXPECT_EQ(w->count("bump"), 1);
    w->invokeRepeating("Bump", 0.0, 0.25);
    // 55 frames are 0.917 s, so the call due at +1.0 is still to come.
    frames(55); // calls at +0, +0.25, +0.5, +0.75
    EXPECT_EQ(w->count("bump"), 1 + 4);
    EXPECT_TRUE(w->isInvoking("Bump"));
    w->cancelInvoke("Bump");
    frames(60);
    EXPECT_EQ(w->count("bump"), 5);
    EXPECT_FALSE(w->isInvoking("Bump"));
}

TEST_F(RoutineTest, PhysicsStepsFollowTheAccumulatorAndTheCap) {
    struct Count : eng::Component {};
    GameObject& g = scene().createObject("R");
    Recorder& r = recorder(g, "r");
    (void)r;
    // Drops what creating the recorder wrote, so that the counts start from the frames below.
    journal().clear();
    frames(1, 0.05); // 2 steps of 0.02, 0.01 left over
    frames(1, 0.01); // 0.02 -> one more
    int fixed = 0;
    for (auto& e : journal()) fixed += e == "r:fixed";
    EXPECT_EQ(fixed, 3);
    journal().clear();
    // 0.333 / 0.02 is 16.65, hence 16 whole steps; uncapped, 5 s would need 250.
    frames(1, 5.0); // a long stall counts as 0.333 s at most
    fixed = 0;
    for (auto& e : journal()) fixed += e == "r:fixed";
    EXPECT_EQ(fixed, 16);
    EXPECT_NEAR(eng::Time::unscaledDeltaTime(), 0.333, 1e-6);
}

// The float step is a hair longer than a true sixtieth of a second, so plainly adding up sixtieths
// would fall just short of it and leave a frame without a step. Checking frame by frame catches an
// empty frame that a double one would make up for in a total.
TEST_F(RoutineTest, FramesOfExactlyOneStepRunOneStepEach) {
    GameObject& g = scene().createObject("R");
    recorder(g, "r");
    eng::Time::setFixedDeltaTime(1.0f / 60.0f);
    frames(1);
    for (int i = 0; i < 120; ++i) {
        journal().clear();
        frames(1);
        int fixed = 0;
        for (auto& e : journal()) fixed += e == "r:fixed";
        ASSERT_EQ(fixed, 1) << "frame " << i;
    }
}
