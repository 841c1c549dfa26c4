// Decoding the game's sound clips, as every run does once when its scenes ask for them: the clips
// as shipped (16-bit PCM) against the same sounds stored in the mixer's own form (32-bit float),
// which would need no conversion but twice the bytes. Files are read into memory first, so
// "bytes" is what a run reads from disk and the time is the decoding alone; the read of the
// bytes is timed separately ("read_ms"), from the page cache.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/audio/AudioClip.h"
#include "platform/util/DataFile.h"

namespace {

double cpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

std::vector<std::filesystem::path> clipFiles() {
    std::vector<std::filesystem::path> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(std::filesystem::path(SKYRAMP_SOURCE_ASSETS) / "resources"))
        if (e.is_regular_file() && e.path().extension() == ".wav") out.push_back(e.path());
    return out;
}

void put32(std::string& s, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xffu);
}
void put16(std::string& s, std::uint16_t v) {
    s += static_cast<char>(v & 0xffu);
    s += static_cast<char>(v >> 8);
}

// The clip as a 32-bit float WAVE file.
std::string floatWav(const eng::AudioClip& clip) {
    const std::vector<float>& samples = *clip.samples();
    const auto bytes = static_cast<std::uint32_t>(samples.size() * sizeof(float));
    const auto channels = static_cast<std::uint16_t>(clip.channels());
    std::string s = "RIFF";
    put32(s, 36 + bytes);
    s += "WAVEfmt ";
    put32(s, 16);
    put16(s, 3); // IEEE float
    put16(s, channels);
    put32(s, static_cast<std::uint32_t>(clip.sampleRate()));
    put32(s, static_cast<std::uint32_t>(clip.sampleRate()) * channels * 4u);
    put16(s, static_cast<std::uint16_t>(channels * 4u));
    put16(s, 32);
    s += "data";
    put32(s, bytes);
    const std::size_t at = s.size();
    s.resize(at + bytes);
    std::memcpy(s.data() + at, samples.data(), bytes);
    return s;
}

// 0: the clips as shipped; 1: the same sounds as 32-bit float files.
void BM_ClipDecode(benchmark::State& state) {
    std::vector<std::string> files;
    double readMs = 0.0;
    for (const auto& f : clipFiles()) {
        std::string bytes, problem;
        const double t0 = cpuMs();
        if (eng::readDataFile(f, bytes, problem) != eng::FileRead::Ok) {
            state.SkipWithError(("cannot read " + f.string()).c_str());
            return;
        }
        readMs += cpuMs() - t0;
        if (state.range(0) == 1) {
            auto clip = eng::AudioClip::fromWav(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), problem);
            if (!clip) {
                state.SkipWithError((f.string() + ": " + problem).c_str());
                return;
            }
            bytes = floatWav(*clip);
        }
        files.push_back(std::move(bytes));
    }
    double total = 0.0;
    for (const auto& b : files) total += static_cast<double>(b.size());
    for (auto _ : state) {
        for (const auto& b : files) {
            std::string problem;
            auto clip = eng::AudioClip::fromWav(reinterpret_cast<const std::uint8_t*>(b.data()), b.size(), problem);
            benchmark::DoNotOptimize(clip);
        }
    }
    state.counters["clips"] = static_cast<double>(files.size());
    state.counters["bytes"] = total;
    state.counters["read_ms"] = readMs;
}
BENCHMARK(BM_ClipDecode)->ArgNames({"float"})->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
