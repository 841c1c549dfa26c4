/*
 * Builds small scenes by hand and steps them frame by frame to check the fade overlay, camera
 * shake, orbit camera, glow pulse and the triggers and clip events of the scenery. One base
 * fixture supplies stepping by game time, the sound service, trigger zones, moving boxes and
 * clips; the effect fixtures add a prepared component to it. Effects that step per frame are run
 * with mixed frame lengths, while timed effects are sampled a little before and after the moment
 * they should act. Several components look up what they work on in their first frame, so a frame
 * is run before the checks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "audio/SoundManager.h"
#include "camera/AnimatorControllerForRotation.h"
#include "camera/CameraMove.h"
#include "camera/activeAnimator.h"
#include "camera/animPlay.h"
#include "camera/animationEventCaller.h"
#include "camera/cameraJerks.h"
#include "camera/fadeInOut.h"
#include "camera/glowFading.h"
#include "platform/anim/Animation.h"
#include "platform/anim/AnimationClip.h"
#include "platform/anim/Animator.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Time.h"
#include "platform/core/Transform.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Camera.h"
#include "platform/render/Material.h"
#include "platform/render/MeshRenderer.h"
#include "platform/ui/Image.h"
#include "platform/vehicle/VehicleWheel.h"
#include "game/support/CarSceneFixture.h"

using eng::Quat;
using eng::Vec3;

namespace {

using cartest::angleBetween;

// Frame times that differ wildly, to show that a per-frame step does not follow the clock.
constexpr double kMixedFrames[] = {1.0 / 60.0, 0.2, 0.001, 0.1, 0.03};

class ScreenEffectsTest : public enginetest::EngineTest {
protected:
    // Runs 10 ms frames until `t` seconds of game time.
    void runTo(double t) {
        while (eng::Time::time() < t - 1e-9) engine->frame(0.01);
    }
    // Ends on the first 10 ms frame at or past the goal. Game time must be moving: with a time
    // scale of 0 the loop in runTo would not end, so paused stretches are stepped with frames()
    // instead.
    void runFor(double seconds) { runTo(eng::Time::time() + seconds); }

    // The game's sound service from its prefab, after its first frame.
    audio::SoundManager& sounds() {
        auto* tmpl = engine->resources().load<eng::GameObject>("Services/SoundManager");
        // Throws instead of using ASSERT, which needs a function returning void; this one returns
        // a reference.
        if (!tmpl) throw std::runtime_error("the SoundManager prefab did not load");
        eng::GameObject& g = scene().instantiate(*tmpl);
        frames(1);
        auto* sm = g.getComponent<audio::SoundManager>();
        if (!sm) throw std::runtime_error("the SoundManager prefab has no SoundManager");
        return *sm;
    }
    static bool oneShotPlaying(audio::SoundManager& sm, const eng::Ref<eng::AudioClip>& clip) {
        // Both halves are needed: the source may be playing a different clip, or may still hold
        // this clip after it was stopped.
        return sm.other_sounds->isPlaying() && sm.other_sounds->clip.get() == clip.get();
    }

    // A trigger zone, and the player's car as a kinematic box that the test moves in and out.
    eng::GameObject& zone(const std::string& name) {
        eng::GameObject& g = scene().createObject(name);
        auto* box = g.addComponent<eng::BoxCollider>();
        // Reaches 2 units to each side of the zone's centre, so a mover waiting at x = -20 is well
        // clear of it and one at the origin is inside.
        box->setSize(Vec3(4.0f));
        box->setIsTrigger(true);
        return g;
    }
    eng::Rigidbody& mover(const std::string& tag) {
        eng::GameObject& g = scene().createObject("Mover");
        g.setTag(tag);
        g.transform().setPosition(Vec3(-20, 0, 0));
        g.addComponent<eng::BoxCollider>()->setSize(Vec3(1.0f));
        auto* rb = g.addComponent<eng::Rigidbody>();
        rb->setIsKinematic(true);
        return *rb;
    }
    // Asks for the move and then runs three 20 ms frames, so that the body has arrived and the
    // trigger has been told before the caller checks. A call therefore also uses up about 0.06 s
    // of game time, which the timed checks below allow for.
    void driveTo(eng::Rigidbody& rb, const Vec3& at) {
        rb.movePosition(at);
        frames(3, 0.02);
    }
    void enter(eng::Rigidbody& rb) { driveTo(rb, Vec3(0.0f)); }
    void leave(eng::Rigidbody& rb) { driveTo(rb, Vec3(-20, 0, 0)); }

    // A clip without curves, by name.
    eng::AnimationClip& clip(const std::string& name, float length, eng::WrapMode wrap = eng::WrapMode::Once) {
        auto c = std::make_unique<eng::AnimationClip>();
        c->setName(name);
        c->setLength(length);
        c->wrapMode = wrap;
        // The fixture keeps ownership and the caller gets a reference. Each clip has its own heap
        // allocation, so references handed out earlier stay valid when the vector grows.
        clips_.push_back(std::move(c));
        return *clips_.back();
    }

private:
    std::vector<std::unique_ptr<eng::AnimationClip>> clips_;
};

// ------------------------------------------------------------------------------ fade overlay

class FadeTest : public ScreenEffectsTest {
protected:
    void SetUp() override {
        ScreenEffectsTest::SetUp();
        eng::GameObject& g = scene().createObject("Fader");
        eng::GameObject& overlay = scene().createObject("Overlay", &g.transform());
        image = overlay.addComponent<eng::Image>();
        // Three different colour channels make a change of tint visible. The overlay starts clear
        // and disabled, so a fade has to switch it on by itself.
        image->color = eng::Color(0.2f, 0.4f, 0.6f, 0.0f);
        image->setEnabled(false);
        fade = g.addComponent<fadeInOut>();
        fade->FadeImage = image;
    }
    float alpha() const { return image->color.a; }
    void expectTintKept() const {
        EXPECT_FLOAT_EQ(image->color.r, 0.2f);
        EXPECT_FLOAT_EQ(image->color.g, 0.4f);
        EXPECT_FLOAT_EQ(image->color.b, 0.6f);
    }
    eng::Image* image = nullptr;
    fadeInOut* fade = nullptr;
};

// Fading in uncovers the picture: the overlay jumps to opaque and then loses fadeSpeed per frame.
TEST_F(FadeTest, FadeInStepsAFixedAmountPerFrameWhateverTheClockThenSwitchesTheOverlayOff) {
    fade->FadeIn();
    EXPECT_TRUE(image->enabled());
    EXPECT_FLOAT_EQ(alpha(), 1.0f);
    EXPECT_TRUE(fade->fadein);
    EXPECT_FALSE(fade->fadeout);

    // The step is counted in frames: long, short and paused frames all take the same bite.
    int n = 0;
    // Stops one step short of clear. With a step of 0.05, 19 frames leave about 0.05; after the
    // 20th, rounding decides whether the value counts as clear, so an exact check there would be
    // fragile.
    for (; n < 19; ++n) {
        // Frames 3, 7, 11, 15 and 19 run with the clock stopped, and the fade must still take its
        // step in them.
        eng::Time::setTimeScale(n % 4 == 2 ? 0.0f : 1.0f);
        engine->frame(kMixedFrames[n % 5]);
        EXPECT_NEAR(alpha(), 1.0f - fade->fadeSpeed * static_cast<float>(n + 1), 1e-5f) << "frame " << n + 1;
        EXPECT_TRUE(image->enabled());
    }
    eng::Time::setTimeScale(1.0f);
    // About 20 steps from opaque to clear, then one more frame to notice and switch off.
    int extra = 0;
    // The cap turns a fade that never ends into a failed check instead of a hang.
    while (image->enabled() && extra < 5) {
        engine->frame(0.05);
        ++extra;
    }
    EXPECT_FALSE(image->enabled());
    // At most three: the 20th step, one more if rounding left a trace of alpha, and the frame that
    // switches the overlay off.
    EXPECT_LE(extra, 3);
    EXPECT_LT(alpha(), 0.0f + 1e-6f);
    EXPECT_FALSE(fade->fadein);
    EXPECT_FALSE(fade->fadeout);
    expectTintKept();
}

TEST_F(FadeTest, FadeOutRisesPerFrameAndLeavesTheOverlayOnAndOpaque) {
    fade->FadeOut();
    EXPECT_TRUE(image->enabled());
    EXPECT_FLOAT_EQ(alpha(), 0.0f);
    for (int n = 0; n < 10; ++n) {
        engine->frame(kMixedFrames[n % 5]);
        EXPECT_NEAR(alpha(), fade->fadeSpeed * static_cast<float>(n + 1), 1e-5f);
    }
    // Makes 25 frames in all, more than the 20 steps of 0.05 from clear to opaque.
    frames(15);
    EXPECT_FALSE(fade->fadeout);
    EXPECT_FALSE(fade->fadein);
    EXPECT_TRUE(image->enabled());
    EXPECT_GE(alpha(), 1.0f);
    // The last step may land slightly above 1, so the resting value is compared with itself and
    // not with 1.
    const float done = alpha();
    frames(10);
    EXPECT_EQ(alpha(), done);
    expectTintKept();
}

// Calls by name, as the intros' animation events and buttons make them, within one frame.
TEST_F(FadeTest, CallsInOneFrameEndAsTheLastOneSays) {
    struct Case {
        std::vector<const char*> calls;
        float firstFrameAlpha; // after one frame
        float endAlpha;        // long after (below 0 / above 1 count as clear / opaque)
        bool endEnabled;
    };
    // The expected step per frame, written out here and not read from the fader, so a changed
    // default shows up as a failure.
    const float s = 0.05f;
    const Case cases[] = {
        {{"FadeIn", "FadeOut"}, s, 1.0f, true},          // the later call wins
        {{"FadeOut", "FadeIn"}, 1.0f - s, 0.0f, false},
        {{"FadeInDirect"}, 0.0f, 0.0f, true},             // clear, but the overlay stays on
        {{"FadeOutDirect"}, 1.0f, 1.0f, true},
        {{"FadeInDirect", "FadeOut"}, s, 1.0f, true},     // a fade-out after it starts from clear
        {{"FadeOutDirect", "FadeIn"}, 1.0f - s, 0.0f, false},
    };
    // The cases share one fader and are not reset, so each starts where the one before ended. The
    // third, for example, finds the overlay switched off by the second and must turn it on again.
    for (const Case& c : cases) {
        std::string label;
        for (const char* call : c.calls) {
            label += std::string(call) + " ";
            fade->call(call);
        }
        frames(1);
        EXPECT_NEAR(alpha(), c.firstFrameAlpha, 1e-5f) << label;
        // Twice the 20 frames that a full fade takes.
        frames(40);
        EXPECT_NEAR(std::clamp(alpha(), 0.0f, 1.0f), c.endAlpha, 1e-5f) << label;
        EXPECT_EQ(image->enabled(), c.endEnabled) << label;
        EXPECT_FALSE(fade->fadein || fade->fadeout) << label;
        expectTintKept();
    }
}

TEST_F(FadeTest, TheNewestFaderIsTheInstance) {
    EXPECT_EQ(fadeInOut::instance.get(), fade);
    // The first fader still exists at this point; the later one takes over the shared instance
    // without it being destroyed.
    auto* later = scene().createObject("Later").addComponent<fadeInOut>();
    EXPECT_EQ(fadeInOut::instance.get(), later);
}

// ------------------------------------------------------------------------------ camera shake

class CameraJerksTest : public ScreenEffectsTest {
protected:
    void SetUp() override {
        ScreenEffectsTest::SetUp();
        eng::GameObject& rig = scene().createObject("Rig");
        cam = &scene().createObject("Camera", &rig.transform());
        cam->transform().setLocalEulerAngles(kStart);
        // The shaker sits on the parent while the camera is its child, which is why the checks
        // read the camera's local rotation.
        jerks = rig.addComponent<cameraJerks>();
        jerks->myCamera = cam;
        jerks->JerkValue = kJerk;
        frames(1, 0.01); // first frame: reads the camera
        t0 = eng::Time::time();
    }
    // The camera's local rotation is the given Euler angles.
    void expectAt(const Vec3& euler, const std::string& when) const {
        // Compares rotations, not angles, because different Euler triples can describe the same
        // rotation.
        EXPECT_LT(angleBetween(cam->transform().localRotation(), eng::quatFromEuler(euler)), 0.01f)
            << when << ": camera at " << cam->transform().localEulerAngles().x << ", "
            << cam->transform().localEulerAngles().y << ", " << cam->transform().localEulerAngles().z;
    }
    // The two vectors are chosen so that the stages of a shake cannot be confused: start plus
    // offset is (6, 10, 1), level is (0, 0, 0), and the offset alone is (2, 0, 1).
    const Vec3 kStart{4.0f, 10.0f, 0.0f};
    const Vec3 kJerk{2.0f, 0.0f, 1.0f};
    eng::GameObject* cam = nullptr;
    cameraJerks* jerks = nullptr;
    double t0 = 0;
};

// Steps fall at 0.1, 0.2 and 0.3 s after the call, and the samples lie halfway between them, so
// one frame of rounding does not matter. The starting angles count in the first step alone; after
// that the camera swings between level and the bare offset.
TEST_F(CameraJerksTest, FirstFormAlternatesEveryTenthOfASecondAndHoldsWhilePaused) {
    EXPECT_TRUE(jerks->isUp);
    EXPECT_EQ(cameraJerks::instance.get(), jerks);
    jerks->callBumps(true);
    runTo(t0 + 0.05);
    expectAt(kStart, "before the first step");
    runTo(t0 + 0.15);
    expectAt(kStart + kJerk, "first step: the camera's own angles plus the offset");
    runTo(t0 + 0.25);
    expectAt(Vec3(0.0f), "second step: level");
    runTo(t0 + 0.35);
    expectAt(kJerk, "third step: the offset alone");

    // Paused: scaled time stands, so does the camera.
    const bool up = jerks->isUp;
    eng::Time::setTimeScale(0.0f);
    // This is 2.5 s of frame time, enough for 25 steps if the shake ignored the time scale.
    frames(50, 0.05);
    EXPECT_EQ(jerks->isUp, up);
    expectAt(kJerk, "paused");
    eng::Time::setTimeScale(1.0f);
    runFor(0.1);
    expectAt(Vec3(0.0f), "resumed");

    jerks->callBumps(false);
    // Cancelling removes the pending call but does not put back the starting angles; the camera
    // stays where the last step left it.
    EXPECT_FALSE(jerks->isInvoking("Bumpy"));
    runFor(1.0);
    expectAt(Vec3(0.0f), "after the shake was cancelled");
}

TEST_F(CameraJerksTest, SecondFirstFormCallAddsAChainAndCancellingStopsThemAll) {
    jerks->callBumps(true);
    runTo(t0 + 0.05);
    jerks->callBumps(true); // another chain, half a step later
    // Steps now come every 0.05 s: up at 0.1, level at 0.15, up at 0.2, level at 0.25.
    const std::pair<double, bool> expectIsUp[] = {{0.12, false}, {0.17, true}, {0.22, false}, {0.27, true}};
    // isUp tells what the next step will do, not where the camera is: it starts true, and the step
    // that raises the camera turns it false. With both chains sharing the flag, it flips twice as
    // often as with one.
    for (const auto& [at, isUp] : expectIsUp) {
        runTo(t0 + at);
        EXPECT_EQ(jerks->isUp, isUp) << "at " << at << " s";
    }
    // One cancel has to remove the pending calls of both chains.
    jerks->callBumps(false);
    const Quat held = cam->transform().localRotation();
    runFor(1.0);
    EXPECT_LT(angleBetween(cam->transform().localRotation(), held), 1e-4f);
    EXPECT_TRUE(jerks->isUp);
}

// The form with a value runs as a scheduler routine instead of a repeated call, so the routine
// count shows whether it is alive. It tilts the camera about x alone, with a step every 0.05 s.
TEST_F(CameraJerksTest, SecondFormPitchesEveryFiftiethAndEndsWhenItNextWakesToFindItOff) {
    const std::size_t before = engine->scheduler().routineCount();
    jerks->callBumps(true, 3.0f);
    EXPECT_EQ(engine->scheduler().routineCount(), before + 1);
    EXPECT_FLOAT_EQ(jerks->newJerksValue, 3.0f);
    runTo(t0 + 0.03);
    expectAt(kStart, "before the first step");
    runTo(t0 + 0.07);
    expectAt(kStart + Vec3(3, 0, 0), "first step");
    runTo(t0 + 0.12);
    expectAt(Vec3(0.0f), "second step");
    runTo(t0 + 0.17);
    expectAt(Vec3(3, 0, 0), "third step");

    jerks->callBumps(false, 3.0f);
    // Longer than one 0.05 s step, because the routine notices that it was switched off when it
    // next wakes. The camera is not levelled on the way out.
    runFor(0.06);
    EXPECT_EQ(engine->scheduler().routineCount(), before);
    expectAt(Vec3(3, 0, 0), "ended where it stood");
}

// The climb drives the routine directly and ends it with the first form's false.
TEST_F(CameraJerksTest, ClimbStyleRoutineEndsOnFirstFormFalse) {
    const std::size_t before = engine->scheduler().routineCount();
    // Both fields must be set before the routine starts. The two-argument call normally does this,
    // and it is bypassed here.
    jerks->isJerky = true;
    jerks->newJerksValue = 0.5f;
    jerks->startRoutine(jerks->bumpyRoutine());
    runTo(t0 + 0.07);
    expectAt(kStart + Vec3(0.5f, 0, 0), "first step");
    jerks->callBumps(false);
    runFor(0.1);
    EXPECT_EQ(engine->scheduler().routineCount(), before);
}

// Callers that reach the shake by name (the race controller's boost effects) pick the form by
// the number of arguments.
TEST_F(CameraJerksTest, ByNameTheArgumentCountPicksTheForm) {
    const std::size_t before = engine->scheduler().routineCount();
    jerks->call("callBumps", nlohmann::json::array({true}));
    EXPECT_TRUE(jerks->isInvoking("Bumpy"));
    EXPECT_EQ(engine->scheduler().routineCount(), before);
    jerks->call("callBumps", nlohmann::json::array({false}));
    EXPECT_FALSE(jerks->isInvoking("Bumpy"));

    jerks->call("callBumps", nlohmann::json::array({true, 2.5}));
    EXPECT_FALSE(jerks->isInvoking("Bumpy"));
    // One routine more and no pending Bumpy call shows that the two forms do not start each other.
    EXPECT_EQ(engine->scheduler().routineCount(), before + 1);
    EXPECT_FLOAT_EQ(jerks->newJerksValue, 2.5f);
    EXPECT_TRUE(jerks->isJerky);
}

// ------------------------------------------------------------------------------ orbit camera

class CameraMoveTest : public ScreenEffectsTest {
protected:
    // Each call builds a new target and camera object. The frame before them matters because the
    // orbit derives its turning step from the frame time it finds when created.
    CameraMove& orbit(const Vec3& startEuler, bool withCamera = true) {
        frames(1, 0.02); // the frame time the orbit is created under
        target = &scene().createObject("Target");
        target->transform().setPosition(Vec3(10, 2, 5));
        eng::GameObject& g = scene().createObject("Showcase");
        g.transform().setEulerAngles(startEuler);
        if (withCamera) g.addComponent<eng::Camera>();
        auto* m = g.addComponent<CameraMove>();
        m->target = target;
        m->distance = 4.0f;
        m->xOffset = 1.0f;
        m->yOffset = 0.5f;
        m->canDrag = true;
        return *m;
    }
    eng::GameObject* target = nullptr;
};

TEST_F(CameraMoveTest, TurnsAFixedAmountPerFrameAndSitsOnTheOrbitLookingAtTheTarget) {
    CameraMove& m = orbit(Vec3(30, 40, 0));
    // The step is fixed once: 0.02 s times 5 gives 0.1. Each frame then turns by twice that, 0.2,
    // whether it lasts 1 ms or 200 ms.
    EXPECT_NEAR(m.tempValueSign, 0.02f * 5.0f, 1e-6f);
    frames(1, 0.01);
    EXPECT_NEAR(m.y, 30.0f, 1e-3f);
    // The orbit's centre is the target shifted by the offsets along the world axes: (10, 2, 5)
    // becomes (11, 2.5, 5). Distance and view direction are measured from there, not from the
    // target itself.
    const Vec3 centre = target->transform().position() + Vec3(1.0f, 0.5f, 0.0f);
    float lastYaw = m.x;
    for (double dt : kMixedFrames) {
        engine->frame(dt);
        EXPECT_NEAR(m.x - lastYaw, 2.0f * m.tempValueSign, 1e-4f) << "frame of " << dt << " s";
        lastYaw = m.x;
        const eng::Transform& t = m.transform();
        EXPECT_NEAR(glm::length(t.position() - centre), 4.0f, 1e-3f);
        EXPECT_NEAR(glm::dot(t.forward(), glm::normalize(centre - t.position())), 1.0f, 1e-4f);
    }
}

TEST_F(CameraMoveTest, PitchIsHeldInsideItsLimits) {
    // The limits are 10 and 80. A start of 350 ends at 80 and not at 10, so the angle is taken as
    // it stands and not as -10.
    const std::pair<float, float> cases[] = {{0.0f, 10.0f}, {45.0f, 45.0f}, {85.0f, 80.0f}, {350.0f, 80.0f}};
    for (const auto& [start, held] : cases) {
        CameraMove& m = orbit(Vec3(start, 0, 0));
        frames(2);
        EXPECT_NEAR(m.y, held, 1e-3f) << "starting pitch " << start;
        scene().destroy(m.gameObject());
        frames(1);
    }
}

TEST_F(CameraMoveTest, StandsStillWithoutDragOrCamera) {
    // One flag drives two cases: dragging off with a camera present, then dragging on without a
    // camera. Each case thus has a single reason to stand still.
    for (bool drag : {false, true}) {
        CameraMove& m = orbit(Vec3(20, 0, 0), /*withCamera=*/!drag);
        m.canDrag = drag;
        const Vec3 at = m.transform().position();
        const Quat facing = m.transform().rotation();
        frames(5);
        EXPECT_EQ(m.transform().position(), at) << (drag ? "no camera" : "drag off");
        EXPECT_LT(angleBetween(m.transform().rotation(), facing), 1e-4f);
    }
}

