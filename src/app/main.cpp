#include <chrono>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <string>
#include <vector>

#include <fstream>
#include <sstream>

#include <SDL.h>
#include <epoxy/gl.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "app/CommandLine.h"
#include "app/DesktopApp.h"
#include "app/Driver.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/store/DataDirLock.h"
#include "platform/util/Utf8.h"

namespace {

// Where the program starts, in the window and headless alike.
constexpr const char* kStartScene = "Splash";

std::chrono::steady_clock::time_point mainEntered; // set first thing in main

// Seconds since the kernel started this process (loading the libraries included), to 1/100 s;
// negative when /proc does not tell.
double secondsSinceProcessStart() {
    std::ifstream stat("/proc/self/stat");
    std::string line;
    if (!std::getline(stat, line)) return -1.0;
    const auto close = line.rfind(')'); // the name in brackets may hold spaces
    if (close == std::string::npos) return -1.0;
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i)
        if (i == 22) {
            timespec now{};
            clock_gettime(CLOCK_BOOTTIME, &now);
            const double started = std::stod(field) / static_cast<double>(sysconf(_SC_CLK_TCK));
            return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9 - started;
        }
    return -1.0;
}

int runHeadless(const app::CommandLine& cl) {
    eng::Engine::Config config;
    config.dataDir = cl.dataDir;
    if (!cl.assetDir.empty()) config.assetDir = cl.assetDir;
    config.seed = cl.seed;
    config.headless = true;
    config.debugKeys = cl.debugKeys;
    eng::Engine engine(config);
    app::Driver driver(engine, cl.frameTime, [&engine](double dt) {
        engine.frame(dt);
        return true;
    });
    if (!cl.scene.empty()) {
        if (!engine.loadSceneNow(cl.scene)) {
            std::fprintf(stderr, "skyramp: %s\n", engine.lastLoadError().c_str());
            return 1;
        }
    } else if (!engine.loadSceneNow(kStartScene)) {
        // Asset folders without the start-up scene (tools, tests) still take commands; the
        // problem is said, and "load" goes anywhere.
        std::fprintf(stderr, "skyramp: %s; starting without a scene\n", engine.lastLoadError().c_str());
    }
    return driver.serve(std::cin, std::cout);
}

// The windowed game; with --script, the driver's commands run in the window, frame by frame.
int runWindow(const app::CommandLine& cl) {
    eng::Engine::Config config;
    config.dataDir = cl.dataDir;
    config.seed = cl.seed;
    config.headless = false;
    config.debugKeys = cl.debugKeys;
    if (!cl.assetDir.empty()) config.assetDir = cl.assetDir;
    eng::Engine engine(config);
    app::DesktopApp desktop;
    app::DesktopOptions options;
    if (cl.width > 0) {
        options.width = cl.width;
        options.height = cl.height;
    }
    options.fullscreen = cl.fullscreen;
    options.settingsFile = cl.dataDir / "player-settings.json";
    std::string error;
    if (!desktop.open(engine, options, error)) {
        std::fprintf(stderr, "skyramp: %s\n", error.c_str());
        return 1;
    }
    const std::string scene = cl.scene.empty() ? kStartScene : cl.scene;
    if (!engine.loadSceneNow(scene)) {
        std::fprintf(stderr, "skyramp: %s\n", engine.lastLoadError().c_str());
        desktop.close();
        return 1;
    }
    int code = 0;
    if (cl.firstFrameTime) {
        const bool drawn = desktop.frame(cl.frameTime);
        glFinish(); // the picture is finished, not only queued
        const double sinceMain = std::chrono::duration<double>(std::chrono::steady_clock::now() - mainEntered).count();
        std::printf("first frame drawn %.3f s after the program started (%.3f s after main)\n", secondsSinceProcessStart(),
                    sinceMain);
        code = drawn ? 0 : 1;
    } else if (!cl.script.empty()) {
        std::ifstream in(cl.script);
        if (!in) {
            std::fprintf(stderr, "skyramp: cannot read the script %s\n", cl.script.string().c_str());
            desktop.close();
            return 1;
        }
        desktop.setPauseWhenUnfocused(false);
        app::Driver driver(engine, cl.frameTime, [&desktop](double dt) { return desktop.frame(dt); });
        driver.addCommand("screenshot", [&desktop](const nlohmann::json& cmd) -> nlohmann::json {
            if (!cmd.contains("file") || !cmd["file"].is_string()) throw app::CommandError("\"file\" must be a path");
            std::string why;
            if (!desktop.screenshot(cmd["file"].get<std::string>(), why)) throw app::CommandError(why);
            return {};
        });
        code = driver.serve(in, std::cout);
    } else {
        code = desktop.runLoop();
    }
    desktop.close();
    return code;
}

} // namespace

int main(int argc, char** argv) {
    mainEntered = std::chrono::steady_clock::now();
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    auto cl = app::CommandLine::parse(args, error);
    if (!cl) {
        std::fprintf(stderr, "skyramp: %s\n%s", error.c_str(), app::CommandLine::usage().c_str());
        return 2;
    }
    if (cl->help) {
        std::fputs(app::CommandLine::usage().c_str(), stdout);
        return 0;
    }
    if (cl->version) {
        std::printf("skyramp %s\n", SKYRAMP_VERSION);
        return 0;
    }
    // Taken before anything is read, so a second instance cannot even move a file aside.
    eng::DataDirLock lock;
    const auto locked = lock.acquire(cl->dataDir, error);
    if (locked == eng::DataDirLock::Result::Unavailable)
        eng::Log::warning(error + "; going on without the lock");
    if (locked == eng::DataDirLock::Result::Busy) {
        std::fprintf(stderr, "skyramp: %s\n", error.c_str());
        if (cl->headless) {
            // The driver's client reads answers: it gets this one instead of a silent end.
            const nlohmann::json answer = {{"ok", false}, {"error", eng::validUtf8(error)}};
            std::cout << answer.dump() << std::endl;
        } else if (cl->script.empty()) {
            // A player who started the game from a menu sees no terminal.
            SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "skyramp", eng::validUtf8(error).c_str(), nullptr);
        }
        return 3;
    }
    if (cl->headless) return runHeadless(*cl);
    return runWindow(*cl);
}
