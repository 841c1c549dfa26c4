#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/Driver.h"

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Runs the real binary in headless mode on a list of commands and returns its answers.
struct DriverRun {
    int exitCode = -1;
    std::vector<json> answers;
    std::string errors;
};

class DriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("skyramp-driver-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    DriverRun run(const std::vector<json>& commands, const std::string& flags = "") {
        const fs::path in = dir / "in.jsonl", out = dir / "out.jsonl", err = dir / "err.log";
        {
            std::ofstream f(in);
            for (const auto& c : commands) f << (c.is_string() ? c.get<std::string>() : c.dump()) << "\n";
        }
        const std::string cmd = std::string("'") + SKYRAMP_BINARY + "' --headless --data-dir '" + (dir / "data").string() +
                                "' --assets '" SKYRAMP_TEST_DATA "/assets' " + flags + " < '" + in.string() + "' > '" +
                                out.string() + "' 2> '" + err.string() + "'";
        DriverRun r;
        const int status = std::system(cmd.c_str());
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::ifstream o(out);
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
    app::Driver driver(engine, 1.0 / 60.0, [&](double dt) {
        engine.frame(dt);
        return true;
    });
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
    DriverRun r;
    for (const auto& c : commands) r.answers.push_back(driver.execute(c));
    EXPECT_TRUE(driver.quitRequested());
    for (const auto& a : r.answers) EXPECT_TRUE(a["ok"].get<bool>()) << a.dump();
    EXPECT_EQ(r.answers[1]["scene"], "Basic");
    EXPECT_EQ(r.answers[2]["frame"], 31); // the load ran the scene's first frame
    EXPECT_NEAR(r.answers[2]["time"].get<double>(), 31.0 / 60.0, 1e-9);
    EXPECT_EQ(r.answers[3]["path"], "Player");
    EXPECT_NEAR(r.answers[3]["position"][1].get<double>(), 5.0, 1e-6);
    EXPECT_EQ(r.answers[4]["value"], "Player");
    EXPECT_EQ(r.answers[6]["value"], "Marker1");
    EXPECT_EQ(r.answers[7]["value"], 42);
    EXPECT_EQ(r.answers[9]["position"], json({1.0, 2.0, 3.0}));
    EXPECT_EQ(r.answers[10]["int"], 1500);
    EXPECT_EQ(r.answers[11]["absent"], true);
}

TEST_F(DriverTest, BadCommandsGetClearErrorsAndTheDriverGoesOn) {
    DriverRun r = run({json("this is not json"), {{"cmd", "fly"}}, {{"cmd", "load"}, {"scene", "BadRef"}},
                 {{"cmd", "field"}, {"component", "Nope"}, {"name", "x"}}, {{"cmd", "run"}, {"seconds", -1}},
                 {{"cmd", "set"}, {"key", "K"}}, {{"cmd", "get"}, {"key", "K"}}});
    ASSERT_EQ(r.exitCode, 0);
    ASSERT_EQ(r.answers.size(), 7u);
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_FALSE(r.answers[i]["ok"].get<bool>()) << i;
        EXPECT_FALSE(r.answers[i]["error"].get<std::string>().empty());
    }
    EXPECT_NE(r.answers[1]["error"].get<std::string>().find("fly"), std::string::npos);
    EXPECT_NE(r.answers[2]["error"].get<std::string>().find("BadRef.json"), std::string::npos);
    EXPECT_TRUE(r.answers[6]["absent"].get<bool>());
}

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
    for (const std::string flags : {"--dt 0", "--seed banana", "--frobnicate", "--windowed 12x"}) {
        SCOPED_TRACE(flags);
        DriverRun r = run({}, flags);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.errors.find(flags.substr(0, flags.find(' '))), std::string::npos) << r.errors;
    }
}
