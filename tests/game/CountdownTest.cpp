/*
 * Checks a timed race countdown from its start call to the moment it removes itself from the
 * scene. The fixture builds a small scene by hand, a test calls build() and then startCountDown(),
 * and the engine is stepped one fixed frame at a time while active flags, the car's kinematic
 * state and the fade are read back. Expected times are measured on the game clock from the start
 * call, so setting the time scale to 0 must hold the whole sequence. The last test runs the same
 * sequence on the prefabs instead of the hand-built objects.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "audio/SoundManager.h"
#include "camera/fadeInOut.h"
#include "platform/core/Time.h"
#include "platform/core/Transform.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Camera.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "platform/vehicle/VehicleController.h"
#include "platform/vehicle/VehicleRegistry.h"
#include "race/playCountDown.h"
#include "state/Prefs.h"
#include "support/EngineFixture.h"

using eng::Vec3;

namespace {

// A binary-exact frame time, so that waits end on a frame and the timeline reads exactly.
constexpr double kFrame = 1.0 / 64.0;

// The countdown as the race scene holds it: four step images and cameras, the blocker over the
// controls, the screen fader, and the player's car.
class CountdownTest : public enginetest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        eng::GameObject& fader = scene().createObject("Fader");
        eng::GameObject& overlay = scene().createObject("Overlay", &fader.transform());
        overlay.addComponent<eng::Image>()->color = eng::Color(0, 0, 0, 0);
        fade = fader.addComponent<fadeInOut>();
        fade->FadeImage = overlay.getComponent<eng::Image>();
        // Starts disabled, so an enabled image later on proves that a countdown step started the
        // fade.
        fade->FadeImage->setEnabled(false);

        eng::GameObject& car = scene().createObject("Car");
        car.setTag("Player");
        body = car.addComponent<eng::Rigidbody>();
        // No ground is created here, so with gravity the car would drop as soon as the countdown
        // lets it go.
        body->setUseGravity(false);
        auto* vehicle = car.addComponent<eng::VehicleController>();
        // The countdown gets no pointer to the car from this fixture; this registration is what
        // makes the car the player's.
        eng::VehicleRegistry::registerPlayerVehicle(vehicle);
    }
    void TearDown() override {
        // The registration and the time scale are both reached through static calls, so they are
        // put back before the engine goes down. One test ends while still paused at scale 0.
        eng::VehicleRegistry::deregisterPlayerVehicle();
        eng::Time::setTimeScale(1.0f);
        EngineTest::TearDown();
    }

    // Call it once per test: steps and cams are appended to, so a second call would leave the
    // first countdown's objects at the front of both lists.
    playCountDown& build() {
        root = &scene().createObject("Countdown");
        for (int k = 0; k < playCountDown::kSteps; ++k) {
            steps.push_back(&scene().createObject("Step" + std::to_string(k), &root->transform()));
            cams.push_back(&scene().createObject("Cam" + std::to_string(k), &root->transform()));
            cams.back()->addComponent<eng::Camera>();
        }
        blocker = &scene().createObject("Blocker", &root->transform());
        // Everything the countdown shows is hidden first, so whatever is active afterwards was
        // switched on by the countdown itself. The root stays active, as its own deactivation
        // marks the end.
        for (auto* g : steps) g->setActive(false);
        for (auto* g : cams) g->setActive(false);
        blocker->setActive(false);
        auto* c = root->addComponent<playCountDown>();
        for (auto* g : steps) c->countDown.push_back(g);
        for (auto* g : cams) c->CD_camera.push_back(g);
        c->disableControls = blocker;
        // One frame passes before the countdown can be started. Tests read their t0 after build(),
        // so this frame is not part of any measured time.
        frames(1, kFrame);
        return *c;
    }
    // The step whose image shows, -1 for none; fails when more than one shows or a camera
    // does not match its image.
    int shownStep() const {
        // With two steps active the higher index is returned, but the EXPECT below has already
        // failed the test. Fatal ASSERT macros cannot be used in a function that returns a value.
        int shown = -1;
        for (int k = 0; k < playCountDown::kSteps; ++k) {
            // Compared before the skip below, so a camera left on without its image is caught as
            // well.
            EXPECT_EQ(cams[static_cast<std::size_t>(k)]->activeSelf(), steps[static_cast<std::size_t>(k)]->activeSelf())
                << "camera " << k << " at " << eng::Time::time();
            if (!steps[static_cast<std::size_t>(k)]->activeSelf()) continue;
            EXPECT_EQ(shown, -1) << "two steps shown at " << eng::Time::time();
            shown = k;
        }
        return shown;
    }
    // Stops on the first frame at or after t: an offset of 1.95 s is 124.8 frames, so it ends
    // after 125 frames, at 1.953125 s. The 1e-9 keeps rounding from adding a frame. The time scale
    // must not be 0 here, or the clock stands still and the loop never ends.
    void runTo(double t) {
        while (eng::Time::time() < t - 1e-9) engine->frame(kFrame);
    }

    // SetUp() fills fade and body, build() the rest. They are plain pointers to objects of the
    // scene and are not freed here.
    fadeInOut* fade = nullptr;
    eng::Rigidbody* body = nullptr;
    eng::GameObject* root = nullptr;
    eng::GameObject* blocker = nullptr;
    std::vector<eng::GameObject*> steps, cams;
};

TEST_F(CountdownTest, FourStepsOneSecondApartCarFreeAtThreeControlsAtFourGoneAtFive) {
    playCountDown& c = build();
    EXPECT_EQ(playCountDown::instance.get(), &c);
    const double t0 = eng::Time::time();
    c.startCountDown();
    // At once: the car frozen and the controls blocked; the first step waits for the next frame.
    EXPECT_TRUE(body->isKinematic());
    EXPECT_TRUE(blocker->activeSelf());
    EXPECT_EQ(shownStep(), -1);

    // -1 means not seen yet; each time is written on the first frame that shows the change.
    std::array<double, 4> stepAt{-1, -1, -1, -1};
    double carFreeAt = -1, unblockedAt = -1, goneAt = -1;
    int last = -1;
    // The sequence should take five seconds, so six leaves a second in which a late or repeated
    // step would show up.
    while (eng::Time::time() < t0 + 6.0) {
        engine->frame(kFrame);
        const double t = eng::Time::time() - t0;
        const int shown = shownStep();
        // Only the frame on which a new step appears passes this test. The fade must be checked on
        // that very frame, because its alpha falls from 1 afterwards.
        if (shown != last && shown >= 0) {
            EXPECT_EQ(shown, last + 1) << "steps out of order at " << t;
            stepAt[static_cast<std::size_t>(shown)] = t;
            // Every step cuts in with a screen fade-in from opaque.
            EXPECT_TRUE(fade->fadein);
            EXPECT_TRUE(fade->FadeImage->enabled());
            EXPECT_FLOAT_EQ(fade->FadeImage->color.a, 1.0f);
        }
        // Keeps the last step through frames with none shown, so the order check still expects
        // last + 1 after a gap.
        if (shown >= 0) last = shown;
        if (carFreeAt < 0 && !body->isKinematic()) carFreeAt = t;
        if (unblockedAt < 0 && !blocker->activeSelf()) unblockedAt = t;
        if (goneAt < 0 && !root->activeSelf()) goneAt = t;
    }
    // A wait ends on the first frame at or after its due time, so it can run up to one frame long.
    // The extra 1e-6 covers rounding.
    const double tick = kFrame + 1e-6;
    EXPECT_LE(stepAt[0], tick) << "the first step comes on the next frame";
    for (int k = 1; k < 4; ++k)
        EXPECT_NEAR(stepAt[static_cast<std::size_t>(k)] - stepAt[static_cast<std::size_t>(k - 1)], 1.0, tick)
            << "step " << k;
    EXPECT_NEAR(carFreeAt, stepAt[3], 1e-9) << "the car goes free with the last step";
    EXPECT_NEAR(unblockedAt - stepAt[3], 1.0, tick);
    EXPECT_NEAR(goneAt - unblockedAt, 1.0, tick);
    // The first step may come a frame after the start and the waits may add to that, so times from
    // t0 get two ticks, about 0.03 s.
    EXPECT_NEAR(stepAt[3], 3.0, 2 * tick);
    EXPECT_NEAR(unblockedAt, 4.0, 2 * tick);
    // The counter is one past the index of the step last shown: 2 while step 1 shows, and 4 at the
    // end.
    EXPECT_EQ(c.counter, 4);
    EXPECT_EQ(shownStep(), -1) << "nothing of the countdown is left on screen";
}

TEST_F(CountdownTest, PausingHoldsTheCountAndResumingRunsOnlyTheRestOfTheWait) {
    playCountDown& c = build();
    const double t0 = eng::Time::time();
    c.startCountDown();
    runTo(t0 + 1.5);
    // At 1.5 s the second step, index 1, has half of its one-second wait left.
    ASSERT_EQ(shownStep(), 1);

    eng::Time::setTimeScale(0.0f);
    for (int i = 0; i < 200; ++i) engine->frame(0.05); // ten seconds of real time
    EXPECT_EQ(shownStep(), 1);
    EXPECT_EQ(c.counter, 2);
    EXPECT_TRUE(body->isKinematic());
    EXPECT_TRUE(blocker->activeSelf());
    EXPECT_NEAR(eng::Time::time(), t0 + 1.5, 1e-6);

    eng::Time::setTimeScale(1.0f);
    // About 0.45 s more must not yet bring step 2, which it would if paused time had counted. The
    // check at 2.05 s then rules out a wait begun afresh, which would last until about 2.5 s.
    runTo(t0 + 1.95);
    EXPECT_EQ(shownStep(), 1);
    runTo(t0 + 2.05);
    EXPECT_EQ(shownStep(), 2);
    runTo(t0 + 4.05);
    EXPECT_FALSE(blocker->activeSelf());
    EXPECT_FALSE(body->isKinematic());
}

TEST_F(CountdownTest, PausedBetweenReleaseAndUnblockTheCarStaysFreeAndTheControlsBlocked) {
    playCountDown& c = build();
    const double t0 = eng::Time::time();
    c.startCountDown();
    // 3.5 s lies between the release of the car at 3 s and the end of the blocking at 4 s. The 100
    // paused frames are five seconds of real time, ten times what is left of that wait.
    runTo(t0 + 3.5);
    eng::Time::setTimeScale(0.0f);
    for (int i = 0; i < 100; ++i) engine->frame(0.05);
    EXPECT_FALSE(body->isKinematic());
    EXPECT_TRUE(blocker->activeSelf());
    EXPECT_EQ(shownStep(), 3);
}

TEST_F(CountdownTest, StartPlaysTheStartRaceSound) {
    auto* tmpl = engine->resources().load<eng::GameObject>("Services/SoundManager");
    ASSERT_NE(tmpl, nullptr);
    // The manager has to be in the scene before the countdown starts; build() then runs the frame
    // that both objects need.
    scene().instantiate(*tmpl);
    playCountDown& c = build();
    audio::SoundManager* sm = audio::SoundManager::instance.get();
    ASSERT_NE(sm, nullptr);
    // Silenced first, so that a playing source afterwards can only come from startCountDown().
    sm->other_sounds->stop();
    c.startCountDown();
    EXPECT_TRUE(sm->other_sounds->isPlaying());
    EXPECT_EQ(sm->other_sounds->clip.get(), sm->startRace.get());
}

// A race without a player car (or with parts of the scene missing) still counts and ends.
TEST_F(CountdownTest, RunsToTheEndWithoutACarOrCameras) {
    // SetUp() has registered a car, so it is taken out again; the object stays in the scene, but
    // the registry no longer names it.
    eng::VehicleRegistry::deregisterPlayerVehicle();
    playCountDown& c = build();
    c.CD_camera.clear();
    // Only the first two of four images remain, yet the counter must still reach 4: the number of
    // steps does not follow the length of the list.
    c.countDown.resize(2);
    const double t0 = eng::Time::time();
    c.startCountDown();
    runTo(t0 + 5.5);
    EXPECT_EQ(c.counter, 4);
    EXPECT_FALSE(blocker->activeSelf());
    EXPECT_FALSE(root->activeSelf());
}

TEST_F(CountdownTest, TheFirstCountdownCreatedKeepsTheInstance) {
    playCountDown& first = build();
    scene().createObject("Another").addComponent<playCountDown>();
    EXPECT_EQ(playCountDown::instance.get(), &first);
}

// ------------------------------------------------------------------------------ the prefabs

TEST_F(CountdownTest, PrefabsCountThreeTwoOneGoBehindAFullScreenBlockerAndFadeInEachStep) {
    auto* countdownTmpl = engine->resources().load<eng::GameObject>("UI/Countdown");
    auto* fadeTmpl = engine->resources().load<eng::GameObject>("UI/FadeImage");
    ASSERT_NE(countdownTmpl, nullptr);
    ASSERT_NE(fadeTmpl, nullptr);
    eng::GameObject& fader = scene().instantiate(*fadeTmpl);
    // The countdown is placed on the car's start point, so its child cameras end up round the spot
    // they have to show.
    const Vec3 start(0, 31, 0); // the car's start point
    eng::GameObject& countdown = scene().instantiate(*countdownTmpl, start, eng::Quat(1, 0, 0, 0));
    frames(1);

    auto* fadeC = fader.getComponent<fadeInOut>();
    ASSERT_NE(fadeC, nullptr);
    // The scene already holds the fader from SetUp(). The prefab's later one is expected as the
    // instance here, whereas playCountDown keeps the first one created.
    EXPECT_EQ(fadeInOut::instance.get(), fadeC);
    ASSERT_TRUE(fadeC->FadeImage);
    EXPECT_FALSE(fadeC->FadeImage->enabled());
    EXPECT_FALSE(fadeC->FadeImage->raycastTarget) << "an overlay left on must not swallow touches";
    // Anchors from (0, 0) to (1, 1) stretch the image over the whole of its parent.
    EXPECT_EQ(fadeC->FadeImage->anchorMin, eng::Vec2(0, 0));
    EXPECT_EQ(fadeC->FadeImage->anchorMax, eng::Vec2(1, 1));

    auto* c = countdown.getComponent<playCountDown>();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(playCountDown::instance.get(), c);
    ASSERT_EQ(c->countDown.size(), 4u);
    ASSERT_EQ(c->CD_camera.size(), 4u);
    ASSERT_TRUE(c->disableControls);
    auto* block = c->disableControls->getComponent<eng::Image>();
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(block->raycastTarget);
    EXPECT_EQ(block->anchorMin, eng::Vec2(0, 0));
    EXPECT_EQ(block->anchorMax, eng::Vec2(1, 1));
    // Above the race controls and the fade, so the digits read at once.
    const auto* canvas = c->disableControls->getComponentInParent<eng::Canvas>();
    ASSERT_NE(canvas, nullptr);
    EXPECT_GT(canvas->sortingOrder, fadeC->FadeImage->gameObject().getComponentInParent<eng::Canvas>()->sortingOrder);

    for (int k = 0; k < 4; ++k) {
        const auto i = static_cast<std::size_t>(k);
        ASSERT_TRUE(c->countDown[i] && c->CD_camera[i]) << k;
        EXPECT_FALSE(c->countDown[i]->activeSelf()) << k;
        EXPECT_FALSE(c->CD_camera[i]->activeSelf()) << k;
        // Each camera frames the car on the start point.
        const eng::Transform& cam = c->CD_camera[i]->transform();
        ASSERT_NE(c->CD_camera[i]->getComponent<eng::Camera>(), nullptr);
        const Vec3 toCar = glm::normalize(start + Vec3(0, 0.8f, 0) - cam.position());
        // The dot product of two unit vectors is the cosine of the angle between them, so a value
        // above cos 25°, about 0.906, puts the car within 25 degrees of the view axis.
        EXPECT_GT(glm::dot(cam.forward(), toCar), std::cos(glm::radians(25.0f))) << "camera " << k;
    }

    c->startCountDown();
    EXPECT_TRUE(c->disableControls->activeSelf());
    std::vector<std::string> shown;
    const double t0 = eng::Time::time();
    while (eng::Time::time() < t0 + 5.5) {
        engine->frame(kFrame);
        for (const auto& step : c->countDown) {
            // Asks for the whole hierarchy, so a digit under a hidden parent does not count as
            // shown.
            if (!step || !step->activeInHierarchy()) continue;
            const std::string text = step->getComponentInChildren<eng::Text>()->text;
            // A step stays for about 64 frames; noting the text only when it changes gives one
            // entry per step.
            if (shown.empty() || shown.back() != text) {
                shown.push_back(text);
                EXPECT_TRUE(fadeC->FadeImage->enabled());
                EXPECT_TRUE(fadeC->fadein);
            }
        }
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"3", "2", "1", "GO"}));
    EXPECT_FALSE(countdown.activeSelf());
    EXPECT_FALSE(fadeC->FadeImage->enabled()) << "the last fade-in has cleared the screen";
}

} // namespace
