// The ghost file's decoder on arbitrary bytes: it must neither crash nor allocate without bound,
// and what it accepts is a sane run that encodes to the same bytes it was read from.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "race/GhostFile.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    GhostRun run;
    std::string problem;
    if (!GhostFile::decode(bytes, run, problem)) {
        fuzz::require(!problem.empty());
        return 0;
    }
    fuzz::require(run.samples.size() >= 2 && run.samples.size() <= GhostFile::kMaxSamples);
    for (const GhostSample& s : run.samples) {
        fuzz::require(std::isfinite(s.position.x) && std::isfinite(s.position.y) && std::isfinite(s.position.z));
        fuzz::require(std::fabs(glm::length(s.rotation) - 1.0f) < 1e-3f);
    }
    const GhostSample mid = run.poseAt(run.duration() / 2);
    fuzz::require(std::isfinite(mid.position.x));
    // A second round trip is exact (the first may requantise a rotation stored with w < 0).
    GhostRun again;
    fuzz::require(GhostFile::decode(GhostFile::encode(run), again, problem));
    fuzz::require(GhostFile::encode(again) == GhostFile::encode(run));
    return 0;
}