// ------------------------------------------------------------------------------ glow pulse

class GlowTest : public ScreenEffectsTest {
protected:
    void SetUp() override {
        ScreenEffectsTest::SetUp();
        body.setName("Body");
        glow.setName("Glow");
        glow.setColor(eng::Color(1, 0.8f, 0.2f, 1));
        eng::GameObject& g = scene().createObject("Decor");
        renderer = g.addComponent<eng::MeshRenderer>();
        // The glow material goes in the second slot, the one the pulse animates. The renderer is
        // given addresses, so both materials are fixture members and not locals of this function.
        renderer->setSharedMaterials({&body, &glow});
        pulse = g.addComponent<glowFading>();
    }
    float alpha() const { return pulse->myMaterial->color.a; }
    eng::Material body, glow;
    eng::MeshRenderer* renderer = nullptr;
    glowFading* pulse = nullptr;
};

TEST_F(GlowTest, FirstFrameTakesItsOwnCopyOfTheSecondMaterialAndStartsAfterWholeSeconds) {
    frames(1, 0.01);
    ASSERT_TRUE(pulse->myMaterial);
    EXPECT_TRUE(renderer->hasOwnCopy(1));
    // The first slot is left shared; a copy is made just for the slot that changes.
    EXPECT_FALSE(renderer->hasOwnCopy(0));
    EXPECT_EQ(pulse->myMaterial.get(), renderer->drawMaterial(1));
    EXPECT_TRUE(pulse->isInvoking("startFading"));

    // The first burst starts after 1, 2 or 3 s.
    runTo(0.95);
    EXPECT_FALSE(pulse->fadein || pulse->fadeout);
    EXPECT_FLOAT_EQ(alpha(), 1.0f);
    // The delay counts from the first frame at 0.01 s, so even the 3 s start has happened by now.
    // An earlier burst may be at a different point of its swing, hence the check for either
    // direction or a lowered alpha.
    runTo(3.05);
    EXPECT_TRUE(pulse->fadein || pulse->fadeout || alpha() < 1.0f);
    EXPECT_FLOAT_EQ(glow.color.a, 1.0f); // the shared material is untouched
}

