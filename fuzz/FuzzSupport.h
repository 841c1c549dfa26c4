#pragma once
// Shared by the fuzz targets: a scratch directory for the files a target writes, and a log that
// swallows the (expected) error lines so a run is not slowed down by printing them.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "platform/core/Log.h"

namespace fuzz {

inline std::filesystem::path scratchDir(const char* name) {
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string("skyramp-fuzz-") + name + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) std::abort();
    return pattern;
}

inline void quietLog() {
    eng::Log::setSink([](eng::LogLevel, std::string_view) {});
}

// A finding: libFuzzer reports the input that got here.
inline void require(bool ok) {
    if (!ok) std::abort();
}

} // namespace fuzz
