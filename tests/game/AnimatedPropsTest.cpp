// The scripted props that dress the levels: the appearance triggers and their holders, the
// ghosts, the conveyor, the movers and rotators, the texture scrollers, the random choosers, the
// see-through buildings and the one-liners, driven through the engine's frames and physics.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "audio/SoundManager.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Scene.h"
#include "platform/core/Time.h"
#include "platform/core/Transform.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Material.h"
#include "platform/render/MeshRenderer.h"
#include "platform/store/KeyValueStore.h"
#include "state/Prefs.h"
#include "support/EngineFixture.h"
#include "world/AutoTransparent.h"
#include "world/RandomActive.h"
#include "world/RigidbodyRotator.h"
#include "world/TrackMove.h"
#include "world/TrafficDensityHandler.h"
#include "world/activeGhosts.h"
#include "world/activeNextTrack.h"
#include "world/activeParaRedCar.h"
#include "world/activeParaYellowCar.h"
#include "world/activePlane.h"
#include "world/activePlaneAirbus.h"
#include "world/activeRedPlane.h"
#include "world/activeYellowPlane.h"
#include "world/airBusPlane.h"
#include "world/paraRedCar.h"
#include "world/paraYellowCar.h"
#include "world/playOffSet.h"
#include "world/redPlane.h"
#include "world/selfrotate.h"
#include "world/yellowPlane.h"

// Counts physics steps, so motions per step are checked against the steps actually taken.
class PropsStepCounter : public eng::Component {
    ENG_TYPE(PropsStepCounter)
public:
    int steps = 0;
    // Frames last 1/60 s and physics steps 0.02 s, so the two don't pair up: 20 frames hold 16 or
    // 17 steps. Tests read the count before and after a run and multiply the motion per step by
    // the difference.
    void fixedUpdate() override { ++steps; }
};
void PropsStepCounter::reflect(eng::Fields<PropsStepCounter>&) {}
ENG_REGISTER_COMPONENT(PropsStepCounter)

