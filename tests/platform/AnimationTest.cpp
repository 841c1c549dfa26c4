/*
 * Plays animation clips frame by frame on game objects and checks what reaches transforms,
 * component fields and event handlers. The first group drives the Animation component directly:
 * events, loops, cross-fades, curve paths and clips loaded from JSON. The second builds an
 * AnimatorController with four states and lets an Animator move between them on parameters,
 * triggers and exit times. Its clips hold x at 0, 10, 20 or 30, so the x position tells which
 * state, or which mix of two, was written last. An EventProbe on the animated object receives clip
 * events by name.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "platform/anim/Animation.h"
#include "platform/anim/Animator.h"
#include "platform/core/Log.h"
#include "platform/render/Light.h"
#include "support/EngineFixture.h"

using namespace enginetest;
using eng::Vec3;

namespace animtest {

// Receives animation events and keeps their arguments in order.
class EventProbe : public eng::Component {
    ENG_TYPE(EventProbe)
public:
    std::vector<int> marks;
    int pings = 0;
    void mark(int n) { marks.push_back(n); }
    void ping() { ++pings; }
};
// Clip events find their handler through the names given here, so they must match the strings
// passed to addEvent(): "mark" takes the event's argument, "ping" takes none.
void EventProbe::reflect(eng::Fields<EventProbe>& f) { f.op("mark", &EventProbe::mark).op("ping", &EventProbe::ping); }
ENG_REGISTER_COMPONENT(EventProbe)

eng::Keyframe key(float t, std::vector<float> v) {
    // The count follows the number of values, so {x} makes a scalar key and {x, y, z} a vector
    // key. The caller must not pass more values than value.v holds.
    eng::Keyframe k;
    k.t = t;
    for (std::size_t i = 0; i < v.size(); ++i) k.value.v[i] = v[i];
    k.value.count = static_cast<int>(v.size());
    return k;
}

// Like key() with one value, but marked as a bool for curves that switch something on or off, such
// as "active", instead of blending between keys.
eng::Keyframe flag(float t, bool on) {
    eng::Keyframe k;
    k.t = t;
    k.value.v[0] = on ? 1.0f : 0.0f;
    k.value.count = 1;
    k.value.isBool = true;
    return k;
}

// A clip holding the root's x position at one value.
std::unique_ptr<eng::AnimationClip> holdX(const std::string& name, float x, float length, eng::WrapMode wrap) {
    auto c = std::make_unique<eng::AnimationClip>();
    c->setName(name);
    c->wrapMode = wrap;
    // The value is the same at both keys; the second one is there to make the clip `length`
    // seconds long.
    c->addCurve("", "position.x", {key(0, {x}), key(length, {x})});
    return c;
}

} // namespace animtest

using namespace animtest;

class AnimationTest : public EngineTest {
protected:
    // An object with an Animation and an event probe, playing `clip`.
    eng::Animation& player(eng::AnimationClip& clip) {
        // The clip is only added here, so a test has to call play() itself. Each call makes a new
        // object and points `probe` at that object's receiver.
        eng::GameObject& g = scene().createObject("Animated");
        probe = g.addComponent<EventProbe>();
        auto* a = g.addComponent<eng::Animation>();
        a->addClip(clip);
        return *a;
    }
    EventProbe* probe = nullptr;
};

TEST_F(AnimationTest, EventsFireOnceEachInOrderEvenWhenAFrameJumpsOverSeveral) {
    eng::AnimationClip clip;
    clip.setName("intro");
    clip.setLength(1.0f);
    clip.addEvent(0.1f, "mark", 1);
    clip.addEvent(0.2f, "mark", 2);
    clip.addEvent(0.3f, "mark", 3);
    clip.addEvent(1.0f, "mark", 4); // on the last frame of a clip played once
    eng::Animation& a = player(clip);
    ASSERT_TRUE(a.play("intro"));

    frames(1, 0.05);
    EXPECT_TRUE(probe->marks.empty());
    frames(1, 0.3); // jumps from 0.05 to 0.35 over three events
    EXPECT_EQ(probe->marks, (std::vector<int>{1, 2, 3}));
    // Ten frames of 0.1 s carry the time from 0.35 past 1.0. The event at exactly 1.0 still has to
    // fire before the clip stops.
    frames(10, 0.1); // runs past the end
    EXPECT_EQ(probe->marks, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_FALSE(a.isPlaying("intro"));
}

TEST_F(AnimationTest, LoopingClipsFireAgainEachLoopAndOnlyOncePerBoundary) {
    eng::AnimationClip clip;
    clip.setName("spin");
    clip.wrapMode = eng::WrapMode::Loop;
    clip.setLength(1.0f);
    clip.addEvent(0.0f, "ping");
    clip.addEvent(0.5f, "mark", 5);
    eng::Animation& a = player(clip);
    a.play("spin");

    frames(8, 0.25); // play time 0 .. 2.0: loop starts at 0, 1 and 2
    EXPECT_EQ(probe->pings, 3);
    // The marks fall at 0.5 and 1.5 of the 2.0 s played so far.
    EXPECT_EQ(probe->marks.size(), 2u);
    frames(1, 0.25); // the start of the third loop has already fired
    EXPECT_EQ(probe->pings, 3);

    // A short looping clip passes its event several times in one long frame.
    eng::AnimationClip quick;
    quick.setName("quick");
    quick.wrapMode = eng::WrapMode::Loop;
    quick.setLength(0.1f);
    quick.addEvent(0.05f, "mark", 9);
    a.addClip(quick);
    probe->marks.clear();
    a.play("quick");
    // One frame of 0.32 s passes the event at 0.05, 0.15 and 0.25; the next would be at 0.35.
    frames(1, 0.32);
    EXPECT_EQ(probe->marks, (std::vector<int>{9, 9, 9}));
}

TEST_F(AnimationTest, CrossFadeMovesWeightsOverTheFadeAndStopsTheOldClip) {
    auto idle = holdX("idle", 0.0f, 2.0f, eng::WrapMode::Loop);
    auto run = holdX("run", 10.0f, 2.0f, eng::WrapMode::Loop);
    eng::Animation& a = player(*idle);
    a.addClip(*run);
    a.play("idle");
    frames(1, 0.25);
    ASSERT_TRUE(a.crossFade("run", 1.0f));

    // Two frames cover 0.5 s of the 1 s fade, so both weights are 0.5 and x is 0.5 * 0 + 0.5 * 10
    // = 5.
    frames(2, 0.25);
    EXPECT_NEAR(a.state("run")->weight(), 0.5f, 1e-5);
    EXPECT_NEAR(a.state("idle")->weight(), 0.5f, 1e-5);
    EXPECT_NEAR(a.transform().localPosition().x, 5.0f, 1e-4);

    // The other half second completes the fade: "idle" is stopped, and x is the 10 of "run" alone.
    frames(2, 0.25);
    EXPECT_FALSE(a.isPlaying("idle"));
    EXPECT_TRUE(a.isPlaying("run"));
    EXPECT_FLOAT_EQ(a.state("run")->weight(), 1.0f);
    EXPECT_NEAR(a.transform().localPosition().x, 10.0f, 1e-4);

    // Playing a state that already plays goes on from its time instead of restarting it.
    const float t = a.state("run")->time();
    a.play("run");
    EXPECT_FLOAT_EQ(a.state("run")->time(), t);
    EXPECT_FALSE(a.play("missing"));
}

// A curve is addressed by a path of child names below the animated object, empty for the object
// itself, and a property: a transform value, a component field such as Light.intensity, one
// channel of a field, or the active flag.
TEST_F(AnimationTest, SamplingWritesChildTransformsComponentFieldsAndActiveFlags) {
    eng::GameObject& root = scene().createObject("Rig");
    eng::GameObject& arm = scene().createObject("Arm", &root.transform());
    eng::GameObject& hand = scene().createObject("Hand", &arm.transform());
    auto* light = arm.addComponent<eng::Light>();
    auto* a = root.addComponent<eng::Animation>();
    // Pitch and roll start away from zero so that a yaw curve overwriting them would be noticed.
    // The later check takes the absolute dot product because a quaternion and its negative are the
    // same rotation.
    root.transform().setLocalEulerAngles({20, 0, 10});

    eng::AnimationClip clip;
    clip.setName("wave");
    clip.addCurve("Arm/Hand", "position", {key(0, {0, 0, 0}), key(1, {2, 4, 6})});
    clip.addCurve("Arm", "Light.intensity", {key(0, {0}), key(1, {1})});
    clip.addCurve("Arm", "Light.color.a", {key(0, {1}), key(1, {0})});
    clip.addCurve("", "euler.y", {key(0, {0}), key(1, {90})});
    clip.addCurve("Arm/Hand", "active", {flag(0, true), flag(0.5f, false)});
    // No such child exists. The path has to be named in the log while the other curves go on
    // working.
    clip.addCurve("Arm/Missing", "position.x", {key(0, {1})});
    a->addClip(clip);

    eng::LogCapture log;
    a->play("wave");
    frames(1, 0.25);
    EXPECT_TRUE(hand.activeSelf());
    frames(1, 0.25);
    // At 0.5 s each blended curve is half way between its keys: the position is (1, 2, 3), the
    // intensity 0.5, and alpha has come down from 1 to 0.5.
    EXPECT_NEAR(hand.transform().localPosition().y, 2.0f, 1e-4);
    EXPECT_NEAR(hand.transform().localPosition().z, 3.0f, 1e-4);
    EXPECT_NEAR(light->intensity, 0.5f, 1e-5);
    EXPECT_NEAR(light->color.a, 0.5f, 1e-5);
    EXPECT_FLOAT_EQ(light->color.r, 1.0f); // only alpha is animated
    // Only the yaw is animated; pitch and roll stay as they were.
    EXPECT_GT(std::abs(glm::dot(root.transform().localRotation(), eng::quatFromEuler({20, 45, 10}))), 0.99999f);
    EXPECT_FALSE(hand.activeSelf()); // a stepped flag switches at its key
    EXPECT_TRUE(log.contains("Arm/Missing"));

    // A clip played once ends on its last frame and stops.
    frames(4, 0.25);
    EXPECT_FALSE(a->isPlaying());
    // The hand has been inactive since 0.5 s, yet its transform is still animated up to the last
    // key.
    EXPECT_NEAR(hand.transform().localPosition().x, 2.0f, 1e-4);
    EXPECT_NEAR(light->intensity, 1.0f, 1e-5);
}

TEST_F(AnimationTest, ClipRecordsLoadFromDataAndBadOnesNameTheFileAndCurve) {
    namespace fs = std::filesystem;
    // The process id keeps test runs going on at the same time out of each other's files.
    const fs::path dir = fs::temp_directory_path() / ("skyramp-anim-" + std::to_string(::getpid()));
    fs::create_directories(dir / "resources" / "Anim");
    std::ofstream(dir / "resources" / "Anim" / "Bob.json") << R"({"type": "AnimationClip", "fields": {
        "wrapMode": "pingpong",
        "curves": [{"path": "", "property": "position.y", "keys": [{"t": 0, "value": 0}, {"t": 2, "value": 4}]}],
        "events": [{"time": 1, "function": "mark", "argument": 3}]}})";
    // A position needs three values and this key has two, so the whole clip is refused.
    std::ofstream(dir / "resources" / "Anim" / "Broken.json") << R"({"type": "AnimationClip", "fields": {
        "curves": [{"path": "", "property": "position", "keys": [{"t": 0, "value": [1, 2]}]}]}})";
    std::ofstream(dir / "resources" / "Anim" / "BadMachine.json") << R"({"type": "AnimatorController", "fields": {
        "states": [{"name": "Idle"}],
        "transitions": [{"from": "Idle", "to": "Fly", "hasExitTime": true}]}})";
    eng::Engine::Config c;
    c.assetDir = dir;
    // make_unique alone would build the new engine before the assignment destroyed the old one,
    // leaving two alive for a moment.
    engine.reset(); // one engine at a time
    engine = std::make_unique<eng::Engine>(c);

    auto* bob = engine->resources().load<eng::AnimationClip>("Anim/Bob");
    ASSERT_NE(bob, nullptr);
    EXPECT_EQ(bob->wrapMode, eng::WrapMode::PingPong);
    EXPECT_FLOAT_EQ(bob->length, 2.0f); // from the last key
    // At 3.0 s the clip is 1 s past its 2 s end and running backwards: 2 - 1 = 1.
    EXPECT_FLOAT_EQ(bob->localTime(3.0, bob->wrapMode), 1.0f); // on the way back

    eng::Animation& a = player(*bob);
    // The record holds no name of its own; the clip is played under the name of its file.
    a.play("Bob");
    frames(4, 0.25);
    // Four frames make 1 s, half of the way from 0 to 4, and reach the event at time 1 exactly.
    EXPECT_NEAR(a.transform().localPosition().y, 2.0f, 1e-4);
    EXPECT_EQ(probe->marks, (std::vector<int>{3}));

    eng::LogCapture log;
    EXPECT_EQ(engine->resources().load("Anim/Broken"), nullptr);
    EXPECT_TRUE(log.contains("Broken.json"));
    EXPECT_TRUE(log.contains("curve 0"));
    EXPECT_EQ(engine->resources().load("Anim/BadMachine"), nullptr);
    EXPECT_TRUE(log.contains("\"Fly\" is not a state"));
    // The engine was pointed at this directory, so it is taken down before the files are removed.
    engine.reset();
    fs::remove_all(dir);
}

// Idle (loops) <-> Run on "running"; any state -> Jump on the trigger "jump"; Jump back to Idle at
// its end; Idle -> Wave on "wave" at the middle of an Idle loop.
class AnimatorTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        idle = holdX("idle", 0.0f, 1.0f, eng::WrapMode::Loop);
        run = holdX("run", 10.0f, 1.0f, eng::WrapMode::Loop);
        jump = holdX("jump", 20.0f, 1.0f, eng::WrapMode::Once);
        jump->addEvent(0.5f, "mark", 7);
        wave = holdX("wave", 30.0f, 1.0f, eng::WrapMode::Loop);
        machine.setName("machine");
        // Nothing here names a default state; the tests expect Idle, the first in the list, to be
        // the one entered at the start and after rebind().
        machine.states = {state("Idle", *idle), state("Run", *run), state("Jump", *jump), state("Wave", *wave)};
        machine.parameters = {param("running", eng::AnimatorParameterType::Bool), param("wave", eng::AnimatorParameterType::Bool),
                              param("jump", eng::AnimatorParameterType::Trigger)};
        // The last three arguments are hasExitTime, exitTime and duration. Only Run to Idle has a
        // duration and so blends; the others cut. Every clip lasts 1 s, so seconds and fractions
        // of a clip are the same numbers in these tests.
        machine.transitions = {
            transition("Idle", "Run", {{"running", eng::ConditionMode::If}}, false, 0, 0),
            transition("Run", "Idle", {{"running", eng::ConditionMode::IfNot}}, false, 0, 1.0f),
            transition("Any", "Jump", {{"jump", eng::ConditionMode::If}}, false, 0, 0),
            transition("Jump", "Idle", {}, true, 1.0f, 0),
            transition("Idle", "Wave", {{"wave", eng::ConditionMode::If}}, true, 0.5f, 0),
        };
        machine.prepare();
        eng::GameObject& g = scene().createObject("Dancer");
        // No clip holds x at 3, so a restored starting pose cannot be mistaken for the output of a
        // state.
        g.transform().setLocalPosition({3, 0, 0});
        probe = g.addComponent<EventProbe>();
        animator = g.addComponent<eng::Animator>();
        animator->setRuntimeAnimatorController(&machine);
    }
    static eng::AnimatorStateDef state(std::string name, eng::AnimationClip& clip) {
        eng::AnimatorStateDef s;
        s.name = std::move(name);
        s.clip = &clip;
        return s;
    }
    static eng::AnimatorParameterDef param(std::string name, eng::AnimatorParameterType type) {
        eng::AnimatorParameterDef p;
        p.name = std::move(name);
        p.type = type;
        return p;
    }
    static eng::AnimatorTransitionDef transition(std::string from, std::string to,
                                                 std::vector<std::pair<std::string, eng::ConditionMode>> conds, bool exit,
                                                 float exitTime, float duration) {
        eng::AnimatorTransitionDef t;
        t.from = std::move(from);
        t.to = std::move(to);
        for (auto& [p, m] : conds) {
            eng::AnimatorCondition c;
            c.param = p;
            c.mode = m;
            t.conditions.push_back(c);
        }
        t.hasExitTime = exit;
        t.exitTime = exitTime;
        t.duration = duration;
        return t;
    }
    float x() const { return animator->transform().localPosition().x; }

    // The states keep the addresses of these clips. `machine` is declared after them and is
    // therefore destroyed first.
    std::unique_ptr<eng::AnimationClip> idle, run, jump, wave;
    eng::AnimatorController machine;
    eng::Animator* animator = nullptr;
    EventProbe* probe = nullptr;
};

TEST_F(AnimatorTest, BoolTransitionWithoutExitTimeTakesEffectOnTheNextFrameAndBlends) {
    frames(1, 0.25);
    EXPECT_EQ(animator->currentStateName(), "Idle");
    EXPECT_FLOAT_EQ(x(), 0.0f);
    animator->setBool("running", true);
    // With a duration of 0 the switch is complete within this frame: x goes from 0 straight to 10.
    frames(1, 0.25);
    EXPECT_EQ(animator->currentStateName(), "Run");
    EXPECT_FLOAT_EQ(x(), 10.0f);

    // Run -> Idle blends over one second.
    animator->setBool("running", false);
    // The first of these frames starts the transition and the next two carry it 0.5 s into its 1
    // s, so x is half way from 10 to 0. The two frames after the checks complete it.
    frames(3, 0.25);
    EXPECT_TRUE(animator->isInTransition());
    EXPECT_EQ(animator->nextStateName(), "Idle");
    EXPECT_NEAR(x(), 5.0f, 1e-4);
    frames(2, 0.25);
    EXPECT_FALSE(animator->isInTransition());
    EXPECT_EQ(animator->currentStateName(), "Idle");
    EXPECT_FLOAT_EQ(x(), 0.0f);
}

TEST_F(AnimatorTest, TriggerIsUsedUpByOneTransitionAndExitTimeEndsTheState) {
    frames(1, 0.25);
    animator->setTrigger("jump");
    // This frame uses the trigger and enters Jump at its start. Three more bring it to 0.75, past
    // the event at 0.5, and the fourth to 1.0, its exit time.
    frames(1, 0.25);
    ASSERT_EQ(animator->currentStateName(), "Jump");
    frames(3, 0.25); // 0.75 of the jump
    EXPECT_EQ(animator->currentStateName(), "Jump");
    EXPECT_EQ(probe->marks, (std::vector<int>{7}));
    frames(1, 0.25); // reaches its exit time
    EXPECT_EQ(animator->currentStateName(), "Idle");
    frames(8, 0.25); // the trigger is gone: no second jump
    EXPECT_EQ(animator->currentStateName(), "Idle");
    EXPECT_EQ(probe->marks.size(), 1u);
}

// Checking only whether the state is past 0.5 would leave Idle on the frame after the flag is set,
// since its time is already 0.75. The point has to be crossed while the condition holds.
TEST_F(AnimatorTest, ExitTimeOnALoopingStateWaitsForThatPointOfTheNextLoop) {
    frames(3, 0.25); // Idle at 0.75, past this loop's half
    animator->setBool("wave", true);
    frames(2, 0.25); // 1.25
    EXPECT_EQ(animator->currentStateName(), "Idle");
    frames(1, 0.25); // 1.5: the half of the second loop
    EXPECT_EQ(animator->currentStateName(), "Wave");
}

// A state holding still values writes them every frame: whatever else wrote the target in
// between (even only the sign of a zero), the next frame puts them back, and the values it does
// not animate stay as written.
TEST_F(AnimatorTest, AnIdleStatePutsItsValuesBackAfterAnyOtherWrite) {
    frames(2, 0.25);
    ASSERT_EQ(animator->currentStateName(), "Idle");
    // The three rows move the animated x, change only the sign of its zero, and move only y and z.
    // The middle one would slip past a writer that skips values comparing equal, because -0.0 ==
    // 0.0.
    for (const Vec3& moved : {Vec3(4.0f, 0.0f, 0.0f), Vec3(-0.0f, 0.0f, 0.0f), Vec3(0.0f, 2.0f, -1.0f)}) {
        animator->transform().setLocalPosition(moved);
        frames(1, 0.25);
        // Compares bits because an ordinary float comparison takes both zeros as equal; the
        // pattern 0 is +0.0.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(x()), 0u) << moved.x;
        EXPECT_EQ(animator->transform().localPosition().y, moved.y);
        EXPECT_EQ(animator->transform().localPosition().z, moved.z);
    }
}

TEST_F(AnimatorTest, RebindRestoresThePoseParametersAndDefaultState) {
    animator->setBool("running", true);
    frames(2, 0.25);
    ASSERT_EQ(animator->currentStateName(), "Run");
    ASSERT_FLOAT_EQ(x(), 10.0f);

    // The effect is immediate: pose, state and parameter are read back before another frame runs.
    animator->rebind();
    EXPECT_FLOAT_EQ(x(), 3.0f); // the pose found when the clips were first bound
    EXPECT_EQ(animator->currentStateName(), "Idle");
    EXPECT_FALSE(animator->getBool("running"));
    // Had "running" stayed true, this frame would have switched to Run again.
    frames(1, 0.25);
    EXPECT_EQ(animator->currentStateName(), "Idle");

    // A disabled animator leaves the pose alone; play() jumps straight to a state.
    animator->setEnabled(false);
    animator->transform().setLocalPosition({-1, 0, 0});
    frames(2, 0.25);
    EXPECT_FLOAT_EQ(x(), -1.0f);
    animator->setEnabled(true);
    // play() needs no transition: Wave is entered although the "wave" parameter is false.
    ASSERT_TRUE(animator->play("Wave"));
    frames(1, 0.25);
    EXPECT_EQ(animator->currentStateName(), "Wave");
    EXPECT_FLOAT_EQ(x(), 30.0f);

    eng::LogCapture log;
    // An unknown name and a call of the wrong type, since "running" is a bool, are both reported
    // in the log. An unknown state makes play() return false.
    animator->setBool("flying", true);
    animator->setFloat("running", 1.0f);
    EXPECT_TRUE(log.contains("\"flying\""));
    EXPECT_TRUE(log.contains("not a float"));
    EXPECT_FALSE(animator->play("Swim"));
}
