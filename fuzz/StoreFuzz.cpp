// The key-value store's reader on arbitrary file contents: it must neither crash nor hang, and an
// unusable file must be moved aside with one error in valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <fstream>

#include "FuzzSupport.h"
#include "platform/store/KeyValueStore.h"
#include "platform/util/Utf8.h"

namespace {
std::filesystem::path dir;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    dir = fuzz::scratchDir("store");
    fuzz::quietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto file = dir / "store.json";
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    {
        eng::KeyValueStore store(file);
        for (const auto& error : store.loadErrors()) fuzz::require(eng::isValidUtf8(error));
        // What was read can be written back.
        store.setInt("fuzz", static_cast<int>(size));
        fuzz::require(store.flush());
    }
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) std::filesystem::remove_all(entry.path(), ec);
    return 0;
}
