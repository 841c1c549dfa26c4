#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/Driver.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"

namespace {

int runHeadless(const app::CommandLine& cl) {
    eng::Engine::Config config;
    config.dataDir = cl.dataDir;
    if (!cl.assetDir.empty()) config.assetDir = cl.assetDir;
    config.seed = cl.seed;
    config.headless = true;
    eng::Engine engine(config);
    app::Driver driver(engine, cl.frameTime, [&engine](double dt) {
        engine.frame(dt);
        return true;
    });
    if (!cl.scene.empty() && !engine.loadSceneNow(cl.scene)) {
        std::fprintf(stderr, "skyramp: %s\n", engine.lastLoadError().c_str());
        return 1;
    }
    return driver.serve(std::cin, std::cout);
}

} // namespace

int main(int argc, char** argv) {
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
    if (cl->headless) return runHeadless(*cl);
    std::fprintf(stderr, "skyramp: the window front end is not part of this build; run `skyramp --headless`\n");
    return 1;
}
