/*
 * Reads WAVE data into interleaved float samples, either at once from memory or lazily from a
 * file. Both routes share readLayout(), which validates the headers and locates the samples, and
 * decodeSamples(), which converts them. loadWav() stores only the location in undecoded_, and
 * decode() later trades that for samples_. The setters drop any pending decode, so a clip is not
 * left with both a file location and newer contents.
 */
#include "platform/audio/AudioClip.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>

#include <unistd.h>

#include "platform/core/Log.h"
#include "platform/core/Resources.h"
#include "platform/util/DataFile.h"

namespace eng {

void AudioClip::reflect(Fields<AudioClip>& f) {
    f.field("length", &AudioClip::length_)
        .field("sampleRate", &AudioClip::sampleRate_)
        .field("channels", &AudioClip::channels_);
}
ENG_REGISTER_ASSET(AudioClip)

namespace {

// The initialiser runs during static initialisation and registers the loader as a side effect; the
// bool exists only to give it something to initialise.
[[maybe_unused]] const bool wavLoaderRegistered = [] {
    Resources::registerFileLoader(".wav", "AudioClip",
                                  [](const std::filesystem::path& file, std::string& problem) -> std::unique_ptr<Asset> {
                                      return AudioClip::loadWav(file, problem);
                                  });
    return true;
}();

// WAVE numbers are little-endian. Building them byte by byte works on any host byte order and at
// unaligned addresses.
std::uint16_t u16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t u32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
// Compares exactly four bytes, since chunk ids in the file have no terminator.
bool is(const std::uint8_t* p, const char* id) { return std::memcmp(p, id, 4) == 0; }
// Bytes outside printable ASCII become '?', so a damaged id cannot put control characters into an
// error message.
std::string idText(const std::uint8_t* p) {
    std::string s;
    for (int i = 0; i < 4; ++i) s += (p[i] >= 0x20 && p[i] < 0x7f) ? static_cast<char>(p[i]) : '?';
    return s;
}

// Format 3 is floating point, 32 or 64 bits wide; anything else is treated as integer PCM.
// readLayout() has already refused other combinations.
float decode(const std::uint8_t* p, int format, int bits) {
    if (format == 3) {
        if (bits == 32) {
            float f;
            const std::uint32_t v = u32(p);
            std::memcpy(&f, &v, 4);
            return f;
        }
        const std::uint64_t v = static_cast<std::uint64_t>(u32(p)) | (static_cast<std::uint64_t>(u32(p + 4)) << 32);
        double d;
        std::memcpy(&d, &v, 8);
        return static_cast<float>(d);
    }
    switch (bits) {
    // 8-bit WAVE samples are unsigned with silence at 128: 0 gives -1, 128 gives 0 and 255 gives
    // about 0.992.
    case 8: return (static_cast<float>(p[0]) - 128.0f) / 128.0f;
    case 16: return static_cast<float>(static_cast<std::int16_t>(u16(p))) / 32768.0f;
    case 24: {
        std::int32_t v = static_cast<std::int32_t>(p[0] | (p[1] << 8) | (p[2] << 16));
        // Extends the sign of a 24-bit value: 0xFFFFFF is 16777215, and subtracting 16777216 gives
        // -1.
        if (v & 0x800000) v -= 0x1000000;
        return static_cast<float>(v) / 8388608.0f;
    }
    default: return static_cast<float>(static_cast<double>(static_cast<std::int32_t>(u32(p))) / 2147483648.0);
    }
}

// The samples of a checked data chunk as floats -1..1.
void decodeSamples(const std::uint8_t* pcm, std::size_t count, int format, int bits, float* out) {
    // The shortcut needs a little-endian host because it copies the file's bytes straight into an
    // int16_t.
    if (format == 1 && bits == 16 && std::endian::native == std::endian::little) {
        // Every clip the game ships: a plain loop the compiler vectorises (whole numbers are
        // always finite), the same values as decode() gives.
        for (std::size_t i = 0; i < count; ++i) {
            std::int16_t v;
            // memcpy rather than a pointer cast, as the samples may start at an unaligned address.
            std::memcpy(&v, pcm + 2 * i, 2);
            out[i] = static_cast<float>(v) / 32768.0f;
        }
        return;
    }
    const std::size_t bytesPerSample = static_cast<std::size_t>(bits / 8);
    for (std::size_t i = 0; i < count; ++i) {
        const float v = decode(pcm + i * bytesPerSample, format, bits);
        // Non-finite floats would poison the whole mix.
        out[i] = std::isfinite(v) ? v : 0.0f;
    }
}

// Where the samples of a WAVE file are and how they are stored; false with `problem` when the
// bytes are not a file this reader takes. `readAt` copies `n` bytes from offset `off` of the
// `size` bytes (false, with `problem` set, when it cannot), so that a file's headers are read
// without its samples.
struct WavLayout {
    int format = 1, channels = 1, bits = 16;
    std::uint32_t rate = 0;
    std::size_t offset = 0, count = 0; // of the samples in the bytes, and how many
};
using ReadAt = std::function<bool(std::size_t off, std::size_t n, std::uint8_t* out)>;
bool readLayout(std::size_t size, const ReadAt& readAt, WavLayout& out, std::string& problem);
// Keeps only the pointer, so the bytes must outlive the reader. It does no bounds check of its
// own: readLayout() compares each range with the size before asking for it.
ReadAt memoryReader(const std::uint8_t* data) {
    return [data](std::size_t off, std::size_t n, std::uint8_t* out) {
        std::memcpy(out, data + off, n);
        return true;
    };
}

} // namespace

// While decoding is pending the answer comes from the header's count, so asking for it does not
// read the samples. A clip with neither source has 0 frames.
std::size_t AudioClip::frameCount() const {
    if (channels_ < 1) return 0;
    if (undecoded_) return undecoded_->count / static_cast<std::size_t>(channels_);
    return samples_ ? samples_->size() / static_cast<std::size_t>(channels_) : 0;
}

// Needs undecoded_ to be set. It is const because it only fills in contents the clip already
// stands for.
void AudioClip::decode() const {
    // Taken out and cleared before the file is touched, so a failed read is not tried again: the
    // clip ends up with an empty sample list.
    const Undecoded u = std::move(*undecoded_);
    undecoded_.reset();
    std::vector<float> v;
    std::string problem;
    int fd = -1;
    std::size_t size = 0;
    if (openDataFile(u.file, fd, size, problem) != FileRead::Ok) {
        if (problem.empty()) problem = "cannot read the file (it does not exist)";
    } else if (size != u.fileSize) {
        problem = "the file changed since it was loaded";
        ::close(fd);
    } else {
        std::vector<std::uint8_t> pcm(u.count * static_cast<std::size_t>(u.bits / 8));
        // On a failed read v stays empty and problem carries the reason to the log line below.
        if (readDataAt(fd, u.offset, pcm.size(), pcm.data(), problem)) {
            v.resize(u.count);
            decodeSamples(pcm.data(), u.count, u.format, u.bits, v.data());
        }
        ::close(fd);
    }
    if (!problem.empty()) Log::error("Sound " + u.file.string() + ": " + problem + "; it plays silent");
    // Set on failure as well, so samples_ is non-null after this call either way.
    samples_ = std::make_shared<const std::vector<float>>(std::move(v));
}

void AudioClip::setSamples(std::vector<float> interleaved, int channels, int sampleRate) {
    // A pending decode must go first, because frameCount() prefers it over samples_.
    undecoded_.reset();
    channels_ = channels < 1 ? 1 : channels;
    sampleRate_ = sampleRate < 1 ? 1 : sampleRate;
    // Cuts an incomplete last frame: 7 samples in 2 channels become 6. It uses the corrected
    // channels_, which is at least 1, so the remainder is defined.
    interleaved.resize(interleaved.size() - interleaved.size() % static_cast<std::size_t>(channels_));
    length_ = static_cast<float>(static_cast<double>(interleaved.size() / static_cast<std::size_t>(channels_)) / sampleRate_);
    samples_ = std::make_shared<const std::vector<float>>(std::move(interleaved));
}

// Leaves a clip that has a duration but no samples, so frameCount() returns 0. Negative, infinite
// and NaN lengths become 0.
void AudioClip::setLength(float seconds) {
    undecoded_.reset();
    length_ = std::isfinite(seconds) && seconds > 0.0f ? seconds : 0.0f;
    samples_.reset();
}

void AudioClip::loaded() {
    // Record files give only the length; keep the rest sane for the mixer.
    if (!std::isfinite(length_) || length_ < 0.0f) length_ = 0.0f;
    // Keeps later divisions by the channel count and the sample rate away from zero.
    if (channels_ < 1) channels_ = 1;
    if (sampleRate_ < 1) sampleRate_ = 44100;
}

namespace {
// Walks the chunk list once, remembering the format and the position of the samples, and checks
// the values only after the walk, so the two chunks may come in either order. out is written only
// on success.
bool readLayout(std::size_t size, const ReadAt& readAt, WavLayout& out, std::string& problem) {
    const auto fail = [&](std::string why) {
        problem = std::move(why);
        return false;
    };
    if (size < 12) return fail("too short for a WAVE file (" + std::to_string(size) + " bytes)");
    std::uint8_t head[12];
    if (!readAt(0, 12, head)) return false;
    if (!is(head, "RIFF") || !is(head + 8, "WAVE")) return fail("not a RIFF/WAVE file");

    // 40 bytes hold the extensible form of the chunk; shorter ones leave the rest zero.
    std::uint8_t fmt[40] = {};
    bool haveFmt = false;
    std::uint32_t fmtSize = 0;
    bool havePcm = false;
    std::size_t pcmOffset = 0;
    std::uint32_t pcmSize = 0;
    std::size_t off = 12;
    // Fewer than 8 trailing bytes cannot hold a chunk header and are ignored. The condition also
    // keeps the subtraction for available from wrapping below zero.
    while (off + 8 <= size) {
        std::uint8_t chunk[8];
        if (!readAt(off, 8, chunk)) return false;
        const std::uint32_t csize = u32(chunk + 4);
        const std::size_t available = size - off - 8;
        if (csize > available) {
            if (is(chunk, "data"))
                return fail("truncated: the data chunk declares " + std::to_string(csize) + " bytes but only " +
                            std::to_string(available) + " follow");
            return fail("truncated: chunk \"" + idText(chunk) + "\" runs past the end of the file");
        }
        if (is(chunk, "fmt ")) {
            haveFmt = true;
            fmtSize = csize;
            // A repeated format chunk replaces the earlier one entirely, so stale bytes are wiped
            // first. For data chunks it is the first that counts.
            std::memset(fmt, 0, sizeof fmt);
            if (!readAt(off + 8, std::min<std::size_t>(csize, sizeof fmt), fmt)) return false;
        } else if (is(chunk, "data") && !havePcm) {
            havePcm = true;
            pcmOffset = off + 8;
            pcmSize = csize;
        }
        // Chunks are padded to an even length that the size field leaves out: a size of 5 advances
        // by 8 + 5 + 1 = 14.
        off += 8 + static_cast<std::size_t>(csize) + (csize & 1u);
    }
    if (!haveFmt) return fail("no \"fmt \" chunk");
    if (fmtSize < 16) return fail("the \"fmt \" chunk is too short (" + std::to_string(fmtSize) + " bytes)");
    if (!havePcm) return fail("no \"data\" chunk");

    int format = u16(fmt);
    const int channels = u16(fmt + 2);
    const std::uint32_t rate = u32(fmt + 4);
    const int blockAlign = u16(fmt + 12);
    const int bits = u16(fmt + 14);
    // The extensible format keeps the real format code in the first two bytes of its sub-format,
    // at offset 24.
    if (format == 0xFFFE) {
        if (fmtSize < 40) return fail("extensible format without its sub-format");
        format = u16(fmt + 24);
    }
    if (channels < 1 || channels > 16) return fail("unsupported channel count " + std::to_string(channels));
    if (rate < 1 || rate > 768000) return fail("unsupported sample rate " + std::to_string(rate));
    const bool pcmOk = format == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    const bool floatOk = format == 3 && (bits == 32 || bits == 64);
    if (!pcmOk && !floatOk)
        return fail("unsupported sample format (format code " + std::to_string(format) + ", " + std::to_string(bits) +
                    " bits); PCM 8/16/24/32-bit and 32/64-bit float are read");
    const int bytesPerSample = bits / 8;
    // Stereo 16-bit must give 2 * 2 = 4. Passing this also proves blockAlign is not zero before
    // the remainder below.
    if (blockAlign != channels * bytesPerSample)
        return fail("inconsistent block size " + std::to_string(blockAlign) + " for " + std::to_string(channels) +
                    " channels of " + std::to_string(bits) + " bits");
    if (pcmSize % static_cast<std::uint32_t>(blockAlign) != 0)
        return fail("the data chunk (" + std::to_string(pcmSize) + " bytes) is not a whole number of " +
                    std::to_string(blockAlign) + "-byte frames");

    out.format = format;
    out.channels = channels;
    out.bits = bits;
    out.rate = rate;
    out.offset = pcmOffset;
    // Counts samples over all channels, not frames: 176400 bytes of 16-bit stereo are 88200
    // samples, or 44100 frames.
    out.count = pcmSize / static_cast<std::size_t>(bytesPerSample);
    return true;
}
} // namespace

// Decodes at once, so the caller's bytes are no longer needed after it returns. Returns null with
// problem set when the layout is refused.
std::unique_ptr<AudioClip> AudioClip::fromWav(const std::uint8_t* data, std::size_t size, std::string& problem) {
    WavLayout l;
    if (!readLayout(size, memoryReader(data), l, problem)) return nullptr;
    std::vector<float> samples(l.count);
    decodeSamples(data + l.offset, l.count, l.format, l.bits, samples.data());
    auto clip = std::make_unique<AudioClip>();
    clip->setSamples(std::move(samples), l.channels, static_cast<int>(l.rate));
    return clip;
}

std::unique_ptr<AudioClip> AudioClip::loadWav(const std::filesystem::path& file, std::string& problem) {
    int fd = -1;
    std::size_t size = 0;
    if (openDataFile(file, fd, size, problem) != FileRead::Ok) {
        if (problem.empty()) problem = "cannot read the file (it does not exist)";
        return nullptr;
    }
    // Only the headers are read now: the samples wait in the file until they are first played.
    WavLayout l;
    // The reader writes to the same problem string, so a failed read reports its own reason. The
    // descriptor is closed on both outcomes before ok is tested.
    const bool ok = readLayout(size, [&](std::size_t off, std::size_t n, std::uint8_t* out) {
        return readDataAt(fd, off, n, out, problem);
    }, l, problem);
    ::close(fd);
    if (!ok) return nullptr;
    auto clip = std::make_unique<AudioClip>();
    clip->channels_ = l.channels;
    clip->sampleRate_ = static_cast<int>(l.rate);
    // Whole frames divided by the rate: 88200 stereo samples at 44100 are 44100 frames, so 1
    // second.
    clip->length_ = static_cast<float>(static_cast<double>(l.count / static_cast<std::size_t>(l.channels)) / clip->sampleRate_);
    // The file size is kept so that decode() can notice a changed file.
    clip->undecoded_ = Undecoded{file, size, l.offset, l.count, l.format, l.bits};
    clip->setName(file.stem().string());
    return clip;
}

} // namespace eng
