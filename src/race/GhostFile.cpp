/*
 * Converts ghost runs to and from a checksummed byte string, stores them as files, plays back a
 * pose at a given time and resamples observed poses to a fixed rate. On the way out, write()
 * passes the run through encode(); on the way in, read() passes the bytes through decode(), which
 * checks them stage by stage and hands over a run only when each stage has passed. Numbers are
 * moved byte by byte through the put and get helpers, so the format does not depend on the
 * machine's byte order. GhostRecorder needs begin() before the first observe() of each race.
 */
#include "race/GhostFile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/core/Log.h"
#include "platform/store/DurableFile.h"
#include "platform/util/DataFile.h"

namespace {

void put16(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xff));
    out.push_back(static_cast<char>(v >> 8));
}
void put32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
// Stores the float's exact bit pattern; memcpy is the well-defined way to view it as an integer.
void putFloat(std::string& out, float f) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    put32(out, bits);
}
// Goes through unsigned char because a plain char of 0x80 or more may be negative and would spread
// its sign over the upper bits. The caller must already know that at + 1 is inside the string.
std::uint16_t get16(const std::string& in, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(in[at]) | static_cast<unsigned char>(in[at + 1]) << 8);
}
std::uint32_t get32(const std::string& in, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(in[at + static_cast<std::size_t>(i)]);
    return v;
}
float getFloat(const std::string& in, std::size_t at) {
    const std::uint32_t bits = get32(in, at);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}
// The clamp keeps the product within the 16-bit range even when rounding leaves a component
// slightly over 1. For example, 0.5 gives 16383.5, which is stored as 16384.
std::int16_t quantise(float v) { return static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f)); }

// The size of a file holding kMaxSamples samples, 1,944,028 bytes; read() passes it on as the size
// limit.
constexpr std::size_t kMaxFileBytes =
    GhostFile::kHeaderBytes + GhostFile::kSampleBytes * GhostFile::kMaxSamples + GhostFile::kTrailerBytes;

} // namespace

GhostSample GhostRun::poseAt(double seconds) const {
    if (samples.empty()) return {};
    const double at = std::max(0.0, seconds) * rate;
    const std::size_t last = samples.size() - 1;
    // Returning here also guarantees that samples[i + 1] exists below, and it covers a run of one
    // sample.
    if (at >= static_cast<double>(last)) return samples[last];
    // At 30 samples a second, 0.05 seconds gives position 1.5: i is 1, t is 0.5, and the pose is
    // halfway between samples 1 and 2.
    const auto i = static_cast<std::size_t>(at);
    const float t = static_cast<float>(at - static_cast<double>(i));
    const GhostSample& a = samples[i];
    const GhostSample& b = samples[i + 1];
    return {glm::mix(a.position, b.position, t), eng::slerpShortest(a.rotation, b.rotation, t)};
}

std::uint32_t GhostFile::crc32(const void* data, std::size_t size) {
    // The table is built once, on the first call: entry n is the remainder of the byte n after
    // eight shift steps, so the loop below handles a whole byte per lookup.
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) c = table[(c ^ p[i]) & 0xff] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// The order of the writes is the file layout, so it must match the fixed offsets in decode().
// Rate, mode, level and car are cut to 16 bits and must fit in them.
std::string GhostFile::encode(const GhostRun& run) {
    std::string out;
    out.reserve(kHeaderBytes + kSampleBytes * run.samples.size() + kTrailerBytes);
    out.append(kMagic, sizeof kMagic);
    put16(out, kVersion);
    put16(out, static_cast<std::uint16_t>(run.rate));
    put16(out, static_cast<std::uint16_t>(run.mode));
    put16(out, static_cast<std::uint16_t>(run.level));
    put16(out, static_cast<std::uint16_t>(run.car));
    // Fills bytes 14 and 15, so that the time starts at offset 16.
    put16(out, 0);
    put32(out, run.timeMs);
    put32(out, static_cast<std::uint32_t>(run.samples.size()));
    for (const GhostSample& s : run.samples) {
        for (int k = 0; k < 3; ++k) putFloat(out, s.position[k]);
        // q and -q are one rotation: the one with w >= 0 lets w be left out.
        const eng::Quat q = glm::normalize(s.rotation.w < 0.0f ? -s.rotation : s.rotation);
        // The cast keeps the two's complement bits: -1.0 becomes -32767, is written as 0x8001, and
        // decode() casts it back to a signed value.
        for (const float v : {q.x, q.y, q.z}) put16(out, static_cast<std::uint16_t>(quantise(v)));
    }
    // The checksum is computed before put32 appends to the string, so it covers everything except
    // itself.
    put32(out, crc32(out.data(), out.size()));
    return out;
}

