// The scene and prefab reader on arbitrary file contents, with the game's real component types
// and resources: a scene is read as a scene, and the same bytes as a resource file (a prefab or
// a record). Either builds or gives one LoadError; nothing else may escape.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>

#include "FuzzSupport.h"
#include "platform/core/Engine.h"
#include "platform/core/Resources.h"
#include "platform/core/SceneLoader.h"
#include "platform/util/Utf8.h"

namespace {
std::filesystem::path dir;
std::unique_ptr<eng::Engine> engine;
std::unique_ptr<eng::Resources> resources; // the game's resources plus the file under test
long counter = 0;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietLog();
    dir = fuzz::scratchDir("scene");
    const std::filesystem::path real = std::filesystem::path(SKYRAMP_SOURCE_ASSETS) / "resources";
    for (const auto& entry : std::filesystem::directory_iterator(real))
        std::filesystem::create_symlink(entry.path(), dir / entry.path().filename());
    eng::Engine::Config config;
    config.assetDir = SKYRAMP_SOURCE_ASSETS;
    config.headless = true;
    engine = std::make_unique<eng::Engine>(config);
    resources = std::make_unique<eng::Resources>(dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A new name each time: resources are cached by name.
    const std::string name = "Fuzz" + std::to_string(counter++);
    const auto file = dir / (name + ".json");
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    try {
        const nlohmann::json doc = eng::SceneLoader::parseFile(file);
        // Parts named by the scene come from the game's own scenes folder.
        const std::string label = std::string(SKYRAMP_SOURCE_ASSETS) + "/scenes/" + name + ".json";
        eng::SceneLoader::Result result = eng::SceneLoader::loadJson(doc, label, engine->resources());
    } catch (const eng::LoadError& e) {
        fuzz::require(eng::isValidUtf8(e.problem));
    }
    (void)resources->load(name); // logs its error
    std::error_code ec;
    std::filesystem::remove(file, ec);
    return 0;
}