TEST_F(GlowTest, PulsesAFixedStepPerFrameAndRestsClearAfterTheBurstEnds) {
    frames(1);
    // Drops the start that the first frame scheduled, which could otherwise begin another burst in
    // the middle of the counted frames.
    pulse->cancelInvoke();
    pulse->startFading();
    EXPECT_TRUE(pulse->isInvoking("stopFading"));
    pulse->cancelInvoke(); // the test ends the burst itself

    // Down by one step per frame, whatever the frame time.
    for (int n = 0; n < 10; ++n) {
        engine->frame(kMixedFrames[n % 5]);
        EXPECT_NEAR(alpha(), 1.0f - pulse->fadeSpeed * static_cast<float>(n + 1), 1e-5f);
    }
    // It swings: below clear, back up past full, and down again.
    bool wentClear = false, cameBack = false;
    // Leaves the loop once the glow has passed clear, returned above full and is falling again, so
    // that stopFading below meets a pulse under way. The cap of 200 frames ends the loop if the
    // swing never happens.
    for (int n = 0; n < 200 && !(wentClear && cameBack && pulse->fadein); ++n) {
        frames(1);
        wentClear = wentClear || alpha() < 0.0f;
        // Counts a rise above full only after the glow has been clear, which keeps the two halves
        // of the swing in order.
        cameBack = cameBack || (wentClear && alpha() > 1.0f);
    }
    EXPECT_TRUE(wentClear);
    EXPECT_TRUE(cameBack);

    // Ending the burst lets the running pulse finish and then rests clear.
    pulse->stopFading();
    EXPECT_TRUE(pulse->exitFading);
    EXPECT_TRUE(pulse->isInvoking("startFading"));
    // stopFading has already scheduled the next burst; without this cancel it could start during
    // the 120 frames meant for the last pulse.
    pulse->cancelInvoke();
    frames(120);
    // The last step carries alpha just below 0 and it stays there, so the rest value is recorded
    // and compared with itself.
    EXPECT_LT(alpha(), 0.0f);
    EXPECT_FALSE(pulse->fadein || pulse->fadeout);
    const float rest = alpha();
    frames(30);
    EXPECT_EQ(alpha(), rest);
}

