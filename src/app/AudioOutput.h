#pragma once
#include <atomic>
#include <cstdint>
#include <string>

namespace app {

// The sound device: SDL audio with a callback that pulls each buffer from the engine's mixer
// (which already applies the listener's global volume), then applies the player's master volume.
class AudioOutput {
public:
    AudioOutput() = default;
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // Opens the default output device (stereo float at 48 kHz unless the device wants otherwise)
    // and starts it. False with the reason when there is no sound device; the game runs on silent.
    bool open(std::string& error);
    void close();
    bool isOpen() const { return device_ != 0; }

    // 0..1, read by the audio thread.
    void setMasterVolume(float volume);
    float masterVolume() const { return master_.load(std::memory_order_relaxed); }
    // Stops pulling from the mixer while paused (focus lost) and plays silence.
    void setPaused(bool paused);

    int sampleRate() const { return sampleRate_; }
    int channels() const { return channels_; }
    // Buffers handed to the device so far (the audio thread counts them).
    std::uint64_t buffersPlayed() const { return buffers_.load(std::memory_order_relaxed); }

    // The callback's work, for a buffer of interleaved floats: mixer, then master volume.
    static void fill(float* out, int frames, int channels, int sampleRate, float masterVolume);

private:
    static void callback(void* self, std::uint8_t* stream, int bytes);

    std::uint32_t device_ = 0;
    bool startedSubsystem_ = false;
    int sampleRate_ = 48000;
    int channels_ = 2;
    std::atomic<float> master_{1.0f};
    std::atomic<bool> paused_{false};
    std::atomic<std::uint64_t> buffers_{0};
};

} // namespace app
