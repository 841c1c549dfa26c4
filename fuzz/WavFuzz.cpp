// The WAV reader on arbitrary bytes: a clip or a reason, never a crash or a read out of bounds.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "platform/audio/AudioClip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string problem;
    auto clip = eng::AudioClip::fromWav(data, size, problem);
    fuzz::require(clip ? problem.empty() : !problem.empty());
    if (clip) {
        fuzz::require(clip->channels() >= 1 && clip->sampleRate() >= 1 && std::isfinite(clip->length()));
        for (float s : *clip->samples()) fuzz::require(std::isfinite(s));
    }
    return 0;
}
