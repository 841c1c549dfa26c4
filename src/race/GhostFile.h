#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/Math.h"

// The ghost of a level's best run: the player's car pose sampled at a fixed rate from the
// countdown's release, and how it is kept on disk.
//
// File (little-endian), "<data dir>/ghosts/mode<M>-level<NN>.ghost":
//   0  4 bytes  magic "SRGH"
//   4  u16      format version (kVersion)
//   6  u16      samples per second
//   8  u16      mode, u16 level index, u16 car index, u16 zero
//  16  u32      the run's time in milliseconds
//  20  u32      sample count (at most kMaxSamples)
//  24  count x 18 bytes: position as 3 f32 (metres), rotation as 3 i16 (the quaternion's x, y,
//      z over 32767, w >= 0 taken from them)
//  end u32      CRC-32 of every byte before it
// 18 bytes a sample keep a 3-minute run at 30 Hz under 100 KB.
struct GhostSample {
    eng::Vec3 position{0.0f};
    eng::Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
};

struct GhostRun {
    int rate = 30;
    int mode = 0;
    int level = 0;
    int car = 0;
    std::uint32_t timeMs = 0;
    std::vector<GhostSample> samples;

    // Seconds the samples span.
    double duration() const { return samples.empty() ? 0.0 : static_cast<double>(samples.size() - 1) / rate; }
    // The pose `seconds` after the first sample, between the two samples round it (held at the
    // ends). Empty runs give the identity pose.
    GhostSample poseAt(double seconds) const;
};

class GhostFile {
public:
    static constexpr char kMagic[4] = {'S', 'R', 'G', 'H'};
    static constexpr int kVersion = 1;
    static constexpr int kRate = 30;
    // An hour at 30 Hz; a larger count is a damaged file, never a size to allocate.
    static constexpr std::uint32_t kMaxSamples = 30u * 3600u;
    static constexpr int kCarCount = 17;
    static constexpr std::size_t kHeaderBytes = 24, kSampleBytes = 18, kTrailerBytes = 4;

    static std::string encode(const GhostRun& run);
    // False with `problem` (without the file name) for anything that is not a whole, current
    // ghost of a sane size.
    static bool decode(const std::string& bytes, GhostRun& out, std::string& problem);

    static std::filesystem::path path(const std::filesystem::path& dataDir, int mode, int level);

    enum class Read { Ok, Missing, Bad };
    // Reads the ghost of mode `mode`, level index `level` at `file`. A file that cannot be used
    // (or holds another level's ghost) is moved aside ("<file>.corrupt-<time>") and said in one
    // warning; the caller races without a ghost.
    static Read read(const std::filesystem::path& file, GhostRun& out, int mode, int level);
    // Writes `run` to `file` durably (temporary file, fsync, rename). False with `problem`.
    static bool write(const std::filesystem::path& file, const GhostRun& run, std::string& problem);

    static std::uint32_t crc32(const void* data, std::size_t size);
};

// Turns the car's pose, seen once per physics step at the race time of that step, into samples
// at the ghost's fixed rate: each sample lies between the two observations round its time.
class GhostRecorder {
public:
    // Room for `seconds` of samples, so recording never allocates during a race.
    void begin(int rate, double seconds);
    void observe(double seconds, const eng::Vec3& position, const eng::Quat& rotation);
    const std::vector<GhostSample>& samples() const { return samples_; }
    int rate() const { return rate_; }
    // Past GhostFile::kMaxSamples nothing more is kept; such a run saves no ghost.
    bool full() const { return full_; }

private:
    std::vector<GhostSample> samples_;
    int rate_ = GhostFile::kRate;
    double lastSeconds_ = -1.0;
    GhostSample last_;
    bool full_ = false;
};
