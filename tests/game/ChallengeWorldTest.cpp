// The challenge world's rules, played in the generated scene "ChallengeWorld": objective points
// and their panels, starting, completing and failing a course, rewards and the stored levels,
// the street-X bar, the countdowns, the parkour respawn, pause, leave, home and nitro, the car
// the world drives, and stored values that cannot be right.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "challenge/CashCountUp.h"
#include "challenge/LevelManagerParkOur.h"
#include "challenge/LevelManagerStreetX.h"
#include "challenge/LevelManagerTimeTrail.h"
#include "game/support/ChallengeWorldFixture.h"
#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "platform/input/Input.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "state/Prefs.h"

namespace {

using challengetest::ChallengeWorldFixture;

// Tests seed the store, load the world and then act on it through the Manager and the car's
// contacts. Results are read back from the scene objects and from the store. A test that loops
// over cases calls fresh() first in each pass, because pay and levels stored by one case would
// upset the zero balance the next one expects.
class ChallengeWorldTest : public ChallengeWorldFixture {
protected:
    // Puts the player's car at rest on a pose and lets the physics see it there.
    void teleport(Manager& m, const eng::Vec3& at, const eng::Quat& rotation = eng::Quat(1, 0, 0, 0)) {
        eng::GameObject& car = *m.playerCar();
        car.transform().setPositionAndRotation(at, rotation);
        // Both velocities are cleared because a car still moving from an earlier step would drift
        // off the pose during the frames below. A car without a Rigidbody just gets the pose.
        if (auto* body = car.getComponent<eng::Rigidbody>()) {
            body->setVelocity(eng::Vec3(0.0f));
            body->setAngularVelocity(eng::Vec3(0.0f));
        }
        // Trigger contacts are noticed in physics steps, so callers can check panels, gates and
        // boxes straight after this returns.
        frames(3);
    }
    // The car does not travel to the target: it is set down 0.3 above the target's origin, turned
    // the same way, and the overlap sets off the contact. Whatever lies between the two places is
    // not touched.
    void driveInto(Manager& m, const eng::GameObject& target) {
        teleport(m, target.transform().position() + eng::Vec3(0, 0.3f, 0), target.transform().rotation());
    }
    static eng::GameObject* point(const char* name) { return eng::scene().find(std::string("ObjectivePoints/") + name); }
    // Reads the store rather than the Manager, so the tests check what would survive a restart. An
    // absent key reads as 0, the same as the first level.
    int level(int mode) { return store().getInt(Manager::levelKey(mode)->name, 0); }
    int cash() { return store().getInt("cash", 0); }
    // activeInHierarchy also takes the parents into account, so an object under a hidden parent is
    // not shown. An unset reference counts as not shown too.
    static bool shown(const eng::Ref<eng::GameObject>& o) { return o && o->activeInHierarchy(); }
    static std::string text(const eng::Ref<eng::Text>& t) { return t ? t->text : "<none>"; }
};

// The reward on the panel and the cash paid are separate fields because they can differ: street-X
// level index 6 shows 2500 but pays 3000. Levels count from 0.
struct Offer {
    const char* point;
    int mode;
    int level;
    const char* shown;
    int paid;
};
// The indices cover the first level, one in the middle and the last. Index 9 is needed for the
// wrap back to the first level after next.
const Offer kOffers[] = {
    {"ParkourPoint", Manager::kParkour, 0, "500", 500},
    {"StreetXPoint", Manager::kStreetX, 6, "2500", 3000},
    {"TimeTrailPoint", Manager::kTimeTrail, 9, "4000", 4000},
};

// The last branch takes every mode that is neither parkour nor street-X, so pass one of the three
// course modes, not free drive.
eng::GameObject* panelOf(Manager& m, int mode) {
    return mode == Manager::kParkour ? m.parkourObjectivePanel.get()
           : mode == Manager::kStreetX ? m.streetObjectivePanel.get()
                                        : m.timeTrailObjectivePanel.get();
}

TEST_F(ChallengeWorldTest, AnObjectivePointShowsItsPanelWithTheRewardOfTheNextLevel) {
    for (const Offer& o : kOffers) {
        SCOPED_TRACE(o.point);
        fresh();
        store().setInt(Manager::levelKey(o.mode)->name, o.level);
        Manager& m = load();
        eng::GameObject* p = point(o.point);
        ASSERT_NE(p, nullptr);
        EXPECT_FALSE(panelOf(m, o.mode)->activeSelf());
        driveInto(m, *p);
        EXPECT_TRUE(panelOf(m, o.mode)->activeSelf());
        // Each label in the list carries the reward, whichever mode's point was entered.
        for (const auto& t : m.rewardedTextObjective) EXPECT_EQ(text(t), o.shown);
        // The completion panel's label and the count-up's end value are already filled on entering
        // the point, long before the course is finished.
        EXPECT_EQ(text(m.rewardedTextComplete), o.shown);
        EXPECT_EQ(m.countAnimation->finalValue, std::stoi(o.shown));
        // Moving the car well away ends the contact with the point, which must close the panel
        // again.
        teleport(m, eng::Vec3(0, 0.6f, -60));
        EXPECT_FALSE(panelOf(m, o.mode)->activeSelf());
    }
}

TEST_F(ChallengeWorldTest, ACompletionPaysItsLevelOnceAndNextMovesTheStoredLevelOn) {
    for (const Offer& o : kOffers) {
        SCOPED_TRACE(o.point);
        fresh();
        store().setInt(Manager::levelKey(o.mode)->name, o.level);
        Manager& m = load();
        // Entering the point comes before the start because it sets the reward texts and the
        // count-up's end value, which the label check after completion relies on.
        driveInto(m, *point(o.point));
        startChallenge(m, o.mode);
        eng::GameObject* course = m.course(o.mode, o.level);
        ASSERT_TRUE(course && course->activeInHierarchy());
        EXPECT_EQ(m.mode, o.mode);
        EXPECT_FALSE(shown(m.objectivePoints));
        // The course put the car on its start.
        eng::GameObject* start = course->transform().find("StartPos") ? &course->transform().find("StartPos")->gameObject() : nullptr;
        ASSERT_NE(start, nullptr);
        // One metre of tolerance leaves room for the car to settle on its wheels after being
        // placed.
        EXPECT_LT(glm::distance(m.playerCar()->transform().position(), start->transform().position()), 1.0f);

        // The second call must change nothing: the cash check below expects one reward, for
        // example 500 and not 1000.
        m.Complete();
        m.Complete();
        // The two runs bracket the delay: the first check falls 0.2 s before the outcome is due,
        // the second 0.2 s after it.
        runFor(Manager::kOutcomeDelay - 0.2);
        EXPECT_FALSE(shown(m.completePanel)) << "the panel waits for the victory effect";
        EXPECT_EQ(cash(), 0);
        runFor(0.4);
        EXPECT_TRUE(shown(m.completePanel));
        EXPECT_FALSE(course->activeSelf());
        EXPECT_EQ(cash(), o.paid);
        EXPECT_EQ(level(o.mode), o.level) << "the level moves on only with next";
        EXPECT_FALSE(m.torvan_controls->canControl);
        runFor(3.0); // the count-up runs in real time
        EXPECT_EQ(text(m.countAnimation->label), o.shown);

        m.onNext();
        // After the tenth level the challenge starts again at the first.
        EXPECT_EQ(level(o.mode), o.level < 9 ? o.level + 1 : 0);
        EXPECT_EQ(cash(), o.paid);
        EXPECT_EQ(m.mode, Manager::kFreeDrive);
        EXPECT_TRUE(shown(m.objectivePoints));
        EXPECT_TRUE(m.torvan_controls->canControl);
        m.Complete(); // nothing runs: a stray finish in free drive pays nothing
        runFor(Manager::kOutcomeDelay + 0.5);
        EXPECT_EQ(cash(), o.paid);
    }
}

TEST_F(ChallengeWorldTest, DoublingPaysTheLevelOnceMore) {
    store().setInt("parkourLevel", 6);
    Manager& m = load();
    // The car never enters an objective point in this test, so the reward texts and the count-up's
    // end value are set directly.
    m.RewardedTextsByLevel(6);
    startChallenge(m, Manager::kParkour);
    m.Complete();
    runFor(Manager::kOutcomeDelay + 0.2);
    EXPECT_EQ(cash(), 3000);
    m.showDoublePOpup();
    EXPECT_TRUE(shown(m.doublePopupShow));
    EXPECT_FALSE(shown(m.doubleButton));
    // Called twice to show that the doubling pays once: 3000 + 3000 = 6000, not 9000. The label
    // doubles the shown reward instead, 2 x 2500 = 5000.
    m.doubleRewad();
    m.doubleRewad();
    runFor(4.0);
    EXPECT_EQ(cash(), 6000);
    EXPECT_EQ(text(m.countAnimation->label), "5000");
}

TEST_F(ChallengeWorldTest, TimeRunningOutFailsTheCourseWithoutPayAndRetryPlaysItAgain) {
    store().setInt("timeTrailLevel", 2);
    Manager& m = load();
    startChallenge(m, Manager::kTimeTrail);
    LevelManagerTimeTrail* course = LevelManagerTimeTrail::instance.get();
    ASSERT_NE(course, nullptr);
    // Each second of the countdown ends on a frame: over the whole count it may run a frame late per second.
    runFor(course->totalSeconds * 1.02 + 0.2);
    EXPECT_TRUE(m.isFailed);
    EXPECT_TRUE(shown(m.failedEffect));
    EXPECT_EQ(text(course->timeText), "00:00");
    m.Complete(); // a finish after the failure is ignored
    runFor(Manager::kOutcomeDelay + 0.2);
    EXPECT_TRUE(shown(m.failedPanel));
    EXPECT_FALSE(shown(m.completePanel));
    EXPECT_EQ(cash(), 0);
    EXPECT_EQ(level(Manager::kTimeTrail), 2);

    // Retry keeps the same course object and rewinds it: full time, first gate, controls back on.
    // The stored level has not moved, so the same course is played.
    m.onRetry();
    EXPECT_FALSE(shown(m.failedPanel));
    EXPECT_FALSE(m.isFailed);
    EXPECT_EQ(LevelManagerTimeTrail::instance.get(), course);
    EXPECT_EQ(course->seconds, course->totalSeconds);
    EXPECT_EQ(course->currentCheckPoint, 0);
    EXPECT_TRUE(m.torvan_controls->canControl);
}

TEST_F(ChallengeWorldTest, CountdownsShowTheTimeLeftAndFailAtZeroUnlessTheCourseIsDone) {
    // With completeFirst the course is completed one second in. The clock must still run down to
    // 00:00, but without failing the course.
    struct Case {
        int mode;
        int seconds;
        bool completeFirst;
    };
    const Case cases[] = {{Manager::kStreetX, 90, false}, {Manager::kTimeTrail, 90, false},
                          {Manager::kStreetX, 3, true}, {Manager::kTimeTrail, 3, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", " << c.seconds << " s"
                                        << (c.completeFirst ? ", completed first" : ""));
        fresh();
        Manager& m = load();
        m.Traffic->setActive(false); // nothing here needs it: the run is long
        // The course is fetched from the Manager before it is started, because its seconds have to
        // be changed before the countdown begins.
        eng::GameObject* courseObject = m.course(c.mode, 0);
        eng::Ref<eng::Text> time;
        if (c.mode == Manager::kStreetX) {
            auto* course = courseObject->getComponent<LevelManagerStreetX>();
            course->totalSeconds = c.seconds;
            time = course->timeText;
        } else {
            auto* course = courseObject->getComponent<LevelManagerTimeTrail>();
            course->totalSeconds = c.seconds;
            time = course->timeText;
        }
        startChallenge(m, c.mode);
        frames(2);
        EXPECT_EQ(text(time), "") << "the first display comes a second after the start";
        runFor(1.0);
        // One second has gone: 90 - 1 = 89 s is shown as 01:29, and 3 - 1 = 2 s as 00:02.
        EXPECT_EQ(text(time), c.seconds == 90 ? "01:29" : "00:02");
        if (c.completeFirst) m.Complete();
        // Each second of the countdown ends on a frame: over the whole count it may run a frame
        // late per second.
        runFor((c.seconds - 1) * 1.02);
        EXPECT_EQ(m.isFailed, !c.completeFirst);
        EXPECT_EQ(text(time), "00:00");
    }
}

TEST_F(ChallengeWorldTest, StreetXBoxesBreakTheBarRisesOnYellowAndFallsOnRed) {
    Manager& m = load();
    startChallenge(m, Manager::kStreetX);
    LevelManagerStreetX* course = LevelManagerStreetX::instance.get();
    ASSERT_NE(course, nullptr);
    // With 10 points for a full bar each yellow box is worth a tenth, which gives the fill checks
    // round numbers.
    course->totalPointsForFill = 10;
    std::vector<eng::GameObject*> yellow, red;
    for (const auto& b : course->allHitingObjects) {
        ASSERT_TRUE(b && b->activeInHierarchy()) << "every box stands when the course starts";
        (b->compareTag("hitYellow") ? yellow : red).push_back(b.get());
    }
    // The steps below use yellow boxes 0 to 9 and red boxes 0 and 1, so a course with fewer would
    // be indexed out of range.
    ASSERT_GE(yellow.size(), 10u);
    ASSERT_GE(red.size(), 2u);
    // Calls the course's handlers directly with the box's own collider, so the car need not visit
    // each box. ASSERT_NE returns from the lambda alone: after a missing collider the test is
    // marked failed but carries on.
    const auto hit = [&](eng::GameObject* box) {
        eng::Collider* c = box->getComponent<eng::Collider>();
        ASSERT_NE(c, nullptr);
        box->compareTag("hitYellow") ? course->HitYellowObjects(*c) : course->HitRed(*c);
    };
    hit(red[0]);
    EXPECT_EQ(course->scoreValue, 0.0f) << "a red box never takes the score below 0";
    EXPECT_FALSE(red[0]->activeSelf());
    // A box driven into breaks through the car's own contacts.
    driveInto(m, *yellow[0]);
    EXPECT_FALSE(yellow[0]->activeSelf());
    EXPECT_EQ(course->scoreValue, 1.0f);
    EXPECT_TRUE(m.boxBreaking->isPlaying());
    // The score goes from 1 to 9 with these eight boxes, then the red one takes it to 8, and 8 /
    // 10 fills the bar to 0.8.
    for (int i = 1; i < 9; ++i) hit(yellow[static_cast<std::size_t>(i)]);
    hit(red[1]);
    EXPECT_FLOAT_EQ(m.fillBar->fillAmount(), 0.8f);
    EXPECT_FALSE(m.isComplete);
    // The score is 8, so with the bar at 9 points the next yellow box fills it exactly. At 10
    // points it would stop at 9 and not complete.
    course->totalPointsForFill = 9;
    hit(yellow[9]);
    EXPECT_TRUE(m.isComplete) << "a full bar completes the course";

    m.onLeave();
    // Leaving empties the bar and puts out the boxes still standing as well as the broken ones.
    EXPECT_EQ(m.fillBar->fillAmount(), 0.0f);
    for (const auto& b : course->allHitingObjects) EXPECT_FALSE(b->activeSelf());
}

TEST_F(ChallengeWorldTest, TimeTrialGatesLightOneAtATimeAndTheLastCompletes) {
    store().setInt("timeTrailLevel", 4);
    Manager& m = load();
    startChallenge(m, Manager::kTimeTrail);
    LevelManagerTimeTrail* course = LevelManagerTimeTrail::instance.get();
    const int gates = static_cast<int>(course->checkPoints.size());
    ASSERT_EQ(gates, 8);
    EXPECT_EQ(text(course->totalCheckpointsText), "/8");
    for (int i = 0; i < gates; ++i) {
        // Exactly one gate is lit before each pass. A gate that stayed lit behind the car or came
        // on too early fails here.
        for (int k = 0; k < gates; ++k) EXPECT_EQ(course->checkPoints[static_cast<std::size_t>(k)]->activeSelf(), k == i);
        driveInto(m, *course->checkPoints[static_cast<std::size_t>(i)]);
        if (i < gates - 1) {
            EXPECT_EQ(text(course->checkPointsText), std::to_string(i + 1));
        }
    }
    EXPECT_EQ(text(course->checkPointsText), "8");
    EXPECT_TRUE(m.isComplete);
}

TEST_F(ChallengeWorldTest, RespawnPutsTheCarOnTheCheckpointBeforeTheLitOne) {
    Manager& m = load();
    startChallenge(m, Manager::kParkour);
    LevelManagerParkOur* course = LevelManagerParkOur::active();
    ASSERT_NE(course, nullptr);
    ASSERT_GE(course->checkPoints.size(), 2u);
    EXPECT_TRUE(shown(m.respawnButton));
    EXPECT_FALSE(shown(m.Traffic));
    const eng::Vec3 away(course->startPos->transform().position() + eng::Vec3(30, 0, 0));
    teleport(m, away);
    // No gate has been passed yet, so the respawn goes to the start position. After the first gate
    // it goes to that gate, although the gate itself is switched off by then.
    m.Respawn();
    EXPECT_LT(glm::distance(m.playerCar()->transform().position(), course->startPos->transform().position()), 0.01f);

    eng::GameObject* first = course->checkPoints[0].get();
    driveInto(m, *first);
    EXPECT_EQ(course->currentCheckPoint, 1);
    EXPECT_FALSE(first->activeSelf());
    EXPECT_TRUE(course->checkPoints[1]->activeSelf());
    driveInto(m, *first); // the passed gate is out: nothing happens
    EXPECT_EQ(course->currentCheckPoint, 1);
    teleport(m, away);
    // Set after teleport(), which clears the velocity itself. Otherwise the check below could not
    // show that Respawn() stops the car.
    m.playerRigid->setVelocity(eng::Vec3(5, 0, 0));
    m.Respawn();
    // No frame runs between the respawn and this check, so the car has had no time to fall or roll
    // and 0.01 is enough.
    EXPECT_LT(glm::distance(m.playerCar()->transform().position(), first->transform().position()), 0.01f);
    EXPECT_EQ(m.playerRigid->velocity(), eng::Vec3(0.0f));

    // The finish gate completes the course.
    eng::GameObject* finish = course->gameObject().transform().find("Finish") ? &course->gameObject().transform().find("Finish")->gameObject() : nullptr;
    ASSERT_NE(finish, nullptr);
    driveInto(m, *finish);
    EXPECT_TRUE(m.isComplete);
}

TEST_F(ChallengeWorldTest, ABurningBarrelThrowsTheCarUpAndGoesOut) {
    store().setInt("parkourLevel", 2);
    Manager& m = load();
    startChallenge(m, Manager::kParkour);
    eng::GameObject* course = m.course(Manager::kParkour, 2);
    eng::Transform* barrel = course->transform().find("Fire0");
    ASSERT_NE(barrel, nullptr) << "the course has a burning barrel";
    eng::Transform* flames = barrel->find("Flames");
    ASSERT_TRUE(flames && flames->gameObject().compareTag("Fire"));
    // The contact is with the tagged flames, a child of the barrel, yet the whole barrel must go
    // out.
    driveInto(m, flames->gameObject());
    EXPECT_FALSE(barrel->gameObject().activeSelf());
    // teleport() cleared the velocity and gravity pulls down, so an upward speed can come only
    // from the blast.
    EXPECT_GT(m.playerRigid->velocity().y, 2.0f);
    EXPECT_TRUE(m.ExplodsSound->isPlaying());
    EXPECT_TRUE(m.explodsEffect->isPlaying());
}

TEST_F(ChallengeWorldTest, PauseLeaveAndHomeRestoreTheTimeScale) {
    Manager& m = load();
    m.onPause();
    EXPECT_EQ(eng::Time::timeScale(), 0.0f);
    EXPECT_FALSE(m.leaveButton->activeSelf()) << "nothing to leave in free drive";
    m.onResume();
    EXPECT_EQ(eng::Time::timeScale(), 1.0f);

    store().setInt("timeTrailLevel", 3);
    startChallenge(m, Manager::kTimeTrail);
    m.onPause();
    EXPECT_TRUE(m.leaveButton->activeSelf());
    // Leaving is done from the pause, so it has to set the time scale back from 0 itself, as
    // onResume() is not called.
    m.onLeave();
    EXPECT_EQ(eng::Time::timeScale(), 1.0f);
    EXPECT_TRUE(shown(m.objectivePOPUP));
    EXPECT_EQ(text(m.objectiveText), "You have left the time trial mode!");
    EXPECT_EQ(text(m.TitleText), "ALERT");
    EXPECT_EQ(level(Manager::kTimeTrail), 3);
    EXPECT_FALSE(shown(m.timeTrailParent));
    EXPECT_EQ(m.mode, Manager::kFreeDrive);

    // A course left during its victory effect brings no panel and no pay afterwards.
    startChallenge(m, Manager::kStreetX);
    m.Complete();
    // This wait must stay shorter than kOutcomeDelay, so that the course is left while the outcome
    // is still pending. The run after onLeave() is longer than the whole delay and would show a
    // late panel or payment.
    runFor(1.0);
    m.onLeave();
    runFor(Manager::kOutcomeDelay + 0.5);
    EXPECT_FALSE(shown(m.completePanel));
    EXPECT_EQ(cash(), 0);

    m.onPause();
    m.onHome();
    EXPECT_EQ(eng::Time::timeScale(), 1.0f);
    EXPECT_TRUE(shown(m.loadingPanel));
}

TEST_F(ChallengeWorldTest, NitroRaisesTheTopSpeedWhileHeld) {
    Manager& m = load();
    EXPECT_EQ(m.torvan_controls->maxSpeed, Manager::kPlainTopSpeed);
    EXPECT_EQ(m.NOSEffect->alpha(), 0.0f);
    eng::Input::setKey("LeftShift", true);
    // The key is seen when a frame runs, so the speed and the effect are checked after frames,
    // both on pressing and on release.
    frames(2);
    EXPECT_EQ(m.torvan_controls->maxSpeed, Manager::kNitroTopSpeed);
    EXPECT_EQ(m.NOSEffect->alpha(), 1.0f);
    EXPECT_TRUE(m.NOSSound->isPlaying());
    eng::Input::setKey("LeftShift", false);
    frames(2);
    EXPECT_EQ(m.torvan_controls->maxSpeed, Manager::kPlainTopSpeed);
    EXPECT_EQ(m.NOSEffect->alpha(), 0.0f);
    EXPECT_EQ(m.torvan_cam->TPSMaximumFOV, 45.0f);
}

TEST_F(ChallengeWorldTest, TheWorldDrivesTheChallengeCarOrElseTheChosenCar) {
    struct Case {
        int currentPlayer; // -1: absent
        int currentCar;
        int drives;
        bool warns;
    };
    // Without currentPlayer the chosen car 3 drives; with it, 5 wins over 3. CurrentCar 40 names
    // no car, so car 0 drives and a warning is logged.
    const Case cases[] = {{-1, 3, 3, false}, {5, 3, 5, false}, {-1, 40, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "currentPlayer " << c.currentPlayer << ", CurrentCar " << c.currentCar);
        fresh();
        // The key is left out, not stored as -1, because its absence is what makes the world fall
        // back to CurrentCar.
        if (c.currentPlayer >= 0) store().setInt("currentPlayer", c.currentPlayer);
        store().setInt("CurrentCar", c.currentCar);
        // The capture has to exist before load(), since the car is chosen and the warning logged
        // while the world loads.
        eng::LogCapture log;
        Manager& m = load();
        EXPECT_EQ(m.playerCar(), m.player[static_cast<std::size_t>(c.drives)].get());
        EXPECT_TRUE(m.playerCar()->activeInHierarchy());
        EXPECT_EQ(eng::VehicleController::playerCar(), m.torvan_controls.get());
        // Counts list entries, not cars: more than one may be active as long as each is the very
        // car being driven.
        int activeCars = 0;
        for (const auto& p : m.player) activeCars += p->activeSelf() ? 1 : 0;
        EXPECT_GE(activeCars, 1);
        for (const auto& p : m.player)
            if (p->activeSelf()) {
                EXPECT_EQ(p.get(), m.playerCar());
            }
        EXPECT_EQ(log.contains("names no car"), c.warns);
        EXPECT_TRUE(m.torvan_cam->gameObject().activeSelf()) << "the race camera follows the car in the world";
    }
}

TEST_F(ChallengeWorldTest, StoredValuesThatCannotBeRightFallBackWithAWarning) {
    struct Case {
        const char* key;
        int asInt;            // used when text is null
        const char* asText;   // stored as a string instead
    };
    // Level indices run from 0 to 9, so -1 and 10 lie just outside on either side. The texts test
    // a value of the wrong type under the same keys.
    const Case cases[] = {{"parkourLevel", -1, nullptr}, {"parkourLevel", 10, nullptr}, {"parkourLevel", 0, "seven"},
                          {"cash", -5, nullptr}, {"cash", 0, "lots"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key + std::string(" = ") + (c.asText ? c.asText : std::to_string(c.asInt)));
        fresh();
        if (c.asText) store().setString(c.key, c.asText);
        else store().setInt(c.key, c.asInt);
        // These neighbouring values are valid and must come through unchanged, so a repair that
        // resets more than the bad key is caught at the end.
        store().setInt("streetXlLevel", 4);
        store().setInt("Coins", 77);
        store().setInt("CurrentCar", 2);
        eng::LogCapture log;
        Manager& m = load();
        frames(2);
        const bool levelCase = std::string(c.key) == "parkourLevel";
        // Holds for every case: the level cases store no cash at all, and the cash cases store a
        // value that must count as 0.
        EXPECT_EQ(text(m.cashText), "0");
        driveInto(m, *point("ParkourPoint"));
        EXPECT_EQ(text(m.rewardedTextObjective[0]), "500") << "the panel offers the course that will be played";
        startChallenge(m, Manager::kParkour);
        EXPECT_TRUE(m.course(Manager::kParkour, 0)->activeSelf());
        EXPECT_TRUE(log.contains(c.key)) << "a warning names the key";
        if (levelCase) {
            // The default of -99 tells a level really written back as 0 from a key that was merely
            // removed.
            EXPECT_EQ(store().getInt("parkourLevel", -99), 0);
        }
        m.Complete();
        runFor(Manager::kOutcomeDelay + 0.2);
        // A stored -5 must not be carried into the sum: the balance is 0 + 500 = 500, not 495.
        EXPECT_EQ(cash(), 500) << "the first pay starts the balance from 0";
        EXPECT_EQ(store().getInt("streetXlLevel", 0), 4);
        EXPECT_EQ(store().getInt("Coins", 0), 77);
        EXPECT_EQ(store().getInt("CurrentCar", 0), 2);
        // This key was never stored, and falling back on another key must not create it.
        EXPECT_EQ(store().hasKey("timeTrailLevel"), false);
    }
}

} // namespace