// ------------------------------------------------------------------------------ scenery triggers

TEST_F(ScreenEffectsTest, AnimalTriggerActsOnEveryPlayerEntryWithTheSoundItsNameSays) {
    audio::SoundManager& sm = sounds();
    struct Case {
        const char* name;
        eng::Ref<eng::AudioClip> audio::SoundManager::*clip; // null: silent
    };
    // Each case names a clip by pointer to member, so it is read from the loaded sound service.
    // The tiger has none and must leave the source silent.
    const Case cases[] = {{"Lion", &audio::SoundManager::lionRoar},
                          {"Elephant", &audio::SoundManager::eleSound},
                          {"Rhino", &audio::SoundManager::rhinoSound},
                          {"Tiger", nullptr}};
    eng::Rigidbody& car = mover("Player");
    for (const Case& c : cases) {
        eng::GameObject& z = zone(std::string("Zone") + c.name);
        eng::GameObject& animal = scene().createObject("Animal", &z.transform());
        auto* anim = animal.addComponent<eng::Animation>();
        // The clips last 1 s but must still be playing after 4.8 s, so they loop; a clip played
        // once would have ended by itself.
        anim->addClip(clip("Roar", 1.0f, eng::WrapMode::Loop));
        anim->addClip(clip("Idle", 1.0f, eng::WrapMode::Loop));
        anim->play("Idle");
        auto* trigger = z.addComponent<animPlay>();
        trigger->animalAnim1 = anim;
        trigger->activeAnim1 = "Roar";
        trigger->idleAnim1 = "Idle";
        trigger->animalSound1 = c.name;
        sm.other_sounds->stop();

        // The second round shows that this trigger has no once-only latch, unlike the animator
        // trigger tested below.
        for (int entry = 0; entry < 2; ++entry) {
            enter(car);
            EXPECT_TRUE(anim->isPlaying("Roar")) << c.name << " entry " << entry;
            // With a clip, that very clip must be playing; without one, the source must not be
            // playing at all. Both are compared with whether the case has a clip.
            EXPECT_EQ(c.clip ? oneShotPlaying(sm, sm.*(c.clip)) : sm.other_sounds->isPlaying(), c.clip != nullptr)
                << c.name;
            // Entering may already have used up to 0.06 s, so this samples at no more than 4.86 s,
            // before the 5 s limit. The next wait passes it.
            runFor(4.8);
            EXPECT_TRUE(anim->isPlaying("Roar")) << c.name << " still active before 5 s";
            runFor(0.5);
            EXPECT_TRUE(anim->isPlaying("Idle")) << c.name << " back to idle";
            EXPECT_FALSE(anim->isPlaying("Roar")) << c.name;
            leave(car);
            sm.other_sounds->stop();
        }
        scene().destroy(z);
        frames(1);
    }
}