bool GhostFile::decode(const std::string& bytes, GhostRun& out, std::string& problem) {
    if (bytes.empty()) {
        problem = "the file is empty";
        return false;
    }
    // The length is tested first, so memcmp cannot read past the end of a very short file.
    if (bytes.size() < sizeof kMagic || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
        problem = "not a ghost file (wrong magic)";
        return false;
    }
    // From here on the fixed header offsets can be read without further bounds checks.
    if (bytes.size() < kHeaderBytes + kTrailerBytes) {
        problem = "truncated: " + std::to_string(bytes.size()) + " bytes, shorter than the header";
        return false;
    }
    const int version = get16(bytes, 4);
    if (version != kVersion) {
        problem = "format version " + std::to_string(version) + ", this build reads version " + std::to_string(kVersion);
        return false;
    }
    const std::uint32_t count = get32(bytes, 20);
    // Must come before the size calculation and the resize, since the count is still an unchecked
    // number from the file.
    if (count > kMaxSamples) {
        problem = "sample count " + std::to_string(count) + " is over the limit of " + std::to_string(kMaxSamples);
        return false;
    }
    // Two samples, for example, need 24 + 36 + 4 = 64 bytes. Demanding the exact size also fixes
    // where the checksum lies and keeps the sample loop in bounds.
    const std::size_t expected = kHeaderBytes + kSampleBytes * count + kTrailerBytes;
    if (bytes.size() != expected) {
        problem = (bytes.size() < expected ? "truncated: " : "trailing bytes: ") + std::to_string(bytes.size()) +
                  " bytes for " + std::to_string(count) + " samples, expected " + std::to_string(expected);
        return false;
    }
    if (crc32(bytes.data(), expected - kTrailerBytes) != get32(bytes, expected - kTrailerBytes)) {
        problem = "the checksum does not match (the file is damaged)";
        return false;
    }
    GhostRun run;
    run.rate = get16(bytes, 6);
    run.mode = get16(bytes, 8);
    run.level = get16(bytes, 10);
    run.car = get16(bytes, 12);
    run.timeMs = get32(bytes, 16);
    // A rate of 0 would make duration() divide by zero.
    if (run.rate < 1 || run.rate > 240) {
        problem = "sample rate " + std::to_string(run.rate) + " is not 1 to 240 per second";
        return false;
    }
    if (run.car >= kCarCount) {
        problem = "car " + std::to_string(run.car) + " is not a car 0 to " + std::to_string(kCarCount - 1);
        return false;
    }
    if (count < 2) {
        problem = "fewer than two samples";
        return false;
    }
    run.samples.resize(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t at = kHeaderBytes + kSampleBytes * i;
        GhostSample& s = run.samples[i];
        for (int k = 0; k < 3; ++k) s.position[k] = getFloat(bytes, at + 4 * static_cast<std::size_t>(k));
        // A matching checksum does not rule this out, because encode() writes whatever position it
        // is given.
        if (!std::isfinite(s.position.x) || !std::isfinite(s.position.y) || !std::isfinite(s.position.z)) {
            problem = "sample " + std::to_string(i) + " is not a finite position";
            return false;
        }
        const float x = static_cast<std::int16_t>(get16(bytes, at + 12)) / 32767.0f;
        const float y = static_cast<std::int16_t>(get16(bytes, at + 14)) / 32767.0f;
        const float z = static_cast<std::int16_t>(get16(bytes, at + 16)) / 32767.0f;
        // Rounding can push the sum of squares just over 1: x and y both stored as 23170 give
        // about 1.00002. Without the max, the square root would then be NaN.
        const float w = std::sqrt(std::max(0.0f, 1.0f - x * x - y * y - z * z));
        s.rotation = glm::normalize(eng::Quat(w, x, y, z));
    }
    out = std::move(run);
    return true;
}

