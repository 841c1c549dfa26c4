#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Asset.h"
#include "platform/core/TypeRegistry.h"

namespace eng {

// A sound: its length, and (when read from a .wav file) its samples as floats -1..1, interleaved
// by channel. A record file may give just a length ({"type": "AudioClip", "fields": {"length":
// 2.5}}): such a clip plays for that long in silence, which is all the game logic needs.
// Resources read "<path>.wav" files through the loader registered here.
class AudioClip : public Asset {
    ENG_TYPE(AudioClip)
public:
    float length() const { return length_; } // seconds
    int sampleRate() const { return sampleRate_; }
    int channels() const { return channels_; }
    std::size_t frameCount() const;
    bool hasSamples() const { return undecoded_ ? undecoded_->count > 0 : samples_ && !samples_->empty(); }
    // Shared so that the mixer can keep reading while the game goes on. A clip read from a file
    // reads and decodes its samples here, the first time they are asked for: a run loads every
    // sound but plays few, and the decoded form takes twice the room of the file's. A file that
    // can no longer be read (or changed its size since it was loaded) gives no samples and logs
    // why: the clip keeps its length and plays silent.
    const std::shared_ptr<const std::vector<float>>& samples() const {
        if (undecoded_) decode();
        return samples_;
    }

    // Replaces the sound; the length follows from the frames. Channels and rate below 1 become 1.
    void setSamples(std::vector<float> interleaved, int channels, int sampleRate);
    // A silent clip of this length.
    void setLength(float seconds);

    // RIFF/WAVE: PCM 8, 16, 24 or 32 bit, or 32/64-bit float, any channel count up to 16. Null
    // with `problem` saying what is wrong when the bytes are not such a file.
    static std::unique_ptr<AudioClip> fromWav(const std::uint8_t* data, std::size_t size, std::string& problem);
    static std::unique_ptr<AudioClip> loadWav(const std::filesystem::path& file, std::string& problem);

    void loaded() override;

private:
    void decode() const;

    float length_ = 0.0f;
    int sampleRate_ = 44100;
    int channels_ = 1;
    mutable std::shared_ptr<const std::vector<float>> samples_;
    // The file, its size when its headers were read, and where its samples are in it, until
    // samples() reads and decodes them.
    struct Undecoded {
        std::filesystem::path file;
        std::size_t fileSize = 0;
        std::size_t offset = 0, count = 0;
        int format = 1, bits = 16;
    };
    mutable std::optional<Undecoded> undecoded_;
};

} // namespace eng