TEST_F(ScreenEffectsTest, AnimatorTriggerFiresOnceAndPutsItsObjectAwayFiveSecondsLater) {
    eng::Rigidbody& stranger = mover("Untagged");
    eng::Rigidbody& car = mover("Player");
    for (bool shouldDeactive : {true, false}) {
        eng::GameObject& z = zone("IceZone");
        eng::GameObject& ice = scene().createObject("IceWall");
        auto* animator = ice.addComponent<eng::Animator>();
        animator->setEnabled(false);
        auto* trigger = z.addComponent<activeAnimator>();
        trigger->animObj = &ice;
        trigger->shouldDeactive = shouldDeactive;
        // The trigger looks up the animator of its object in this frame, so animObj has to be set
        // before it.
        frames(1);
        EXPECT_EQ(trigger->myAnimator.get(), animator);

        enter(stranger);
        EXPECT_FALSE(animator->enabled());
        EXPECT_FALSE(trigger->once);
        leave(stranger);

        enter(car);
        // Taken after the entry frames, so the trigger may have fired up to 0.06 s earlier. The
        // samples at 4.8 and 5.3 s leave room for that around the 5 s delay.
        const double at = eng::Time::time();
        EXPECT_TRUE(animator->enabled());
        EXPECT_TRUE(trigger->once);
        runTo(at + 4.8);
        EXPECT_TRUE(ice.activeSelf());
        runTo(at + 5.3);
        EXPECT_EQ(ice.activeSelf(), !shouldDeactive) << "shouldDeactive " << shouldDeactive;

        // A second entry does nothing.
        ice.setActive(true);
        // Undoes both effects of the first entry, so that a second firing would show as an enabled
        // animator or, after the delay, as an inactive object.
        animator->setEnabled(false);
        leave(car);
        enter(car);
        EXPECT_FALSE(animator->enabled());
        runFor(6.0);
        EXPECT_TRUE(ice.activeSelf());
        // The next round builds its zone in the same place, so the car has to be out of the way
        // first.
        leave(car);
        scene().destroy(z);
        scene().destroy(ice);
        frames(1);
    }
}

