/*
 * Checks the app's command driver from both sides: some tests start the real binary, feed it JSON
 * lines and read back one JSON answer per line, others build an engine and a driver in the test
 * process and call them directly. Commands run in order and share one game state, so later answers
 * depend on earlier commands, and the checks pick answers by their position in the script.
 * Separate program runs within a fixture test share only what lies in its data directory. The
 * in-process tests hand the driver a step callback, which decides whether a run command moves the
 * engine or merely counts frames.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/CommandLine.h"
#include "app/Driver.h"
#include "platform/device/Application.h"
#include "platform/core/Scene.h"
#include "platform/store/KeyValueStore.h"
#include "platform/vehicle/VehicleController.h"
#include "platform/vehicle/VehicleInputOverride.h"
#include "platform/vehicle/VehicleRegistry.h"
#include "platform/vehicle/VehicleSettings.h"
#include "race/GameManager.h"

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Runs the real binary in headless mode on a list of commands and returns its answers.
struct DriverRun {
    // Stays -1 when the program did not exit by itself, for example when a signal ended it, so it
    // can't be mistaken for a real exit status.
    int exitCode = -1;
    // In output order. With one answer per command, answers[i] belongs to the i-th command, so a
    // command added in the middle of a script shifts the indices checked after it.
    std::vector<json> answers;
    std::string errors;
};

// Gives each test a scratch directory of its own. Files below it live until the test ends, so two
// calls of run() in one test see the same saved data, while two tests never do.
class DriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs running side by side apart, and the test name keeps
        // the tests within one program apart.
        dir = fs::temp_directory_path() / ("skyramp-driver-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A killed earlier run may have left a directory of the same name, and its saved values
        // would leak into this test.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Writes the commands to a file, runs the binary on it through the shell and collects exit
    // code, answers and error text. The extra flags come after the default ones, and tests that
    // pass their own --assets count on the later one being used.
    DriverRun run(const std::vector<json>& commands, const std::string& flags = "") {
        const fs::path in = dir / "in.jsonl", out = dir / "out.jsonl", err = dir / "err.log";
        {
            std::ofstream f(in);
            // A JSON string is written as its bare text, without quotes, which lets a test send a
            // line that isn't JSON at all. Everything else is written as a one-line dump, as the
            // program reads one command per line.
            for (const auto& c : commands) f << (c.is_string() ? c.get<std::string>() : c.dump()) << "\n";
        }
        const std::string cmd = std::string("'") + SKYRAMP_BINARY + "' --headless --data-dir '" + (dir / "data").string() +
                                "' --assets '" SKYRAMP_TEST_DATA "/assets' " + flags + " < '" + in.string() + "' > '" +
                                out.string() + "' 2> '" + err.string() + "'";
        DriverRun r;
        // Returns only once the program has ended, so the output files are complete when they are
        // read below.
        const int status = std::system(cmd.c_str());
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::ifstream o(out);
        // A line that is not valid JSON, or not valid UTF-8, makes the parse throw, which fails
        // the test. Nothing but answers may therefore appear on standard output.
        std::string line;
        while (std::getline(o, line)) r.answers.push_back(json::parse(line));
        std::ifstream e(err);
        std::stringstream es;
        es << e.rdbuf();
        r.errors = es.str();
        return r;
    }
    fs::path dir;
};

} // namespace

// In process, so the engine test's own component types are known.
TEST(DriverCommands, AnswersCoreCommandsOnARealScene) {
    eng::Engine::Config config;
    config.assetDir = SKYRAMP_TEST_DATA "/assets";
    eng::Engine engine(config);
    // The driver moves the game only through this callback, once per frame, so it has to pass the
    // step on to the engine for run commands to have an effect.
    app::Driver driver(engine, 1.0 / 60.0, [&](double dt) {
        engine.frame(dt);
        return true;
    });
    // The order matters: the scene must be loaded before its objects are asked for, and the field
    // and object queries stand on both sides of the setfield and move commands to show the change.
    const std::vector<json> commands = {
        {{"cmd", "set"}, {"key", "Coins"}, {"int", 1500}},
        {{"cmd", "load"}, {"scene", "Basic"}},
        {{"cmd", "run"}, {"frames", 30}},
        {{"cmd", "object"}, {"tag", "Player"}},
        {{"cmd", "field"}, {"component", "Holder"}, {"name", "target"}},
        {{"cmd", "setfield"}, {"component", "Holder"}, {"name", "target"}, {"value", {{"ref", "Marker1"}}}},
        {{"cmd", "field"}, {"component", "Holder"}, {"name", "target"}},
        {{"cmd", "call"}, {"component", "Recorder"}, {"method", "twice"}, {"args", {21}}},
        {{"cmd", "move"}, {"path", "Player"}, {"position", {1, 2, 3}}},
        {{"cmd", "object"}, {"path", "Player"}},
        {{"cmd", "get"}, {"key", "Coins"}},
        {{"cmd", "get"}, {"key", "Nothing"}},
        {{"cmd", "quit"}},
    };
    // Only the answers are filled here. No program is started, so the exit code keeps its default.
    DriverRun r;
    for (const auto& c : commands) r.answers.push_back(driver.execute(c));
    EXPECT_TRUE(driver.quitRequested());
    for (const auto& a : r.answers) EXPECT_TRUE(a["ok"].get<bool>()) << a.dump();
    EXPECT_EQ(r.answers[1]["scene"], "Basic");
    EXPECT_EQ(r.answers[2]["frame"], 31); // the load ran the scene's first frame
    // Game time includes the frame run by the load: 31 steps of 1/60 s, about 0.517 s.
    EXPECT_NEAR(r.answers[2]["time"].get<double>(), 31.0 / 60.0, 1e-9);
    EXPECT_EQ(r.answers[3]["path"], "Player");
    EXPECT_NEAR(r.answers[3]["position"][1].get<double>(), 5.0, 1e-6);
    EXPECT_EQ(r.answers[4]["value"], "Player");
    // Answer 4 read the same field before the setfield of answer 5, so the change from Player to
    // Marker1 comes from that command.
    EXPECT_EQ(r.answers[6]["value"], "Marker1");
    EXPECT_EQ(r.answers[7]["value"], 42);
    // The move was given whole numbers. The comparison still holds because the JSON library
    // compares integers and floating-point numbers by value.
    EXPECT_EQ(r.answers[9]["position"], json({1.0, 2.0, 3.0}));
    EXPECT_EQ(r.answers[10]["int"], 1500);
    // Asking for a key that was never set is a valid question: the answer is ok and says absent
    // instead of giving a value.
    EXPECT_EQ(r.answers[11]["absent"], true);
}

// Seven bad commands are followed by one good one. The last answer proves that the driver still
// works after every kind of refusal before it.
TEST_F(DriverTest, BadCommandsGetClearErrorsAndTheDriverGoesOn) {
    DriverRun r = run({json("this is not json"), {{"cmd", "fly"}}, {{"cmd", "load"}, {"scene", "BadRef"}},
                 {{"cmd", "field"}, {"component", "Nope"}, {"name", "x"}}, {{"cmd", "run"}, {"seconds", -1}},
                 {{"cmd", "set"}, {"key", "K"}}, {{"cmd", "key"}, {"key", "Enter"}}, {{"cmd", "get"}, {"key", "K"}}});
    // Refused commands don't change the exit status. It stays 0 as long as the program itself
    // could start and read its input.
    ASSERT_EQ(r.exitCode, 0);
    ASSERT_EQ(r.answers.size(), 8u);
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_FALSE(r.answers[i]["ok"].get<bool>()) << i;
        EXPECT_FALSE(r.answers[i]["error"].get<std::string>().empty());
    }
    // The message has to name the culprit: the unknown command, the scene file or the key.
    EXPECT_NE(r.answers[1]["error"].get<std::string>().find("fly"), std::string::npos);
    EXPECT_NE(r.answers[2]["error"].get<std::string>().find("BadRef.json"), std::string::npos);
    EXPECT_NE(r.answers[6]["error"].get<std::string>().find("Enter"), std::string::npos);
    // The earlier set for K had no value and was refused, so it must not have left an entry
    // behind.
    EXPECT_TRUE(r.answers[7]["absent"].get<bool>());
}

// The headless program plays the race as the window does: the car comes out, the countdown runs,
// and a race driven to the end is paid and opens the next level.
TEST_F(DriverTest, AHeadlessRunPlaysAWholeRace) {
    // The data directory starts empty, so all the coins read at the end were earned in this run.
    // The single frame before the button press lets the intro begin first.
    DriverRun r = run({{{"cmd", "load"}, {"scene", "Levels"}},
                       {{"cmd", "run"}, {"frames", 1}},
                       {{"cmd", "press"}, {"button", "GameManager.skipStartAnim"}},
                       {{"cmd", "autodrive"}, {"on", true}},
                       {{"cmd", "run"}, {"seconds", 50}},
                       {{"cmd", "get"}, {"key", "Coins"}},
                       {{"cmd", "get"}, {"key", "levels_11"}}},
                      "--assets '" SKYRAMP_SOURCE_ASSETS "'");
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    ASSERT_EQ(r.answers.size(), 7u) << r.errors;
    // Reading with a default turns a missing field into a plain failed check that prints the
    // answer, where a typed read of a missing field would throw.
    EXPECT_TRUE(r.answers[2].value("ok", false)) << "the intro's skip button: " << r.answers[2].dump();
    EXPECT_EQ(r.answers[3].value("engaged", false), true) << r.answers[3].dump();
    EXPECT_EQ(r.answers[5].value("int", 0), 1000) << r.answers[5].dump();
    EXPECT_EQ(r.answers[6].value("string", ""), "unlock") << r.answers[6].dump();
}

// The second run is a new process that shares only the data directory with the first, so both
// values must have reached the disk. The string and the float check that the type is kept too.
TEST_F(DriverTest, StoreSurvivesARestartOfTheProgram) {
    ASSERT_EQ(run({{{"cmd", "set"}, {"key", "Car2"}, {"string", "unlocked"}}, {{"cmd", "set"}, {"key", "traffic"}, {"float", 2.0}}})
                  .exitCode,
              0);
    DriverRun r = run({{{"cmd", "get"}, {"key", "Car2"}}, {{"cmd", "get"}, {"key", "traffic"}}});
    ASSERT_EQ(r.answers.size(), 2u);
    EXPECT_EQ(r.answers[0]["string"], "unlocked");
    EXPECT_EQ(r.answers[1]["float"], 2.0);
}

TEST_F(DriverTest, WrongFlagsAreRefusedWithTheReason) {
    // Covers a value out of range, a value of the wrong kind, an unknown flag and a malformed
    // size.
    for (const std::string flags : {"--dt 0", "--seed banana", "--frobnicate", "--windowed 12x"}) {
        SCOPED_TRACE(flags);
        DriverRun r = run({}, flags);
        // Status 2 stands for a bad command line, apart from the 3 given when the data directory
        // is in use.
        EXPECT_EQ(r.exitCode, 2);
        // Looks for the flag's name alone: "--dt 0" is cut to "--dt". For "--frobnicate" find()
        // returns npos, and substr() then keeps the whole string.
        EXPECT_NE(r.errors.find(flags.substr(0, flags.find(' '))), std::string::npos) << r.errors;
    }
}

TEST_F(DriverTest, TheFirstRaceOfARunPlaysTheStartRaceSound) {
    // The intro skipped at once: the countdown starts as early as it can.
    DriverRun r = run({{{"cmd", "load"}, {"scene", "Levels"}},
                       {{"cmd", "press"}, {"button", "GameManager.skipStartAnim"}},
                       {{"cmd", "run"}, {"frames", 2}},
                       {{"cmd", "sounds"}}},
                      "--assets '" SKYRAMP_SOURCE_ASSETS "'");
    ASSERT_EQ(r.answers.size(), 4u) << r.errors;
    const json playing = r.answers[3]["playing"];
    // Compares whole objects, so an entry matches only if it has exactly these two fields with
    // these values. Its place in the list doesn't matter.
    EXPECT_NE(std::find(playing.begin(), playing.end(), json{{"clip", "StartRace"}, {"source", "SoundManager/OtherSounds"}}),
              playing.end())
        << playing.dump();
}

// Runs one script twice, without and with the flag, so that the flag is the only difference
// between a race that pays nothing and one that pays once.
TEST_F(DriverTest, TheFinishKeyWorksOnlyWithDebugKeysAndPaysARaceOnce) {
    std::string error;
    EXPECT_NE(app::CommandLine::usage().find("--debug-keys"), std::string::npos);
    const auto plain = app::CommandLine::parse({"--headless"}, error);
    const auto debug = app::CommandLine::parse({"--headless", "--debug-keys"}, error);
    ASSERT_TRUE(plain && debug) << error;
    EXPECT_FALSE(plain->debugKeys);
    EXPECT_TRUE(debug->debugKeys);

    // Holds the key down for one frame and leaves it up for one. The frames in between let the
    // game see each state, so repeated taps count as separate presses.
    auto tapY = [](std::vector<json>& script) {
        script.push_back({{"cmd", "key"}, {"key", "Y"}, {"down", true}});
        script.push_back({{"cmd", "run"}, {"frames", 1}});
        script.push_back({{"cmd", "key"}, {"key", "Y"}, {"down", false}});
        script.push_back({{"cmd", "run"}, {"frames", 1}});
    };
    std::vector<json> script = {{{"cmd", "load"}, {"scene", "Levels"}}};
    // This tap comes straight after the load. The later three come after ten more seconds, and all
    // four together may pay no more than one prize.
    tapY(script);
    script.push_back({{"cmd", "run"}, {"seconds", 10}});
    for (int press = 0; press < 3; ++press) tapY(script);
    script.push_back({{"cmd", "run"}, {"seconds", 10}});
    script.push_back({{"cmd", "get"}, {"key", "Coins"}});
    for (const bool debug : {false, true}) {
        SCOPED_TRACE(debug ? "--debug-keys" : "a player's run");
        // Both passes use the same directory, so coins saved by one would otherwise show up in the
        // other.
        fs::remove_all(dir / "data");
        DriverRun r = run(script, std::string("--assets '" SKYRAMP_SOURCE_ASSETS "'") + (debug ? " --debug-keys" : ""));
        // One answer per command: the load, four for the first tap, a run, twelve for the three
        // taps, a run and the final get make 20.
        ASSERT_EQ(r.answers.size(), script.size()) << r.errors;
        // Without the flag Coins was never written, so the answer has no "int" and the default -1
        // shows up. With it the sum is 1000, not a multiple, despite the repeated presses.
        EXPECT_EQ(r.answers.back().value("int", -1), debug ? 1000 : -1) << r.answers.back().dump();
    }
}

// The fetch mode has to be chosen before the load, because loading the scene sets off the fetch.
TEST_F(DriverTest, RemoteWaitReturnsOnceTheFetchHasEnded) {
    for (const std::string mode : {"success", "failure", "pending"}) {
        SCOPED_TRACE(mode);
        DriverRun r = run({{{"cmd", "remote"}, {"fetch", mode}},
                           {{"cmd", "load"}, {"scene", "Levels"}}, // the ad service asks for the values
                           {{"cmd", "remote"}, {"wait", true}},
                           {{"cmd", "remote"}, {"wait", "soon"}}},
                          "--assets '" SKYRAMP_SOURCE_ASSETS "'");
        ASSERT_EQ(r.answers.size(), 4u) << r.errors;
        // In the pending mode too the wait must come back, and the answer then still says pending.
        // A wait that hung would block the test here.
        EXPECT_EQ(r.answers[2].value("lastFetch", ""), mode) << r.answers[2].dump();
        EXPECT_FALSE(r.answers[3].value("ok", true));
    }
}

namespace {

// The autopilot through the driver, in process on the real race scene.
class AutodriveTest : public ::testing::Test {
protected:
    // The vehicle settings and the input override are static and outlive an engine, so they are
    // cleared before a new one is built. The driver comes last because it is given a reference to
    // the engine.
    void SetUp() override {
        eng::VehicleSettings::reset();
        eng::VehicleInputOverride::clear();
        eng::Engine::Config c;
        c.seed = 1;
        engine = std::make_unique<eng::Engine>(c);
        driver = std::make_unique<app::Driver>(*engine, 1.0 / 60.0, [this](double dt) {
            engine->frame(dt);
            return true;
        });
    }
    // Takes things down in reverse order, since the driver refers to the engine, and clears the
    // static vehicle state again for whichever test comes next in this process.
    void TearDown() override {
        driver.reset();
        engine.reset();
        eng::VehicleSettings::reset();
        eng::VehicleInputOverride::clear();
    }
    json run(const json& cmd) { return driver->execute(cmd); }
    // Notes a failed command but doesn't stop the test. The answer is returned either way, so the
    // checks after it may fail as well; the first message is the one to read.
    json ok(const json& cmd) {
        json a = run(cmd);
        EXPECT_TRUE(a.value("ok", false)) << cmd.dump() << " -> " << a.dump();
        return a;
    }
    // Mode 1, level 1, the intro skipped and the countdown run: the car free on the start line.
    void race() {
        // Both keys are written before the load, so that the scene finds them when it starts.
        ok({{"cmd", "set"}, {"key", "ModeIs"}, {"int", 1}});
        ok({{"cmd", "set"}, {"key", "StarterMode1"}, {"int", 0}});
        ok({{"cmd", "load"}, {"scene", "Levels"}});
        ok({{"cmd", "press"}, {"button", "GameManager.skipStartAnim"}});
        // 4.2 s is about 252 frames of 1/60 s. A shorter run could end inside the countdown, and
        // the driving tests measure distance from here.
        ok({{"cmd", "run"}, {"seconds", 4.2}});
    }
    // Looks the car up afresh by its tag on each call. The tests take the growth of z as the
    // distance driven.
    double carZ() { return ok({{"cmd", "object"}, {"tag", "Player"}})["position"][2].get<double>(); }
    std::unique_ptr<eng::Engine> engine;
    std::unique_ptr<app::Driver> driver;
};

} // namespace

TEST_F(AutodriveTest, HandsThePlayersCarToTheLevelRouteAndBack) {
    race();
    const json on = ok({{"cmd", "autodrive"}, {"on", true}});
    EXPECT_TRUE(on["engaged"].get<bool>());
    EXPECT_EQ(on["route"].get<std::string>(), "Route"); // the level's own
    EXPECT_GT(on["waypoints"].get<int>(), 50);
    EXPECT_LE(on["currentWaypoint"].get<int>(), 1); // on the start line
    // The pointer is used until the end of the test, which holds because no scene is loaded after
    // this.
    eng::VehicleController* car = eng::VehicleController::playerCar();
    ASSERT_NE(car, nullptr);
    EXPECT_TRUE(car->externalController);
    const double start = carZ();
    ok({{"cmd", "run"}, {"seconds", 5}});
    // More than 40 units in 5 s, an average above 8 units per second from a standing start: enough
    // to tell real driving from a car that merely rolls.
    EXPECT_GT(carZ() - start, 40.0);
    EXPECT_GT(car->speed, 60.0f);

    const json off = ok({{"cmd", "autodrive"}, {"on", false}});
    EXPECT_FALSE(off["engaged"].get<bool>());
    // Tells whether this command ended an autodrive. The repeated off at the end of the test finds
    // none to end and still succeeds, with released false.
    EXPECT_TRUE(off["released"].get<bool>());
    EXPECT_FALSE(car->externalController);
    // The player's own inputs drive it again.
    ok({{"cmd", "input"}, {"throttle", 0.0}, {"brake", 1.0}});
    ok({{"cmd", "run"}, {"seconds", 3}});
    EXPECT_LT(car->forwardSpeed(), 5.0f);
    EXPECT_FALSE(ok({{"cmd", "autodrive"}, {"on", false}})["released"].get<bool>());
}

TEST_F(AutodriveTest, WithoutARouteTheCheckpointsLeadTheWay) {
    race();
    eng::GameObject* route = engine->scene().find("Route");
    ASSERT_NE(route, nullptr);
    // With the level's own route inactive, the autopilot has to build one, which carries a
    // different name in the answer.
    route->setActive(false);
    const json on = ok({{"cmd", "autodrive"}, {"on", true}});
    EXPECT_EQ(on["route"].get<std::string>(), "AutopilotRoute");
    // Every checkpoint, the finish line and a point past it.
    EXPECT_EQ(on["waypoints"].get<int>(), static_cast<int>(engine->scene().findGameObjectsWithTag("checkPoint").size()) + 2);
    const double start = carZ();
    ok({{"cmd", "run"}, {"seconds", 5}});
    EXPECT_GT(carZ() - start, 40.0);
    ok({{"cmd", "autodrive"}, {"on", false}});
    // The check for the built route follows one more frame, so the removal may finish within that
    // frame and need not happen inside the command.
    ok({{"cmd", "run"}, {"frames", 1}});
    EXPECT_EQ(engine->scene().find("AutopilotRoute"), nullptr);
}

TEST_F(AutodriveTest, RefusesBadRequestsWithTheReason) {
    struct Case {
        json cmd;
        const char* error;
    } cases[] = {
        {{{"cmd", "autodrive"}}, "\"on\""},
        {{{"cmd", "autodrive"}, {"on", "yes"}}, "true or false"},
        {{{"cmd", "autodrive"}, {"on", true}}, "no active player car"}, // the car taken out again
    };
    // Uses the plain load and not race(), as only the car's existence matters here, not a finished
    // countdown.
    ok({{"cmd", "load"}, {"scene", "Levels"}}); // the intro brings the car out on its first frame
    ASSERT_TRUE(GameManager::instance && GameManager::instance->tempPlayer);
    // Switching the object off and removing it from the registry leaves the driver neither way to
    // an active player car. The third command is well formed and fails for that reason alone.
    GameManager::instance->tempPlayer->setActive(false);
    eng::VehicleRegistry::deregisterPlayerVehicle();
    for (const auto& c : cases) {
        const json a = run(c.cmd);
        EXPECT_FALSE(a["ok"].get<bool>()) << c.cmd.dump();
        EXPECT_NE(a.value("error", "").find(c.error), std::string::npos) << a.dump();
    }
}

namespace {

// A driver whose frames cost nothing, so that bounds can be tried at their limit.
struct CountingDriver {
    // Members are built in the order they are declared, so the engine and the counter must stay
    // above the driver that uses them. The callback holds this object's address, so the object
    // must not be copied or moved.
    CountingDriver() : driver(engine, 1.0 / 60.0, [this](double) {
        ++frames;
        return true;
    }) {}
    eng::Engine engine;
    long frames = 0;
    app::Driver driver;
};

} // namespace

TEST(DriverCommands, BadLinesAndOutOfRangeValuesAreRefusedWithAnErrorInValidUtf8) {
    CountingDriver d;
    // Known values to start from. The refused commands below aim at the same keys, so a value
    // written by mistake would show.
    ASSERT_TRUE(d.driver.execute({{"cmd", "set"}, {"key", "Coins"}, {"int", 7}}).value("ok", false));
    ASSERT_TRUE(d.driver.execute({{"cmd", "set"}, {"key", "traffic"}, {"float", 2.0}}).value("ok", false));
    struct Case {
        std::string line;
        const char* problem;
    };
    // The cases lie on or just past a limit where they can: 86400.1 s against a day of 86400 s,
    // and -2147483649, one below the smallest 32-bit integer. 18446744073709551615 would turn into
    // -1 if forced into a signed 64-bit number. 1e400 is too large even for a double, so the
    // parser refuses it, while 1e300 fits a double but not a float, whose limit is about 3.4e38.
    const Case cases[] = {
        {"{\"cmd\":\"get\",\"key\":\"\xff\xfe\"}", "not a JSON command"},
        {R"({"cmd":"run","seconds":1e400})", "number overflow"},
        {"{\"cmd\":\"get\",\"key\":" + std::string(100000, '['), "nested deeper than 256"},
        {R"({"cmd":"run","seconds":1e12})", "one game day"},
        {R"({"cmd":"run","seconds":1e300})", "one game day"},
        {R"({"cmd":"run","seconds":86400.1})", "one game day"},
        {R"({"cmd":"run","frames":18446744073709551615})", "one game day"},
        {R"({"cmd":"run","frames":-1})", "one game day"},
        {R"({"cmd":"set","key":"Coins","int":99999999999})", "from -2147483648 to 2147483647"},
        {R"({"cmd":"set","key":"Coins","int":18446744073709551615})", "from -2147483648 to 2147483647"},
        {R"({"cmd":"set","key":"Coins","int":-2147483649})", "from -2147483648 to 2147483647"},
        {R"({"cmd":"set","key":"traffic","float":1e300})", "32-bit float range"},
        {R"({"cmd":"set","key":"traffic","float":-3.5e38})", "32-bit float range"},
    };
    for (const Case& c : cases) {
        // The nested case is over 100000 characters long, so only the start of each line goes into
        // the trace.
        SCOPED_TRACE(c.line.substr(0, 60));
        const json answer = d.driver.executeLine(c.line);
        EXPECT_FALSE(answer.value("ok", true));
        const std::string error = answer.value("error", "");
        EXPECT_NE(error.find(c.problem), std::string::npos) << error;
        // By default dump() throws on invalid UTF-8, so an error that quoted the raw bytes of the
        // first case would be caught here.
        EXPECT_NO_THROW((void)answer.dump()); // the strict writer: no invalid UTF-8 anywhere
    }
    // A refused run must be turned down before its first frame, not cut short at the limit.
    EXPECT_EQ(d.frames, 0);
    EXPECT_EQ(d.engine.store().getInt("Coins"), 7);
    EXPECT_EQ(d.engine.store().getFloat("traffic"), 2.0f);
    // The limits themselves are taken.
    for (const char* line : {R"({"cmd":"set","key":"Coins","int":2147483647})", R"({"cmd":"set","key":"Low","int":-2147483648})",
                             R"({"cmd":"run","seconds":86400})"})
        EXPECT_TRUE(d.driver.executeLine(line).value("ok", false)) << line;
    EXPECT_EQ(d.engine.store().getInt("Coins"), 2147483647);
    EXPECT_EQ(d.engine.store().getInt("Low"), -2147483648);
    // One day at 60 frames per second is 5184000 frames. The exact count also shows that no frame
    // is lost or added by rounding over so long a run.
    EXPECT_EQ(d.frames, 86400 * 60);
}

// Blocks the save, checks that the error is reported and the earlier file is whole, then clears
// the way and checks that the unsaved value was kept in memory and still gets written.
TEST(DriverCommands, AFailedSaveIsAnErrorAndTheOldFileStays) {
    const fs::path dir = fs::temp_directory_path() / ("skyramp-driver-save-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    {
        eng::Engine::Config config;
        config.dataDir = dir;
        eng::Engine engine(config);
        // The callback leaves the engine alone, so no frame can save the store behind the test's
        // back. The one frame that matters is called directly further down.
        app::Driver driver(engine, 1.0 / 60.0, [](double) { return true; });
        ASSERT_TRUE(driver.execute({{"cmd", "set"}, {"key", "Coins"}, {"int", 2100}}).value("ok", false));
        // Something in the way of the save's temporary file.
        fs::create_directories(dir / "store.json.tmp" / "blocker");
        const json answer = driver.execute({{"cmd", "set"}, {"key", "Coins"}, {"int", 100}});
        EXPECT_FALSE(answer.value("ok", true));
        EXPECT_NE(answer.value("error", "").find("could not be saved"), std::string::npos) << answer.dump();
        EXPECT_NE(answer.value("error", "").find("store.json.tmp"), std::string::npos) << answer.dump();
        std::ifstream in(dir / "store.json");
        std::stringstream text;
        text << in.rdbuf();
        // Searching for 2100 is unambiguous, as the refused value 100 does not contain it. The
        // other way round, 100 would be found in 2100.
        EXPECT_NE(text.str().find("2100"), std::string::npos) << text.str();
        // Once the way is clear, the next save point writes it.
        fs::remove_all(dir / "store.json.tmp");
        engine.frame(1.0 / 60.0);
        EXPECT_FALSE(engine.store().dirty());
    }
    // Read only after the block above has ended and the engine is gone, so the value comes from
    // the file and not from a store still in memory.
    eng::KeyValueStore reread(dir / "store.json");
    EXPECT_EQ(reread.getInt("Coins"), 100);
    fs::remove_all(dir);
}

TEST_F(DriverTest, AnswersStayValidUtf8WhenAPathIsNot) {
    // The bytes ff and fe never occur in UTF-8, but a Linux file name may hold them. If an answer
    // carried them unchanged, the parse in run() would throw.
    const fs::path assets = dir / "assets\xff\xfe";
    fs::create_directories(assets / "scenes");
    DriverRun r = run({{{"cmd", "load"}, {"scene", "Nowhere"}}}, "--assets '" + assets.string() + "'");
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    ASSERT_EQ(r.answers.size(), 1u) << r.errors;
    EXPECT_FALSE(r.answers[0].value("ok", true));
    EXPECT_NE(r.answers[0].value("error", "").find("no such scene"), std::string::npos) << r.answers[0].dump();
}

// Two games on one data directory would each save their whole store over the other's.
TEST_F(DriverTest, ASecondProgramOnTheSameDataDirectoryIsRefused) {
    const fs::path data = dir / "data";
    const std::string first = std::string("'") + SKYRAMP_BINARY + "' --headless --data-dir '" + data.string() + "' --assets '" +
                              SKYRAMP_TEST_DATA "/assets' > '" + (dir / "first.out").string() + "' 2>/dev/null";
    // Opened for writing, so the test holds the program's standard input. With no command and no
    // end of input, the program stays up and keeps its lock while the others are tried.
    FILE* a = ::popen(first.c_str(), "w");
    ASSERT_NE(a, nullptr);
    // Wait until the first one holds the lock.
    bool held = false;
    // Waits at most 2000 times 5 ms, about 10 s, and gives up then instead of hanging if the first
    // program never starts.
    for (int i = 0; i < 2000 && !held; ++i) {
        // Opened without O_CREAT, so this fails until the program has made the file itself, and
        // the test never creates it in its place.
        const int fd = ::open((data / "skyramp.lock").c_str(), O_RDWR | O_CLOEXEC);
        if (fd >= 0) {
            // A failed non-blocking lock means that someone else holds it. If the lock is granted,
            // the program doesn't have it yet, and the close that follows gives it back at once.
            held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
            ::close(fd);
        }
        if (!held) ::usleep(5000);
    }
    ASSERT_TRUE(held);

    // run() uses the same data directory as the first program. It tries to store 100, a value that
    // must not turn up at the end.
    DriverRun second = run({{{"cmd", "set"}, {"key", "Coins"}, {"int", 100}}});
    EXPECT_EQ(second.exitCode, 3);
    EXPECT_NE(second.errors.find("already running"), std::string::npos) << second.errors;
    // A refused start still writes one answer with ok false, so a caller that reads only standard
    // output learns of it too.
    ASSERT_EQ(second.answers.size(), 1u);
    EXPECT_FALSE(second.answers[0].value("ok", true));

    // The window refuses too, before it opens one (a player sees it in a message box).
    const std::string window = std::string("'") + SKYRAMP_BINARY + "' --data-dir '" + data.string() + "' --script /dev/null 2>'" +
                               (dir / "window.err").string() + "'";
    // This command has no --headless, and it must end with the same status 3 by itself, or the
    // call would not return.
    const int status = std::system(window.c_str());
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 3);
    std::ifstream windowErr(dir / "window.err");
    EXPECT_NE(std::string(std::istreambuf_iterator<char>(windowErr), {}).find("already running"), std::string::npos);

    std::fputs(R"({"cmd":"set","key":"Coins","int":2100})" "\n" R"({"cmd":"quit"})" "\n", a);
    // pclose sends the buffered commands, closes the pipe and waits for the program. It gives back
    // the wait status, which is 0 only for a normal exit with code 0.
    EXPECT_EQ(::pclose(a), 0);
    // The lock went with the first program: a third one starts and finds the first's coins.
    DriverRun third = run({{{"cmd", "get"}, {"key", "Coins"}}});
    ASSERT_EQ(third.exitCode, 0) << third.errors;
    ASSERT_EQ(third.answers.size(), 1u);
    EXPECT_EQ(third.answers[0].value("int", 0), 2100);
}

// The wall clock and the outside links through the driver, in process.
TEST(DriverCommands, ClockSetsAndMovesTheWallClockAndLinksListWhatWasOpened) {
    eng::Engine engine;
    // With steps of 0.5 s, the two seconds run below take four frames.
    app::Driver driver(engine, 0.5, [&](double dt) {
        engine.frame(dt);
        return true;
    });
    auto ask = [&](const json& cmd) { return driver.execute(cmd); };
    EXPECT_EQ(ask({{"cmd", "clock"}, {"now", "2026-12-31T23:50:00"}})["now"], "2026-12-31T23:50:00");
    ask({{"cmd", "run"}, {"seconds", 2}});
    EXPECT_EQ(ask({{"cmd", "clock"}})["now"], "2026-12-31T23:50:02") << "it runs on with the frames";
    // 600 s from 23:50:02 is 00:00:02 on the next day, which here also carries into a new month
    // and year.
    EXPECT_EQ(ask({{"cmd", "clock"}, {"advance", 600}})["now"], "2027-01-01T00:00:02");
    // A wrong date format, a number for a date, a fraction, a word, and a count that does not fit
    // a signed 64-bit number.
    for (const json& bad : {json{{"cmd", "clock"}, {"now", "31/12/2026 23:50"}}, json{{"cmd", "clock"}, {"now", 5}},
                            json{{"cmd", "clock"}, {"advance", 1.5}}, json{{"cmd", "clock"}, {"advance", "soon"}},
                            json{{"cmd", "clock"}, {"advance", 18446744073709551615ull}}}) {
        const json a = ask(bad);
        EXPECT_FALSE(a["ok"].get<bool>()) << bad.dump();
    }
    EXPECT_EQ(ask({{"cmd", "clock"}})["now"], "2027-01-01T00:00:02") << "a refused command changes nothing";

    // The lists of links and shared texts are static, so entries left by another test in this
    // process are cleared first. The exact comparisons below depend on it.
    eng::Application::reset();
    eng::Application::openURL("https://example.org/a");
    eng::Application::openURL("file:///etc/passwd"); // refused: never opened, never listed
    eng::Application::share("look at this");
    const json links = ask({{"cmd", "links"}});
    EXPECT_EQ(links["links"], json::array({"https://example.org/a"}));
    EXPECT_EQ(links["shared"], json::array({"look at this"}));
}
