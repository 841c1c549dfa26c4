#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/audio/AudioClip.h"
#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/TypeRegistry.h"

namespace eng {

class AudioSystem;

// Plays clips from an object. Playback advances in real (unscaled) time once per frame, times
// the pitch; a source that is not looping stops at its clip's end. A source plays only while it
// is enabled on an active object: disabling it stops it, enabling it again starts its clip when
// playOnAwake is set.
class AudioSource : public Component {
    ENG_TYPE(AudioSource)
public:
    Ref<AudioClip> clip;
    float pitch = 1.0f;       // playback speed; 0 or below holds the position
    bool loop = false;
    bool playOnAwake = true;
    bool mute = false;
    float spatialBlend = 0.0f; // 0 flat, 1 fully positional (kept for the window's mixer)

    float volume() const;           // 0..1
    void setVolume(float volume);   // clamped to 0..1

    // Starts `clip` from the start (again, if it was playing). One-shots keep playing.
    void play();
    // Plays `oneShot` once over whatever the source plays, at volume × volumeScale; the source's
    // own clip and state are untouched. Several may overlap.
    void playOneShot(AudioClip* oneShot, float volumeScale = 1.0f);
    // Stops the clip and every one-shot.
    void stop();
    // Holds the clip and the one-shots where they are; unPause goes on from there.
    void pause();
    void unPause();

    // The source's own clip is playing (not paused). One-shots do not count.
    bool isPlaying() const;
    bool isPaused() const { return paused_; }
    // Position of the clip in seconds (0 when not playing); setting it seeks (clamped to the clip).
    double time() const;
    void setTime(double seconds);
    std::size_t oneShotCount() const { return oneShots_.size(); }

    void onEnable() override;
    void onDisable() override;
    ~AudioSource() override;

private:
    friend class AudioSystem;
    struct Voice {
        Ref<AudioClip> clip;
        double time = 0.0;
        float volumeScale = 1.0f;
        std::uint64_t id = 0;
        bool fresh = true; // heard from the next mix on: does not advance in the frame it starts
    };
    static std::uint64_t nextVoiceId();
    // Most sources wait with nothing to play: they are passed over without a call.
    void advance(double seconds) {
        if (!paused_ && (main_ || !oneShots_.empty())) advanceVoices(seconds);
    }
    void advanceVoices(double seconds);

    std::optional<Voice> main_;
    std::vector<Voice> oneShots_;
    float volume_ = 1.0f;
    bool paused_ = false;
};

} // namespace eng
