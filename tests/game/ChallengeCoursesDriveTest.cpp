// Every course of the challenge world driven by the autopilot, as a player starts it: the stored
// level picks the course, the objective panel's start button puts the car on it, the pop-up's OK
// starts the countdown, and the driving AI follows the course's own driving line at the world's
// top speed (60 km/h, no nitro). Each course must complete (the reward paid) and never fail;
// parkour, which has no countdown, must finish within its line at 13 m/s plus 12 s. Slow: it
// has its own CTest label, "slow". Prints a table of course, time used and time allowed.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "challenge/LevelManagerStreetX.h"
#include "challenge/LevelManagerTimeTrail.h"
#include "game/support/ChallengeWorldFixture.h"
#include "platform/core/Time.h"
#include "platform/vehicle/Autopilot.h"
#include "state/Prefs.h"

namespace {

constexpr double kParkourSpeed = 13.0; // m/s: parkour's allowance, as the timed courses'
constexpr double kParkourSlack = 12.0;

struct Course {
    int mode;
    int level;
};

struct Result {
    std::string course;
    double used = -1.0; // s from the countdown's start to the completion; -1: not completed
    double allowed = 0.0;
    bool failed = false;
};

std::vector<Result>& results() {
    static std::vector<Result> r;
    return r;
}

std::vector<Course> allCourses() {
    std::vector<Course> out;
    for (int mode = Manager::kParkour; mode <= Manager::kTimeTrail; ++mode)
        for (int level = 0; level < Manager::kLevels; ++level) out.push_back({mode, level});
    return out;
}

std::string courseName(const Course& c) {
    static const char* kinds[] = {"", "Parkour", "StreetX", "TimeTrail"};
    return std::string(kinds[c.mode]) + "_Level" + std::to_string(c.level + 1);
}

// Frames of 1/30 s: the physics steps stay 0.02 s, the drive costs half as many frame passes.
class ChallengeCoursesDrive : public challengetest::ChallengeWorldFixture,
                              public ::testing::WithParamInterface<Course> {
protected:
    ChallengeCoursesDrive() : ChallengeWorldFixture(1.0 / 30.0) {}

    static void TearDownTestSuite() {
        if (results().empty()) return;
        std::printf("\n%-18s %10s %10s %8s\n", "course", "used s", "allowed s", "result");
        for (const Result& r : results()) {
            char used[32];
            if (r.used >= 0.0) std::snprintf(used, sizeof used, "%.1f", r.used);
            else std::snprintf(used, sizeof used, "-");
            std::printf("%-18s %10s %10.0f %8s\n", r.course.c_str(), used, r.allowed,
                        r.failed ? "failed" : r.used >= 0.0 ? "done" : "DNF");
        }
        std::fflush(stdout);
        results().clear();
    }
};

TEST_P(ChallengeCoursesDrive, TheAutopilotCompletesTheCourseInItsTime) {
    const Course c = GetParam();
    store().setInt(Manager::levelKey(c.mode)->name, c.level);
    Manager& m = load();
    startChallenge(m, c.mode);
    const double startedAt = eng::Time::time();
    eng::GameObject* course = m.course(c.mode, c.level);
    ASSERT_NE(course, nullptr);
    ASSERT_TRUE(course->activeInHierarchy());
    eng::WaypointRoute* line = drivingLine(*course);
    ASSERT_NE(line, nullptr) << courseName(c) << " has no driving line";
    eng::Autopilot::engage(car(m), *line);

    Result r;
    r.course = courseName(c);
    if (c.mode == Manager::kStreetX) r.allowed = LevelManagerStreetX::instance->totalSeconds;
    else if (c.mode == Manager::kTimeTrail) r.allowed = LevelManagerTimeTrail::instance->totalSeconds;
    else r.allowed = line->length() / kParkourSpeed + kParkourSlack;
    const int paid = Manager::paidReward(c.level);
    while (eng::Time::time() - startedAt < r.allowed + 1.0 && !m.isComplete && !m.isFailed) frames(1);
    if (m.isComplete) r.used = eng::Time::time() - startedAt;
    r.failed = m.isFailed;
    runFor(Manager::kOutcomeDelay + 0.5);
    results().push_back(r);

    EXPECT_TRUE(m.isComplete) << r.course << " not completed in " << r.allowed << " s";
    EXPECT_FALSE(r.failed) << r.course;
    EXPECT_LE(r.used, r.allowed) << r.course;
    EXPECT_EQ(state::Prefs::get(state::keys::cash), m.isComplete ? paid : 0) << r.course;
}

INSTANTIATE_TEST_SUITE_P(EveryCourse, ChallengeCoursesDrive, ::testing::ValuesIn(allCourses()),
                         [](const ::testing::TestParamInfo<Course>& info) { return courseName(info.param); });

} // namespace
