// The camera shake: jitter around the rest angles for the shake's duration, the restore at the
// end with the landing-shake permission cleared, the small shake and the stop, and the race
// camera rig that carries it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "camera/CameraShake.h"
#include "camera/RaceCamera.h"
#include "platform/core/Time.h"
#include "platform/core/Transform.h"
#include "race/GameManager.h"
#include "support/EngineFixture.h"

namespace {

using eng::Quat;
using eng::Vec3;

// Frame length in seconds. At this step a shake of 0.3 seconds lasts about 15 frames with a
// decreaseFactor of 1.
constexpr double kDt = 0.02;

// The angle in degrees of the turn from one rotation to the other. The dot product is made
// absolute because q and -q are the same rotation, and capped at 1 because rounding could push it
// above, where acos gives NaN.
float angleBetween(const Quat& a, const Quat& b) {
    const float d = std::min(1.0f, std::abs(glm::dot(glm::normalize(a), glm::normalize(b))));
    return glm::degrees(2.0f * std::acos(d));
}

class CameraShakeTest : public enginetest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The first shake to start holds the instance, so one left from an earlier test would keep
        // the new one out.
        CameraShake::instance.reset();
        // The race controller stays on an inactive object: only its landing-shake flag is wanted.
        auto& gmObject = scene().createObject("GameManager");
        // Made inactive before the component is added, so that the controller doesn't wake; the
        // instance is then set by hand.
        gmObject.setActive(false);
        gm = gmObject.addComponent<GameManager>();
        GameManager::instance = gm;
    }
    void TearDown() override {
        GameManager::instance.reset();
        CameraShake::instance.reset();
        RaceCamera::instance.reset();
        // The time scale is static and one test leaves it at 0, which would freeze the tests that
        // follow.
        eng::Time::setTimeScale(1.0f);
        EngineTest::TearDown();
    }
    // A shake on an object at rest angles `rest`, after its first frame.
    CameraShake& spawn(Vec3 rest = Vec3(4, 10, 0), float duration = 0.3f) {
        auto& g = scene().createObject("Pivot");
        g.transform().setLocalEulerAngles(rest);
        auto* s = g.addComponent<CameraShake>();
        // Has to be set before the first frame, after which tempShakeDuration is expected to hold
        // it.
        s->shakeDuration = duration;
        frames(1, kDt);
        return *s;
    }
    static Quat rotationOf(const CameraShake& s) { return s.gameObject().transform().localRotation(); }

    GameManager* gm = nullptr;
};

TEST_F(CameraShakeTest, ShakeJittersAroundTheRestAnglesForItsDurationThenRestores) {
    // The factor divides the shake's length: 0.3 / (0.02 * 1) gives 15 frames, 0.3 / (0.02 * 2)
    // gives 7.5, so 7 or 8 pass.
    for (float factor : {1.0f, 2.0f}) {
        SCOPED_TRACE(factor);
        // Clears the hold of the previous pass, since the shake spawned next is expected to be the
        // instance.
        CameraShake::instance.reset();
        CameraShake& s = spawn();
        s.decreaseFactor = factor;
        EXPECT_EQ(CameraShake::instance.get(), &s);
        EXPECT_FLOAT_EQ(s.tempShakeDuration, 0.3f);
        const Quat rest = rotationOf(s);
        EXPECT_LT(angleBetween(eng::quatFromEuler(s.originalPos), rest), 1e-3f);

        gm->allowLandingJerk = true;
        s.shakecamera();
        int shaking = 0;
        float largest = 0.0f;
        std::vector<Quat> seen;
        // The cap of 100 frames ends the loop if the shake never does; the frame count check then
        // fails.
        while (s.shaketrue && shaking < 100) {
            frames(1, kDt);
            // The frame that ends the shake has already put the rest angles back, so it is neither
            // counted nor sampled.
            if (!s.shaketrue) break;
            ++shaking;
            const float off = angleBetween(rotationOf(s), rest);
            EXPECT_LE(off, 0.71f); // within shakeAmount degrees
            largest = std::max(largest, off);
            seen.push_back(rotationOf(s));
        }
        // The remaining time runs down by frame time x decreaseFactor.
        EXPECT_NEAR(shaking, 0.3 / (kDt * factor), 1.0);
        EXPECT_GT(largest, 0.2f);
        ASSERT_GE(seen.size(), 2u);
        EXPECT_GT(angleBetween(seen[0], seen[1]), 0.0f) << "a new offset every frame";
        EXPECT_LT(angleBetween(rotationOf(s), rest), 1e-3f);
        EXPECT_FALSE(s.shaketrue);
        EXPECT_FLOAT_EQ(s.tempShakeDuration, 0.3f);
        EXPECT_FALSE(gm->allowLandingJerk);
        // Removes this pass's shake, so the next factor starts with a single one.
        scene().destroy(s.gameObject());
        frames(1, kDt);
    }
}

