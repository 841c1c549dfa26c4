/*
 * Connects the engine's mixer to an SDL output device. open() starts the audio subsystem and the
 * device, after which SDL calls callback() on its own thread for each buffer, and close() undoes
 * both. The main thread steers playback through relaxed atomics, while the device format is stored
 * before playback starts.
 */
#include "app/AudioOutput.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/audio/AudioSystem.h"

namespace app {

namespace {

// Whether a sound device may be there to open. Asking SDL on a machine without one (a build
// server) only fills the log with the sound library's complaints.
bool soundMayBeThere() {
    // With the error code passed in, a path that cannot be examined counts as absent instead of
    // throwing.
    std::error_code ec;
    if (std::getenv("SDL_AUDIODRIVER") || std::getenv("PULSE_SERVER")) return true;
    if (std::filesystem::exists("/dev/snd", ec)) return true;
    if (const char* run = std::getenv("XDG_RUNTIME_DIR")) {
        const std::filesystem::path dir(run);
        if (std::filesystem::exists(dir / "pulse" / "native", ec) || std::filesystem::exists(dir / "pipewire-0", ec))
            return true;
    }
    return false;
}

} // namespace

AudioOutput::~AudioOutput() { close(); }

bool AudioOutput::open(std::string& error) {
    // Lets open() be called again on a running output, since the old device is released first.
    close();
    if (!soundMayBeThere()) {
        error = "no sound device found (no /dev/snd, no PulseAudio or PipeWire server)";
        return false;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = std::string("no sound: ") + SDL_GetError();
        return false;
    }
    startedSubsystem_ = true;
    SDL_AudioSpec want{};
    want.freq = 48000;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024; // about 21 ms: short enough for engine sounds, long enough for a busy frame
    want.callback = &AudioOutput::callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // Only rate and channel count may differ from the request. SDL converts the sample format if
    // needed, so the callback can rely on floats.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                                  SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
    if (device_ == 0) {
        error = std::string("no sound device: ") + SDL_GetError();
        close();
        return false;
    }
    // SDL opens the device paused, so these plain fields are set before the callback first reads
    // them. Unpausing earlier would let it run with stale values.
    sampleRate_ = have.freq;
    channels_ = have.channels;
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void AudioOutput::close() {
    if (device_) SDL_CloseAudioDevice(device_); // waits for a running callback
    device_ = 0;
    // SDL counts subsystem starts, so the flag keeps each quit paired with a successful init and
    // makes a repeated close() harmless.
    if (startedSubsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    startedSubsystem_ = false;
}

void AudioOutput::setMasterVolume(float volume) {
    // NaN would pass through clamp unchanged, so any non-finite volume becomes full volume.
    master_.store(std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 1.0f, std::memory_order_relaxed);
}

void AudioOutput::setPaused(bool paused) { paused_.store(paused, std::memory_order_relaxed); }

void AudioOutput::fill(float* out, int frames, int channels, int sampleRate, float masterVolume) {
    eng::AudioSystem::mix(out, frames, channels, sampleRate);
    // Full volume skips the scaling loop. At volume 0 the mixer is still pulled, unlike when
    // paused.
    if (masterVolume >= 1.0f) return;
    const int total = frames * channels;
    for (int i = 0; i < total; ++i) out[i] *= masterVolume;
}

void AudioOutput::callback(void* userdata, std::uint8_t* stream, int bytes) {
    auto* self = static_cast<AudioOutput*>(userdata);
    auto* out = reinterpret_cast<float*>(stream);
    // For example, 8192 bytes are 2048 floats, which make 1024 stereo frames.
    const int frames = bytes / static_cast<int>(sizeof(float)) / self->channels_;
    if (self->paused_.load(std::memory_order_relaxed)) {
        // The buffer must be written even when paused, and all-zero bytes are 0.0f samples. Paused
        // buffers are counted below as well.
        std::memset(stream, 0, static_cast<std::size_t>(bytes));
    } else {
        fill(out, frames, self->channels_, self->sampleRate_, self->master_.load(std::memory_order_relaxed));
    }
    self->buffers_.fetch_add(1, std::memory_order_relaxed);
}

} // namespace app