TEST_F(ScreenEffectsTest, IceHitEventOfTheClipPlaysTheIceBlockSound) {
    audio::SoundManager& sm = sounds();
    eng::GameObject& ice = scene().createObject("IceWall");
    // The component sits on the object that plays the clip, with no animObj set, because here it
    // serves only to receive the clip's event by name.
    ice.addComponent<activeAnimator>();
    auto* anim = ice.addComponent<eng::Animation>();
    eng::AnimationClip& crash = clip("Crash", 1.0f);
    crash.addEvent(0.3f, "playIceHitSound");
    anim->addClip(crash);
    sm.other_sounds->stop();
    anim->play("Crash");
    // Ten frames reach 0.2 s, before the event at 0.3 s; the 15 after them reach 0.5 s, past it.
    frames(10, 0.02);
    EXPECT_FALSE(sm.other_sounds->isPlaying());
    frames(15, 0.02);
    EXPECT_TRUE(oneShotPlaying(sm, sm.iceBlockSound));
}

// The rotate button's chain: the controller plays the roll, and the roll's own event hands the
// wheels their spin back.
TEST_F(ScreenEffectsTest, RollPlaysOnTheTaggedVehicleAndItsEventRestoresEveryWheelSpin) {
    EXPECT_EQ(AnimatorControllerForRotation::Instance(), nullptr);

    eng::GameObject& rikshaw = scene().createObject("Rikshaw");
    rikshaw.setTag("RotatingRikshaw");
    auto* anim = rikshaw.addComponent<eng::Animation>();
    eng::AnimationClip& roll = clip("RollLeft", 1.0f);
    // The event calls its method by name on the vehicle, where animationEventCaller is added below
    // to answer it.
    roll.addEvent(0.8f, "ConditionFalse");
    anim->addClip(roll);
    auto* source = rikshaw.addComponent<eng::AudioSource>();
    rikshaw.addComponent<animationEventCaller>();
    std::vector<eng::VehicleWheel*> wheels;
    for (const char* name : {"WheelL", "WheelR"})
        wheels.push_back(scene().createObject(name, &rikshaw.transform()).addComponent<eng::VehicleWheel>());
    // A wheel on a different, inactive car: the restore must reach wheels across the scene, not
    // just those under the rolling vehicle.
    eng::GameObject& parked = scene().createObject("ParkedCar");
    wheels.push_back(scene().createObject("Wheel", &parked.transform()).addComponent<eng::VehicleWheel>());
    parked.setActive(false);

    auto* controller = scene().createObject("RotateControl").addComponent<AnimatorControllerForRotation>();
    frames(1);
    EXPECT_EQ(AnimatorControllerForRotation::Instance(), controller);
    EXPECT_EQ(controller->animator.get(), anim);
    EXPECT_EQ(controller->audioSource.get(), source);

    // The rotate button: the roll plays and the wheels stop spinning for it.
    AnimatorControllerForRotation::Instance()->RotatingRikshaw();
    // The test clears the flags itself, so finding them true later can be put down to the clip's
    // event at 0.8 s: still false at 0.7 s, true at 0.9 s.
    for (auto* w : wheels) w->isRotating = false;
    EXPECT_TRUE(anim->isPlaying("RollLeft"));
    frames(35, 0.02); // 0.7 s
    for (auto* w : wheels) EXPECT_FALSE(w->isRotating) << w->gameObject().name();
    frames(10, 0.02);
    for (auto* w : wheels) EXPECT_TRUE(w->isRotating) << w->gameObject().name();
}

TEST_F(ScreenEffectsTest, RollFindsAVehicleSpawnedAfterTheControllersFirstFrame) {
    auto* controller = scene().createObject("RotateControl").addComponent<AnimatorControllerForRotation>();
    frames(1);
    // Nothing carried the tag during the first frame, so the reference is empty and the call below
    // has to search again. This vehicle also has no AudioSource, and the roll must play without
    // one.
    EXPECT_FALSE(controller->animator);
    eng::GameObject& rikshaw = scene().createObject("Rikshaw");
    rikshaw.setTag("RotatingRikshaw");
    auto* anim = rikshaw.addComponent<eng::Animation>();
    anim->addClip(clip("RollLeft", 1.0f));
    controller->call("RotatingRikshaw");
    EXPECT_TRUE(anim->isPlaying("RollLeft"));
}

} // namespace