TEST_F(CameraShakeTest, SmallShakeIsSofterAndStaysSo) {
    // One second is 50 frames, so the shake is still running after the 40 frames sampled below.
    CameraShake& s = spawn(Vec3(0.0f), 1.0f);
    const Quat rest = rotationOf(s);
    s.smallShakeCamera();
    EXPECT_FLOAT_EQ(s.shakeAmount, 0.5f);
    float largest = 0.0f;
    for (int i = 0; i < 40; ++i) {
        frames(1, kDt);
        largest = std::max(largest, angleBetween(rotationOf(s), rest));
    }
    // A little above 0.5 to allow for rounding; the lower limit shows that there was a shake at
    // all.
    EXPECT_LE(largest, 0.505f);
    EXPECT_GT(largest, 0.1f);
    EXPECT_TRUE(s.shaketrue);
    s.shakecamera(); // a plain shake keeps the softer amount
    EXPECT_FLOAT_EQ(s.shakeAmount, 0.5f);
}

TEST_F(CameraShakeTest, StopLeavesTheRotationAndTheRemainingTime) {
    CameraShake& s = spawn(Vec3(0, 20, 0), 1.0f);
    const Quat rest = rotationOf(s);
    gm->allowLandingJerk = true;
    s.shakecamera();
    frames(10, kDt);
    s.stopshakecamera();
    // The stop comes in mid-shake, so the pivot is held at a jittered angle, not at rest.
    const Quat held = rotationOf(s);
    const float left = s.tempShakeDuration;
    ASSERT_GT(angleBetween(held, rest), 0.0f);
    frames(10, kDt);
    EXPECT_FALSE(s.shaketrue);
    EXPECT_EQ(rotationOf(s), held);
    EXPECT_FLOAT_EQ(s.tempShakeDuration, left);
    EXPECT_TRUE(gm->allowLandingJerk) << "only a finished shake ends the permission";

    // Paused, a running shake keeps its remaining time.
    s.shakecamera();
    // shakecamera after a stop goes on from the time left and doesn't refill it. With a time scale
    // of 0 each frame's scaled time is 0, so nothing is taken off and the shake can't end.
    eng::Time::setTimeScale(0.0f);
    frames(10, kDt);
    EXPECT_FLOAT_EQ(s.tempShakeDuration, left);
    EXPECT_TRUE(s.shaketrue);
}

