#pragma once
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace eng {

class AudioSource;
class Engine;

// What the game is playing, one frame at a time, and the mix of it for a sound device.
//
// Main thread: sources report to it; once per frame (the engine's render step) update() advances
// every voice by the unscaled frame time and publishes a snapshot of the voices for the mixer.
// Audio thread: mix() reads only that snapshot (under a mutex held for one buffer) and the
// listener's atomics, so a device callback may call it at any time. Everything else is main
// thread only.
class AudioSystem {
public:
    struct Playing {
        std::string source; // object path of the source
        std::string clip;   // clip name
    };

    // Hooks update() into the engine's render step; once per engine (sources do it when they
    // are first enabled, so a caller rarely needs to).
    static void attach(Engine& engine);

    // Advances every voice by `seconds` of real time (unless the listener is paused) and
    // publishes the snapshot.
    static void update(double seconds);

    // Every voice playing now in source order, each source's clip before its one-shots.
    static std::vector<Playing> playing();
    // The same as [{"source": ..., "clip": ...}, ...].
    static nlohmann::json playingJson();

    // Sums the playing voices into `out` (frames × channels interleaved floats, overwritten):
    // per voice volume × listener volume, looping, pitch and clip rate by linear resampling;
    // mono clips go to every channel, extra clip channels are dropped (averaged for mono output).
    // Silence without an enabled listener, while paused, or at listener volume 0. Output is
    // clamped to -1..1. Safe to call from the audio thread.
    static void mix(float* out, int frames, int channels, int sampleRate);

    // Drops the mixer's snapshot and puts the listener volume (1) and pause (off) back: tests and
    // the driver's start.
    static void reset();

private:
    friend class AudioSource;
    static void add(AudioSource& source);
    static void remove(AudioSource& source);
    static void silence(const AudioSource& source); // drop its voices from the mix at once
    static void publish();
};

} // namespace eng
