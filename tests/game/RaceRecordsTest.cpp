#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "game/support/RaceSceneFixture.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/core/Transform.h"
#include "platform/input/Input.h"
#include "platform/vehicle/Autopilot.h"
#include "platform/vehicle/VehicleController.h"
#include "platform/vehicle/WaypointRoute.h"
#include "race/GhostFile.h"
#include "race/RaceGhost.h"
#include "race/RaceRecords.h"
#include "race/RaceTimer.h"
#include "state/Prefs.h"

namespace {

namespace fs = std::filesystem;

std::string readBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

// Files moved aside next to `file` ("<file>.corrupt-<time>").
int asideCopies(const fs::path& file) {
    int n = 0;
    if (!fs::exists(file.parent_path())) return 0;
    for (const auto& e : fs::directory_iterator(file.parent_path()))
        if (e.path().filename().string().rfind(file.filename().string() + ".corrupt-", 0) == 0) ++n;
    return n;
}

struct Timed {
    double seconds;
    eng::Vec3 position;
};

// Where a list of (race time, position) was at `seconds`, between the two entries round it.
eng::Vec3 along(const std::vector<Timed>& path, double seconds) {
    for (std::size_t i = 1; i < path.size(); ++i) {
        if (path[i].seconds < seconds) continue;
        const double span = path[i].seconds - path[i - 1].seconds;
        const float t = span > 0 ? static_cast<float>((seconds - path[i - 1].seconds) / span) : 1.0f;
        return glm::mix(path[i - 1].position, path[i].position, t);
    }
    return path.empty() ? eng::Vec3(0.0f) : path.back().position;
}

// Mode 1's first level, its finish line moved to the route about 320 m from the start so that a
// race takes seconds, not most of a minute.
class RaceRecordsTest : public racetest::RaceSceneFixture {
protected:
    static constexpr int kMode = 1, kLevel = 0;
    static constexpr float kFinishAlong = 250.0f;

    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("skyramp-records-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        dataDir = dir_;
        playIntro = true;
        RaceSceneFixture::SetUp();
    }
    void TearDown() override {
        RaceSceneFixture::TearDown();
        fs::remove_all(dir_);
    }

    fs::path ghostFile() const { return GhostFile::path(dir_, kMode, kLevel); }
    int best() { return state::Prefs::bestTimeMs(kMode, kLevel); }

    struct Run {
        bool finished = false;
        int ms = 0;
        std::vector<Timed> path;  // the car, each frame of the race
        std::vector<Timed> ghost; // the ghost car, each frame it showed
        bool newRecord = false;
        float progress = 0.0f;    // the route bar at the finish
        float routeShare = 0.0f;  // the share of the route's length the finish stands at
    };

    // A fresh start of the game on the same data directory, the race entered as the player enters
    // it (intro skipped, countdown), the autopilot driving with its top speed scaled by `speed`.
    // `during` runs every frame of the race with the race time.
    Run drive(float speed, const std::function<void(GameManager&, double)>& during = {}) {
        fresh();
        choose(kMode, kLevel);
        CameraHandler::tempAnimCam = 0;
        GameManager& gm = load();
        shortenLevel();
        EXPECT_TRUE(skipIntro());
        eng::VehicleController* car = eng::VehicleController::playerCar();
        eng::WaypointRoute* route = RaceTimer::levelRoute(engine->scene());
        if (!car || !route) {
            ADD_FAILURE() << "no car or route";
            return {};
        }
        eng::Autopilot::engage(*car, *route);
        car->maxSpeed *= speed;
        Run run;
        // A skipped race leaves the scene: these read as empty then.
        const eng::Ref<RaceTimer> timer = RaceTimer::instance;
        const eng::Ref<GameManager> controller = &gm;
        for (int f = 0; f < 60 * 60 && timer && !timer->finished() && !gm.raceOver(); ++f) {
            frames(1);
            if (!timer || !controller) break;
            if (during) during(gm, timer->seconds());
            if (!timer->running() && !timer->finished()) continue; // the finishing frame counts
            run.path.push_back({timer->seconds(), car->transform().position()});
            if (const RaceGhost* g = RaceGhost::instance.get(); g && g->ghostCar() && g->ghostCar()->activeInHierarchy())
                run.ghost.push_back({timer->seconds(), g->ghostCar()->transform().position()});
        }
        if (!timer || !controller) return run;
        run.finished = timer->finished();
        run.ms = timer->milliseconds();
        run.progress = timer->progress();
        run.routeShare = kFinishAlong / route->length();
        // The outcome the finish sequence hands over to a few seconds later.
        gm.levelComplete();
        run.newRecord = RaceRecords::instance && RaceRecords::instance->newRecordSet();
        frames(2); // the store is written at the end of a frame
        return run;
    }