TEST_F(CameraShakeTest, ShakesTheNamedObjectAndTakesItsRestAnglesWhenEnabled) {
    auto& target = scene().createObject("Target");
    target.transform().setLocalEulerAngles(Vec3(0, 30, 0));
    // Set up inactive, as a scene file would fill the fields before the object wakes.
    auto& holder = scene().createObject("Holder");
    holder.setActive(false);
    auto* s = holder.addComponent<CameraShake>();
    s->camTransform = &target;
    s->shakeDuration = 0.2f;
    holder.setActive(true);
    // Added after the holder has woken, so it must not take over the instance.
    auto& second = scene().createObject("Second").addComponent<CameraShake>()->gameObject();
    frames(1, kDt);
    EXPECT_EQ(CameraShake::instance.get(), s) << "the first one started";
    // deltaAngle compares around the circle, so 30 and -330 degrees count as equal.
    EXPECT_NEAR(eng::deltaAngle(s->originalPos.y, 30.0f), 0.0f, 1e-3f);
    const Quat holderRest = holder.transform().localRotation();

    s->shakecamera();
    frames(3, kDt);
    EXPECT_GT(angleBetween(target.transform().localRotation(), eng::quatFromEuler(Vec3(0, 30, 0))), 0.0f);
    EXPECT_EQ(holder.transform().localRotation(), holderRest);
    // With the three frames above this makes 23, well past the 10 frames that 0.2 seconds need.
    frames(20, kDt);
    EXPECT_FALSE(s->shaketrue);

    // Enabled again after the object turned: the new angles are the rest.
    target.transform().setLocalEulerAngles(Vec3(0, 60, 0));
    // The rest angles are taken on enabling itself; no frame runs before the check.
    holder.setActive(false);
    holder.setActive(true);
    EXPECT_NEAR(eng::deltaAngle(s->originalPos.y, 60.0f), 0.0f, 1e-3f);
    EXPECT_EQ(second.getComponent<CameraShake>()->camTransform.get(), &second) << "its own object when not set";
}

TEST_F(CameraShakeTest, TheSameSeedGivesTheSameShake) {
    auto record = [&] {
        CameraShake& s = spawn();
        s.shakecamera();
        std::vector<Quat> out;
        for (int i = 0; i < 5; ++i) {
            frames(1, kDt);
            out.push_back(rotationOf(s));
        }
        return out;
    };
    const auto first = record();
    // Rebuilding the fixture by hand gives a new engine, so its random sequence starts over. The
    // recorded rotations are copies and outlive the old scene; the framework's own TearDown later
    // ends the second setup.
    TearDown();
    SetUp();
    // Compared exactly, without tolerance: the same seed must give identical rotations.
    EXPECT_EQ(record(), first);
}

TEST_F(CameraShakeTest, RaceCameraRigShakesItsPivot) {
    auto* tmpl = engine->resources().load<eng::GameObject>("Cameras/RaceCameraRig");
    ASSERT_NE(tmpl, nullptr);
    eng::GameObject& rig = scene().instantiate(*tmpl);
    frames(1, kDt);
    rig.setActive(true); // as the intro does
    frames(1, kDt);
    CameraShake* s = CameraShake::instance.get();
    ASSERT_NE(s, nullptr);
    eng::GameObject* pivot = rig.transform().find("pivot") ? &rig.transform().find("pivot")->gameObject() : nullptr;
    ASSERT_NE(pivot, nullptr);
    EXPECT_EQ(&s->gameObject(), pivot);
    EXPECT_EQ(s->camTransform.get(), pivot);
    EXPECT_GT(s->shakeDuration, 0.1f);
    EXPECT_LT(s->shakeDuration, 1.0f);

    const Quat rest = pivot->transform().localRotation();
    gm->allowLandingJerk = true;
    s->shakecamera();
    frames(2, kDt);
    EXPECT_GT(angleBetween(pivot->transform().localRotation(), rest), 0.0f);
    // The whole duration plus two frames, on top of the two already run, covers the fraction lost
    // in the cast and the frame that restores the angles.
    frames(static_cast<int>(s->shakeDuration / kDt) + 2, kDt);
    EXPECT_FALSE(s->shaketrue);
    EXPECT_LT(angleBetween(pivot->transform().localRotation(), rest), 1e-3f);
    EXPECT_FALSE(gm->allowLandingJerk);
}

} // namespace
