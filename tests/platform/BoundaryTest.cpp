/*
 * Walks the engine's source tree, tests each line of its .h, .cpp and .hpp files against one
 * include pattern, and reports every match as a failure of its own.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

// The engine layer must not know the game: no file under src/platform includes a game folder.
TEST(BoundaryTest, PlatformNeverIncludesGameFolders) {
    const std::filesystem::path platform = std::filesystem::path(SKYRAMP_SOURCE_DIR) / "src/platform";
    ASSERT_TRUE(std::filesystem::is_directory(platform));
    // The folder must come first in the path, after any "../" steps: "../../race/X.h" matches,
    // "platform/audio/X.h" does not.
    const std::regex include(R"re(^\s*#\s*include\s*[<"](\.\./)*(state|race|challenge|vehicle|camera|frontend|world|audio|highway|ads|app)/)re");
    std::vector<std::string> offenders;
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(platform)) {
        if (!entry.is_regular_file()) continue;
        const auto ext = entry.path().extension();
        if (ext != ".h" && ext != ".cpp" && ext != ".hpp") continue;
        ++files;
        std::ifstream in(entry.path());
        std::string line;
        int n = 0;
        while (std::getline(in, line)) {
            ++n;
            if (std::regex_search(line, include))
                offenders.push_back(entry.path().string() + ":" + std::to_string(n) + ": " + line);
        }
    }
    // Without this, a tree with no source files would pass unnoticed.
    EXPECT_GT(files, 0);
    for (const auto& o : offenders) ADD_FAILURE() << o;
}