namespace {

constexpr double kDt = 1.0 / 60.0;

class AnimatedProps : public enginetest::EngineTest {
protected:
    // The two cars are bare colliders told apart by their tags; most tests pass them straight to
    // onTriggerEnter instead of driving them into a trigger. The counter has an object of its own,
    // so it keeps counting when a test switches its other objects off.
    void SetUp() override {
        EngineTest::SetUp();
        auto& car = scene().createObject("Car");
        car.setTag("Player");
        carCollider = car.addComponent<eng::BoxCollider>();
        auto& rival = scene().createObject("Rival");
        rival.setTag("opponent");
        rivalCollider = rival.addComponent<eng::BoxCollider>();
        counter = scene().createObject("Steps").addComponent<PropsStepCounter>();
    }
    // The object is inactive before it gets any component, so a test can fill in fields first and
    // decide itself when the activation happens.
    eng::GameObject& hidden(const std::string& name) {
        auto& g = scene().createObject(name);
        g.setActive(false);
        return g;
    }
    // Runs whole frames until the game time has passed, so it may end up to one frame late. The
    // 1e-9 absorbs rounding in the summed time: 0.15 s is 9 frames, and a sum a hair short of the
    // end would otherwise cost a tenth.
    void runFor(double seconds) {
        const double end = eng::Time::time() + seconds;
        while (eng::Time::time() < end - 1e-9) engine->frame(kDt);
    }
    eng::Collider* carCollider = nullptr;
    eng::Collider* rivalCollider = nullptr;
    PropsStepCounter* counter = nullptr;
};

// Each family of appearance trigger: the trigger and the object it shows.
struct Appearance {
    const char* name;
    // Builds the trigger around a hidden prop supplied by the caller and returns both, so that one
    // test body can check every family through the base class.
    std::function<std::pair<AppearanceTrigger*, eng::GameObject*>(AnimatedProps&, eng::Scene&, eng::GameObject& prop)> make;
};

// For families whose trigger has no reference to its prop: the prop is given to a Holder, and the
// Trigger has to reach it through that class's shared instance. The name is captured as a pointer,
// which is fine for the string literals passed here.
template <class Holder, class Trigger>
Appearance throughHolder(const char* name) {
    return {name, [name](AnimatedProps&, eng::Scene& s, eng::GameObject& prop) {
                auto* h = s.createObject(std::string(name) + "Holder").addComponent<Holder>();
                h->held = &prop;
                AppearanceTrigger* t = s.createObject(name).addComponent<Trigger>();
                return std::make_pair(t, &prop);
            }};
}

// Traced from the player's entry at 0 s with a disableTime of 2 s: second entry at 1.0 s, still
// shown at 1.9 s, gone at 2.05 s. Had the second entry restarted the clock, the prop would stay up
// until 3 s and the last checks would fail.
TEST_F(AnimatedProps, EachAppearanceTriggerShowsItsPropOnceForThePlayerAndHidesItAndItselfAfterItsTime) {
    const std::vector<Appearance> families = {
        {"activePlane", [](AnimatedProps&, eng::Scene& s, eng::GameObject& prop) {
             // This family needs no holder: the trigger refers to its prop directly.
             auto* t = s.createObject("activePlane").addComponent<activePlane>();
             t->airplane = &prop;
             return std::make_pair(static_cast<AppearanceTrigger*>(t), &prop);
         }},
        throughHolder<airBusPlane, activePlaneAirbus>("activePlaneAirbus"),
        throughHolder<redPlane, activeRedPlane>("activeRedPlane"),
        throughHolder<yellowPlane, activeYellowPlane>("activeYellowPlane"),
        throughHolder<paraRedCar, activeParaRedCar>("activeParaRedCar"),
        throughHolder<paraYellowCar, activeParaYellowCar>("activeParaYellowCar"),
    };
    for (const Appearance& fam : families) {
        SCOPED_TRACE(fam.name);
        eng::GameObject& prop = hidden(std::string(fam.name) + "Prop");
        auto [trigger, shown] = fam.make(*this, scene(), prop);
        trigger->disableTime = 2.0f;
        frames(1); // the holders take their instance on their first frame
        // The rival goes first because its entry must not use up the one showing; once has to be
        // still false when the player arrives.
        trigger->onTriggerEnter(*rivalCollider);
        EXPECT_FALSE(shown->activeSelf()) << "a rival's car shows nothing";
        EXPECT_FALSE(trigger->once);
        trigger->onTriggerEnter(*carCollider);
        EXPECT_TRUE(shown->activeSelf());
        EXPECT_TRUE(trigger->once);
        runFor(1.0);
        trigger->onTriggerEnter(*carCollider); // a second entry neither shows again nor extends the time
        runFor(0.9);
        EXPECT_TRUE(shown->activeSelf()) << "still up 1.9 s after the entry";
        EXPECT_TRUE(trigger->gameObject().activeSelf());
        runFor(0.15);
        EXPECT_FALSE(shown->activeSelf()) << "gone 2 s after the first entry";
        EXPECT_FALSE(trigger->gameObject().activeSelf()) << "the trigger goes with it";
    }
}

// Both holders start in the same frame, so the second finds the instance already taken and must
// leave it alone. The trigger is then checked by its effect: it shows the first holder's prop and
// not the second's.
TEST_F(AnimatedProps, TheFirstHolderStartedKeepsTheInstanceAndTriggersReachItsProp) {
    eng::GameObject& first = hidden("FirstPlane");
    eng::GameObject& second = hidden("SecondPlane");
    auto* a = scene().createObject("HolderA").addComponent<redPlane>();
    a->held = &first;
    auto* b = scene().createObject("HolderB").addComponent<redPlane>();
    b->held = &second;
    frames(1);
    EXPECT_EQ(redPlane::instance.get(), a);
    scene().createObject("Trigger").addComponent<activeRedPlane>()->onTriggerEnter(*carCollider);
    EXPECT_TRUE(first.activeSelf());
    EXPECT_FALSE(second.activeSelf());
}

TEST_F(AnimatedProps, GhostsPopUpInOrderTheThirdOneSecondAfterTheStart) {
    std::vector<eng::GameObject*> g = {&hidden("G0"), &hidden("G1"), &hidden("G2")};
    auto& group = scene().createObject("Ghosts");
    // The group stays off while its list is filled, so the ghosts' clock starts at the activation
    // below, the same moment that start is read.
    group.setActive(false);
    auto* ghosts = group.addComponent<activeGhosts>();
    for (auto* x : g) ghosts->ghosts.push_back(x);
    group.setActive(true);
    const double start = eng::Time::time();
    // -1 marks a ghost not seen yet; the loop writes a time once, in the first frame that finds
    // the ghost active. One that never appears keeps -1 and fails the comparison.
    std::vector<double> seen(3, -1.0);
    // 90 frames are 1.5 s, half a second more than the last ghost needs.
    for (int f = 0; f < 90; ++f) {
        engine->frame(kDt);
        for (int i = 0; i < 3; ++i)
            if (seen[i] < 0.0 && g[i]->activeSelf()) seen[i] = eng::Time::time() - start;
    }
    // Seconds from the activation; the gaps are uneven, 0.1 s and then 0.2 s. The tolerance of one
    // and a half frames (25 ms) allows for times falling between frames and is still far smaller
    // than either gap.
    const double expected[3] = {0.7, 0.8, 1.0};
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(seen[i], expected[i], 1.5 * kDt) << "ghost " << i;
    EXPECT_LT(seen[0], seen[1]);
    EXPECT_LT(seen[1], seen[2]);
}

TEST_F(AnimatedProps, TheConveyorMovesOneUnitAFrameAndAPieceAtMinus264JumpsTo298InTheSameFrame) {
    auto& belt = scene().createObject("Belt");
    belt.transform().setPosition(eng::Vec3(50, 10, 0)); // local positions count, not world ones
    auto* move = belt.addComponent<TrackMove>();
    // The first piece is one unit short of the -264 limit, so it wraps in the very first frame;
    // the other three stay clear of the limit for the whole test.
    const float z0[4] = {-263.0f, -100.0f, 40.5f, 181.0f};
    eng::GameObject* parts[4];
    eng::Ref<eng::GameObject>* slots[4] = {&move->part1, &move->part2, &move->part3, &move->part4};
    for (int i = 0; i < 4; ++i) {
        parts[i] = &scene().createObject("Piece" + std::to_string(i));
        parts[i]->transform().setParent(&belt.transform(), false);
        parts[i]->transform().setLocalPosition(eng::Vec3(2.0f, 0.0f, z0[i]));
        *slots[i] = parts[i];
    }
    move->resetValue = 1.0f; // the first frame sets it to 562
    frames(1);
    EXPECT_EQ(move->resetValue, 562.0f);
    // The whole vector is compared: with the belt at x 50, y 10, a move made in world space would
    // show up in x or y.
    EXPECT_EQ(parts[0]->transform().localPosition(), eng::Vec3(2.0f, 0.0f, 298.0f)) << "-263 -> -264 -> +562";
    for (int i = 1; i < 4; ++i) EXPECT_EQ(parts[i]->transform().localPosition().z, z0[i] - 1.0f);
    frames(2);
    // Two more frames carry the wrapped piece on from 298 to 296, so the jump happens once and the
    // steady motion resumes from the new place. The second piece has made three plain steps, -100
    // to -103.
    EXPECT_EQ(parts[0]->transform().localPosition().z, 296.0f);
    EXPECT_EQ(parts[1]->transform().localPosition().z, -103.0f);
}

TEST_F(AnimatedProps, SelfRotateTurnsAboutTheFirstFlaggedAxisEachPhysicsStep) {
    struct Case {
        bool x, y, z;
        eng::Vec3 axis; // zero: no motion
    };
    // The flags are ranked x, then y, then z, and the turns do not add up: with all three set, the
    // spinner turns about x alone.
    const Case cases[] = {{true, false, true, {1, 0, 0}}, {false, true, true, {0, 1, 0}}, {false, false, true, {0, 0, 1}},
                          {true, true, true, {1, 0, 0}}, {false, false, false, {0, 0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "x " << c.x << " y " << c.y << " z " << c.z);
        auto* r = scene().createObject("Spinner").addComponent<selfrotate>();
        r->xRot = c.x;
        r->yRot = c.y;
        r->zRot = c.z;
        r->value = 2.0f;
        const int before = counter->steps;
        frames(20);
        const int steps = counter->steps - before;
        // With no step taken the expected angle would be 0, and a spinner that stood still would
        // pass the angle check.
        ASSERT_GT(steps, 0);
        const eng::Quat q = r->transform().localRotation();
        // A rotation of zero has no meaningful axis, so here the angle alone is checked.
        if (c.axis == eng::Vec3(0.0f)) {
            EXPECT_NEAR(glm::angle(q), 0.0f, 1e-4f);
        } else {
            // 16 steps of 2 degrees make 32. The run is kept short so that the total stays well
            // below half a turn and the angle and axis read back without ambiguity.
            EXPECT_NEAR(glm::degrees(glm::angle(q)), 2.0f * static_cast<float>(steps), 1e-2f);
            EXPECT_NEAR(glm::dot(glm::axis(q), c.axis), 1.0f, 1e-4f);
        }
        r->gameObject().setActive(false);
    }
}

// A kinematic wheel without colliders (the Ferris wheel) turns through the physics by 0.7 of its
// velocity.
TEST_F(AnimatedProps, TheRigidBodyRotatorTurnsItsBodyBySevenTenthsOfItsVelocityEachStep) {
    auto& wheel = scene().createObject("Wheel");
    auto* body = wheel.addComponent<eng::Rigidbody>();
    body->setIsKinematic(true);
    auto* rotator = wheel.addComponent<RigidbodyRotator>();
    rotator->rb = body;
    rotator->velocity = eng::Vec3(0, 0, 50);
    // This frame lets the body and the rotator start. It may already contain a step, which is why
    // the angle is read after it and subtracted later.
    frames(1);
    const int before = counter->steps;
    const float start = glm::degrees(glm::angle(wheel.transform().rotation()));
    frames(30);
    const float steps = static_cast<float>(counter->steps - before);
    const eng::Quat q = wheel.transform().rotation();
    // 50 x 0.7 x 0.02 is 0.7 degrees a step, so the 25 or so steps in 30 frames give about 17.5
    // degrees. The tolerance of 0.5 is less than one step, so a single missed or extra turn is
    // caught.
    EXPECT_NEAR(glm::degrees(glm::angle(q)) - start, 50.0f * 0.7f * 0.02f * steps, 0.5f);
    // A quaternion and its negative are the same rotation with opposite axes, hence the absolute
    // value.
    EXPECT_NEAR(std::abs(glm::axis(q).z), 1.0f, 1e-3f);
    // dr holds the turn of a single step, not the sum so far.
    EXPECT_NEAR(glm::degrees(glm::angle(rotator->dr)), 50.0f * 0.7f * 0.02f, 1e-3f);
}

TEST_F(AnimatedProps, TextureScrollingFollowsTheFlagsEachPhysicsStep) {
    struct Case {
        bool x, y;
        eng::Vec2 perStep;
    };
    // The flags are not symmetrical: x on its own scrolls both axes, while y on its own scrolls y
    // only. With both set, y still moves once per step, not twice.
    const Case cases[] = {{true, true, {0.01f, 0.02f}}, {true, false, {0.01f, 0.02f}}, {false, true, {0.0f, 0.02f}},
                          {false, false, {0.0f, 0.0f}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "x " << c.x << " y " << c.y);
        auto mat = std::make_unique<eng::Material>();
        // A start away from zero shows that the scroller adds to the offset already there instead
        // of replacing it.
        mat->textureOffset = eng::Vec2(0.5f, 0.25f);
        auto* s = scene().createObject("Scroller").addComponent<playOffSet>();
        s->offSetMat = mat.get();
        s->xOffSetValue = 0.01f;
        s->yOffSetValue = 0.02f;
        s->isXoffSetChange = c.x;
        s->isYoffSetChange = c.y;
        const int before = counter->steps;
        frames(15);
        const float steps = static_cast<float>(counter->steps - before);
        EXPECT_NEAR(mat->textureOffset.x, 0.5f + c.perStep.x * steps, 1e-4f);
        EXPECT_NEAR(mat->textureOffset.y, 0.25f + c.perStep.y * steps, 1e-4f);
        // The material is destroyed at the end of this pass while the scroller stays in the scene,
        // so it is switched off first to keep later steps from using a material that is gone.
        s->gameObject().setActive(false);
    }
}

// No frame runs in this test: the choice has to take effect within setActive(true) itself. All
// five objects start active, so even the first round must switch four of them off.
TEST_F(AnimatedProps, RandomActiveShowsOnlyTheFirstOrTheSecondOfFiveAndBoth) {
    std::vector<eng::GameObject*> objects;
    auto& chooser = scene().createObject("Chooser");
    chooser.setActive(false);
    auto* random = chooser.addComponent<RandomActive>();
    for (int i = 0; i < 5; ++i) {
        objects.push_back(&scene().createObject("Look" + std::to_string(i)));
        random->objects.push_back(objects.back());
    }
    std::set<int> shown;
    for (int round = 0; round < 60; ++round) {
        chooser.setActive(true);
        int active = 0;
        for (int i = 0; i < 5; ++i)
            if (objects[static_cast<std::size_t>(i)]->activeSelf()) {
                ++active;
                shown.insert(i);
            }
        ASSERT_EQ(active, 1) << "round " << round;
        // Switching the chooser off makes the next round a fresh activation, and so a fresh
        // choice.
        chooser.setActive(false);
    }
    // Both of the first two must have turned up, and none of the other three. If the two are
    // equally likely, the chance of 60 rounds showing just one of them is 1 in 2^59.
    EXPECT_EQ(shown, (std::set<int>{0, 1}));
}

// A building with two renderers beside the road; the car (two colliders, as every player car)
// drives through the building's trigger with the physics.
TEST_F(AnimatedProps, ABuildingIsSeeThroughWhileTheCarIsBehindItAndGetsItsShadersBack) {
    // Two different shaders, so the test notices if a renderer is handed the other one's shader
    // back.
    eng::Material brick, glass;
    brick.shader = "Standard";
    glass.shader = "Legacy Shaders/Specular";
    auto& building = scene().createObject("Building");
    auto* zone = building.addComponent<eng::BoxCollider>();
    zone->setSize(eng::Vec3(20, 10, 20));
    zone->setIsTrigger(true);
    auto* see = building.addComponent<AutoTransparent>();
    eng::MeshRenderer* renderers[2];
    eng::Material* shared[2] = {&brick, &glass};
    for (int i = 0; i < 2; ++i) {
        auto& part = scene().createObject(i ? "Windows" : "Walls");
        part.transform().setParent(&building.transform(), false);
        part.transform().setLocalPosition(eng::Vec3(15, 5, 0));
        renderers[i] = part.addComponent<eng::MeshRenderer>();
        renderers[i]->setSharedMaterial(shared[i]);
        see->_renderer.push_back(renderers[i]);
    }
    auto& car = scene().createObject("PlayerCar");
    car.setTag("Player");
    car.transform().setPosition(eng::Vec3(0, 0, -40));
    auto* body = car.addComponent<eng::Rigidbody>();
    body->setIsKinematic(true);
    car.addComponent<eng::BoxCollider>()->setSize(eng::Vec3(2, 1, 4));
    // The second box is shorter, so the two cross the zone's edges (z -10 and 10) at different
    // moments: the long one touches it from z -12 to 12, this one from -11 to 11. The building
    // must keep the original shaders through the second entry, when it is already see-through.
    auto* top = car.addComponent<eng::BoxCollider>();
    top->setSize(eng::Vec3(1.6f, 0.6f, 2));
    top->setCenter(eng::Vec3(0, 0.8f, 0));
    frames(1);

    auto drawnWith = [&](int i) { return renderers[i]->drawMaterial(0); };
    bool wasSeeThrough = false;
    // One unit a frame from z -40 to 79, which takes the car through the zone and far out on the
    // other side.
    for (int f = 0; f < 120; ++f) {
        const float z = -40.0f + static_cast<float>(f);
        body->movePosition(eng::Vec3(0, 0, z));
        engine->frame(kDt);
        // Checked only near the middle, where both boxes are well inside. Some frames contain no
        // physics step, so the body and its trigger events can lag a little behind z.
        if (std::abs(z) < 5.0f) {
            for (int i = 0; i < 2; ++i) {
                SCOPED_TRACE(testing::Message() << "renderer " << i << " at z " << z);
                EXPECT_EQ(drawnWith(i)->shaderName(), "Transparent/Diffuse");
                EXPECT_FLOAT_EQ(drawnWith(i)->color.a, 0.6f);
            }
            wasSeeThrough = true;
        }
    }
    EXPECT_TRUE(wasSeeThrough);
    EXPECT_EQ(drawnWith(0)->shaderName(), "Standard") << "given back once the car has left";
    EXPECT_EQ(drawnWith(1)->shaderName(), "Legacy Shaders/Specular");
    EXPECT_FLOAT_EQ(drawnWith(0)->color.a, 0.6f) << "the alpha stays as it was set";
    EXPECT_EQ(brick.shader, "Standard") << "the shared material is never touched";
    // The shared material keeps alpha 1 while the drawn one has 0.6, so the change was made on a
    // material of the renderer's own.
    EXPECT_FLOAT_EQ(brick.color.a, 1.0f);

    // A rival passing behind it changes nothing.
    see->onTriggerEnter(*rivalCollider);
    EXPECT_EQ(drawnWith(0)->shaderName(), "Standard");
}

TEST_F(AnimatedProps, OnlyThePlayersCarSwitchesOnWhatLiesAhead) {
    eng::GameObject& ahead = hidden("Ahead");
    auto* next = scene().createObject("Gate").addComponent<activeNextTrack>();
    next->nextTrack = &ahead;
    // The rival's entry must leave the gate on as well as the object hidden, or the player
    // arriving later would find nothing to trigger.
    next->onTriggerEnter(*rivalCollider);
    EXPECT_FALSE(ahead.activeSelf());
    EXPECT_TRUE(next->gameObject().activeSelf());
    next->onTriggerEnter(*carCollider);
    EXPECT_TRUE(ahead.activeSelf());
    EXPECT_FALSE(next->gameObject().activeSelf());
}

TEST_F(AnimatedProps, TheTrafficPresetStoresItsDensityAndTheFallingIceCracksWhenItLands) {
    auto& preset = hidden("Traffic");
    auto* traffic = preset.addComponent<TrafficDensityHandler>();
    traffic->Percentage = 70;
    // Activation alone does the work, with no frame in between. It also overwrites the 70 set
    // above: Percentage reads 30 afterwards.
    preset.setActive(true);
    EXPECT_EQ(state::Prefs::get(state::keys::traffic), 2.0f);
    EXPECT_EQ(traffic->Percentage, 30);

    // The generated icicle: its fall's animation event plays the small ice sound.
    state::Prefs::set(state::keys::soundOnOff, 1);
    auto* service = engine->resources().load<eng::GameObject>("Services/SoundManager");
    ASSERT_NE(service, nullptr);
    // The sound manager is put in the scene before the icicle, so it is there when the fall's
    // event asks for the sound.
    auto* sm = scene().instantiate(*service).getComponent<audio::SoundManager>();
    ASSERT_NE(sm, nullptr);
    auto* icicle = engine->resources().load<eng::GameObject>("Track/Props/Models/Icicle");
    ASSERT_NE(icicle, nullptr);
    scene().instantiate(*icicle);
    runFor(0.9);
    // Both the playing state and the clip are compared, so another sound on the same source does
    // not count as the ice.
    auto iceCracking = [&] { return sm->other_sounds->isPlaying() && sm->other_sounds->clip.get() == sm->smallIceImpact.get(); };
    EXPECT_FALSE(iceCracking()) << "not before it lands";
    // The two checks bracket the landing: silent 0.9 s after the icicle appears, sounding at 1.3
    // s. The sound must therefore start in between and still be playing at the second check.
    runFor(0.4);
    EXPECT_TRUE(iceCracking());
}

} // namespace
