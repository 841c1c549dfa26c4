// The headless driver's line handler on arbitrary lines: every line gets one answer that the
// strict JSON writer accepts (so it is valid UTF-8), and nothing escapes or hangs. Frames cost
// nothing here, so a bounded "run" is quick.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "FuzzSupport.h"
#include "app/Driver.h"
#include "platform/core/Engine.h"

namespace {
std::unique_ptr<eng::Engine> engine;
std::unique_ptr<app::Driver> driver;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietLog();
    eng::Engine::Config config;
    config.assetDir = SKYRAMP_SOURCE_ASSETS;
    config.headless = true;
    engine = std::make_unique<eng::Engine>(config);
    driver = std::make_unique<app::Driver>(*engine, 1.0 / 60.0, [](double) { return true; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);
    const nlohmann::json answer = driver->executeLine(line);
    fuzz::require(answer.is_object() && answer.contains("ok") && answer["ok"].is_boolean());
    (void)answer.dump(); // throws (and so fails) on invalid UTF-8
    return 0;
}