std::filesystem::path GhostFile::path(const std::filesystem::path& dataDir, int mode, int level) {
    char name[48];
    // The name counts levels from 1, while the header stores the index: mode 2, index 4 is
    // "mode2-level05.ghost".
    std::snprintf(name, sizeof name, "mode%d-level%02d.ghost", mode, level + 1);
    return dataDir / "ghosts" / name;
}

GhostFile::Read GhostFile::read(const std::filesystem::path& file, GhostRun& out, int mode, int level) {
    std::string bytes, problem;
    switch (eng::readDataFile(file, bytes, problem, kMaxFileBytes)) {
    // A missing file returns at once, without a warning; the failing cases break out to the shared
    // handling below the switch.
    case eng::FileRead::Missing: return Read::Missing;
    case eng::FileRead::Ok: {
        GhostRun run;
        if (!decode(bytes, run, problem)) break;
        // The name alone does not prove whose ghost it is, for instance after a file was copied or
        // renamed.
        if (run.mode != mode || run.level != level) {
            problem = "it holds the ghost of mode " + std::to_string(run.mode) + " level index " + std::to_string(run.level);
            break;
        }
        out = std::move(run);
        return Read::Ok;
    }
    case eng::FileRead::Bad: break;
    }
    std::string message = "Ghost \"" + file.string() + "\" cannot be used: " + problem;
    std::filesystem::path movedTo;
    std::string moveProblem;
    if (eng::moveFileAside(file, movedTo, moveProblem)) message += "; moved it to \"" + movedTo.string() + "\"";
    else message += "; could not move it aside (" + moveProblem + ")";
    eng::Log::warning(message + "; the race goes on without a ghost");
    return Read::Bad;
}

// encode() does not validate, so the caller must pass a run that decode() accepts, with 2 to
// kMaxSamples samples.
bool GhostFile::write(const std::filesystem::path& file, const GhostRun& run, std::string& problem) {
    return eng::replaceFileDurably(file, encode(run), problem);
}

void GhostRecorder::begin(int rate, double seconds) {
    rate_ = rate;
    samples_.clear();
    // The extra one is the sample at time 0: 180 seconds at 30 per second need 5401. The cap
    // limits the reservation for a very long estimate.
    const double wanted = std::min(static_cast<double>(GhostFile::kMaxSamples), std::ceil(seconds * rate) + 1.0);
    samples_.reserve(static_cast<std::size_t>(wanted));
    // A negative time marks that nothing has been observed yet; observe() tests for it.
    lastSeconds_ = -1.0;
    full_ = false;
}

void GhostRecorder::observe(double seconds, const eng::Vec3& position, const eng::Quat& rotation) {
    const GhostSample now{position, rotation};
    if (lastSeconds_ < 0.0 || seconds <= lastSeconds_) {
        // The first observation (the release) is sample 0; a repeated time only moves the pose.
        if (samples_.empty()) samples_.push_back(now);
        // An earlier time never turns the clock back.
        lastSeconds_ = std::max(lastSeconds_, seconds);
        last_ = now;
        return;
    }
    // Every sample time in (last, now] lies between the two observations. The race time adds up
    // float steps, so it may fall a hair short of a sample's time; within kSlack it counts.
    constexpr double kSlack = 1e-4;
    for (;;) {
        // Taken from the sample count rather than summed up, so rounding errors do not accumulate.
        // One step can yield no sample or several.
        const double next = static_cast<double>(samples_.size()) / rate_;
        if (next > seconds + kSlack) break;
        // The flag is set only when a sample beyond the limit falls due, so a run of exactly
        // kMaxSamples is not full.
        if (samples_.size() >= GhostFile::kMaxSamples) {
            full_ = true;
            break;
        }
        // With observations at 0.02 and 0.04 seconds and a sample due at 0.0333, t is about 0.67.
        // The min holds the pose at the new observation when the slack admits a sample slightly
        // after it. The divisor is positive, since times that do not advance returned above.
        const float t = std::min(1.0f, static_cast<float>((next - lastSeconds_) / (seconds - lastSeconds_)));
        samples_.push_back({glm::mix(last_.position, now.position, t), eng::slerpShortest(last_.rotation, now.rotation, t)});
    }
    lastSeconds_ = seconds;
    last_ = now;
}