    void shortenLevel() {
        eng::WaypointRoute* route = RaceTimer::levelRoute(engine->scene());
        eng::GameObject* finish = engine->scene().findWithTag("Complete");
        ASSERT_TRUE(route && finish);
        float along = 0.0f;
        int i = 1;
        for (; i < route->count() - 1 && along < kFinishAlong; ++i) along += glm::distance(route->position(i - 1), route->position(i));
        // Waypoints stand 1 m above the road; the finish line stands on it.
        finish->transform().setPositionAndRotation(route->position(i) - route->up(i) * 1.0f, route->rotation(i));
    }

    fs::path dir_;
};

// The record and the ghost: a first run sets both; a slower second run keeps both and races the
// first one's ghost, which goes where the first car went; a faster third run replaces both.
TEST_F(RaceRecordsTest, ARecordKeepsItsGhostUntilAFasterRunReplacesBoth) {
    // No ghost file yet: no ghost, and nothing to say about it.
    eng::LogCapture firstLog;
    const Run first = drive(0.85f);
    EXPECT_TRUE(first.ghost.empty());
    EXPECT_FALSE(firstLog.contains("Ghost")) << "a missing ghost was reported";
    ASSERT_TRUE(first.finished);
    EXPECT_GT(first.ms, 5000);
    EXPECT_TRUE(first.newRecord);
    EXPECT_NEAR(first.progress, first.routeShare, 0.03f) << "the route bar";
    EXPECT_EQ(best(), first.ms);
    const std::string firstGhost = readBytes(ghostFile());
    ASSERT_FALSE(firstGhost.empty()) << "no ghost was written";
    EXPECT_FALSE(fs::exists(ghostFile().string() + ".tmp"));
    GhostRun stored;
    std::string problem;
    ASSERT_TRUE(GhostFile::decode(firstGhost, stored, problem)) << problem;
    EXPECT_EQ(stored.timeMs, static_cast<std::uint32_t>(first.ms));
    EXPECT_NEAR(stored.duration(), first.ms / 1000.0, 0.05);

    const Run second = drive(0.65f);
    ASSERT_TRUE(second.finished);
    EXPECT_GT(second.ms, first.ms) << "the handicap did not slow the car";
    EXPECT_FALSE(second.newRecord);
    EXPECT_EQ(best(), first.ms);
    EXPECT_EQ(readBytes(ghostFile()), firstGhost) << "a slower run replaced the ghost";
    ASSERT_FALSE(second.ghost.empty()) << "the second race showed no ghost";
    EXPECT_NEAR(second.ghost.front().seconds, 0.0, 0.05) << "the ghost did not start with the clock";
    // At every frame of the second race the ghost stands where the first car was at that time.
    int compared = 0;
    for (const Timed& g : second.ghost) {
        if (g.seconds > first.ms / 1000.0) break;
        ASSERT_LT(glm::distance(g.position, along(first.path, g.seconds)), 0.1f) << "at " << g.seconds << " s";
        ++compared;
    }
    EXPECT_GT(compared, 300);
    // The ghost is not just following the player: by the end the first run is well ahead.
    const double late = first.ms / 1000.0 - 0.5;
    EXPECT_GT(glm::distance(along(second.ghost, late), along(second.path, late)), 5.0f);

    const Run third = drive(1.0f);
    ASSERT_TRUE(third.finished);
    ASSERT_LT(third.ms, first.ms);
    EXPECT_TRUE(third.newRecord);
    EXPECT_EQ(best(), third.ms);
    ASSERT_TRUE(GhostFile::decode(readBytes(ghostFile()), stored, problem)) << problem;
    EXPECT_EQ(stored.timeMs, static_cast<std::uint32_t>(third.ms));

    // Ghosts switched off in the settings: the next race loads none (the car is built from the
    // loaded one at the release).
    store().setInt(state::keys::ghostsOnOff.name, 0);
    engine->frame(0.0);
    fresh();
    choose(kMode, kLevel);
    load();
    ASSERT_TRUE(RaceGhost::instance);
    EXPECT_EQ(RaceGhost::instance->ghost(), nullptr);
    EXPECT_TRUE(fs::exists(ghostFile())) << "switched off is not thrown away";
}

// Races that set no record, whatever their time: revived, finished by the developer key, skipped
// and failed. Each starts from a slow stored record and its ghost, which stay as they were.
TEST_F(RaceRecordsTest, ARevivedSkippedFailedOrKeyFinishedRaceKeepsTheRecordAndTheGhost) {
    GhostRun old;
    old.mode = kMode;
    old.level = kLevel;
    old.timeMs = 9'999'000;
    old.samples = {GhostSample{{0, 31, 0}, {1, 0, 0, 0}}, GhostSample{{0, 31, 1}, {1, 0, 0, 0}}};
    const std::string oldGhost = GhostFile::encode(old);
    struct Case {
        const char* name;
        std::function<void(GameManager&, double)> during;
        bool reachesTheFinish; // and would have beaten the stored time
    };
    debugKeys = true;
    const Case cases[] = {
        {"revived", [done = false](GameManager& gm, double t) mutable {
             if (!done && t > 1.0) gm.videoWatched(), done = true;
         }, true},
        // Y down for a frame, then up: the key finishes the race on its release.
        {"developer key", [step = 0](GameManager&, double t) mutable {
             if (t > 2.0 && step < 2) eng::Input::setKey("Y", step++ == 0);
         }, true},
        {"skipped", [done = false](GameManager& gm, double t) mutable {
             if (!done && t > 2.0) gm.skipLevelGranted(), done = true;
         }, false},
        {"failed", [done = false](GameManager& gm, double t) mutable {
             if (!done && t > 2.0) gm.levelFail(), done = true;
         }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        store().setInt(state::keys::bestTime(kMode, kLevel), old.timeMs);
        store().setInt(state::keys::starterMode(kMode), kLevel);
        engine->frame(0.0);
        writeBytes(ghostFile(), oldGhost);
        const Run run = drive(1.0f, c.during);
        EXPECT_EQ(run.finished, c.reachesTheFinish);
        EXPECT_FALSE(run.newRecord);
        EXPECT_EQ(store().getInt(state::keys::bestTime(kMode, kLevel)), static_cast<int>(old.timeMs));
        EXPECT_EQ(readBytes(ghostFile()), oldGhost);
        eng::Input::releaseAll();
    }
}

// A ghost file that cannot be used is moved aside with one warning; the race goes on without it.
TEST_F(RaceRecordsTest, ADamagedGhostFileIsMovedAsideWithOneWarningAndTheRaceGoesOn) {
    GhostRun good;
    good.mode = kMode;
    good.level = kLevel;
    good.timeMs = 12'000;
    for (int i = 0; i < 60; ++i) good.samples.push_back({{0.0f, 31.0f, static_cast<float>(i)}, {1, 0, 0, 0}});
    const std::string bytes = GhostFile::encode(good);
    auto patched = [&](std::size_t at, std::initializer_list<unsigned char> with) {
        std::string b = bytes;
        for (unsigned char c : with) b[at++] = static_cast<char>(c);
        return b;
    };
    struct Case {
        const char* name;
        std::string bytes;
        const char* says;
    };
    const Case cases[] = {
        {"truncated", bytes.substr(0, bytes.size() - 30), "truncated"},
        {"empty", "", "empty"},
        {"wrong magic", patched(0, {'P', 'N', 'G', ' '}), "magic"},
        {"wrong version", patched(4, {9, 0}), "version 9"},
        {"huge sample count", patched(20, {0xff, 0xff, 0xff, 0x7f}), "sample count"},
        {"flipped byte", patched(40, {0x5a}), "checksum"},
        {"another level's", [&] {
             GhostRun other = good;
             other.level = 3;
             return GhostFile::encode(other);
         }(), "level index 3"},
    };
    // The first case in a race; the others straight through the reader the race loads with.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool race = &c == &cases[0];
        writeBytes(ghostFile(), c.bytes);
        eng::LogCapture log;
        if (race) {
            choose(kMode, kLevel);
            load();
        } else {
            GhostRun run;
            EXPECT_EQ(GhostFile::read(ghostFile(), run, kMode, kLevel), GhostFile::Read::Bad);
        }
        int warnings = 0;
        for (const auto& line : log.lines())
            if (line.level != eng::LogLevel::Info && line.text.find(ghostFile().string()) != std::string::npos) {
                ++warnings;
                EXPECT_NE(line.text.find(c.says), std::string::npos) << line.text;
            }
        EXPECT_EQ(warnings, 1);
        EXPECT_FALSE(fs::exists(ghostFile()));
        EXPECT_EQ(asideCopies(ghostFile()), 1);
        if (race) {
            ASSERT_TRUE(skipIntro());
            // The release comes with the last step of the countdown.
            runFor((playCountDown::kSteps - 1) * playCountDown::kStepSeconds + 0.2);
            EXPECT_TRUE(RaceTimer::instance && RaceTimer::instance->running()) << "the race did not go on";
            EXPECT_EQ(RaceGhost::instance->ghost(), nullptr);
            EXPECT_EQ(RaceGhost::instance->ghostCar(), nullptr);
        }
        fs::remove_all(ghostFile().parent_path());
    }
}

// The clock: from the release, held by the pause, shown as m:ss.hh.
TEST_F(RaceRecordsTest, TheClockStartsAtTheReleaseAndHoldsThroughAPause) {
    for (const auto& [ms, text] : {std::pair{0, "0:00.00"}, std::pair{-5, "0:00.00"}, std::pair{65'439, "1:05.43"},
                                   std::pair{59'999, "0:59.99"}, std::pair{754'000, "12:34.00"},
                                   std::pair{6'000'009, "100:00.00"}})
        EXPECT_EQ(RaceTimer::format(ms), text);

    choose(kMode, kLevel);
    GameManager& gm = load();
    ASSERT_TRUE(skipIntro());
    const RaceTimer& timer = *RaceTimer::instance;
    EXPECT_FALSE(timer.running()) << "the clock ran during the countdown";
    runFor(playCountDown::kSteps * playCountDown::kStepSeconds);
    ASSERT_TRUE(timer.running());
    const double atRelease = timer.seconds();
    EXPECT_LT(atRelease, 1.1);
    runFor(2.0);
    EXPECT_NEAR(timer.seconds() - atRelease, 2.0, 0.05);
    EXPECT_GT(timer.progress(), 0.0f);
    EXPECT_FLOAT_EQ(timer.progressFill->fillAmount(), timer.progress());
    gm.gamePause();
    const double paused = timer.seconds();
    runFor(3.0);
    EXPECT_EQ(timer.seconds(), paused);
    gm.Resume();
    runFor(1.0);
    EXPECT_NEAR(timer.seconds() - paused, 1.0, 0.05);
    frames(1);
    EXPECT_EQ(timer.timeText->text, RaceTimer::format(timer.milliseconds()));
}

} // namespace
