/*
 * Holds the playback state of one source: at most one main voice and a list of one-shots, each
 * with its own clip, position and id. Starting a sound only records a voice here;
 * AudioSystem::update later advances it and publishes it to the mixer. The mixer recognises a
 * voice by its id, so a restart or a seek takes a new id, while stop and pause also take the
 * voices out of the mix at once. Registration with AudioSystem lasts from onEnable to onDisable.
 */
#include "platform/audio/AudioSource.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/AudioSystem.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"

namespace eng {

void AudioSource::reflect(Fields<AudioSource>& f) {
    f.field("clip", &AudioSource::clip)
        .field("volume", &AudioSource::volume_)
        .field("pitch", &AudioSource::pitch)
        .field("loop", &AudioSource::loop)
        .field("playOnAwake", &AudioSource::playOnAwake)
        .field("mute", &AudioSource::mute)
        .field("spatialBlend", &AudioSource::spatialBlend)
        .op("play", &AudioSource::play)
        .op("stop", &AudioSource::stop)
        .op("pause", &AudioSource::pause)
        .op("unPause", &AudioSource::unPause);
}
ENG_REGISTER_COMPONENT(AudioSource)

namespace {
float unit(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

// Moves a voice on; false once a non-looping voice has reached its clip's end.
bool step(double& time, double advance, double length, bool looping) {
    time += advance;
    if (time < length) return true;
    if (!looping) return false;
    // The overshoot is kept so that a loop does not drift: at 2.4 s of a 2.5 s clip, a move of 0.2
    // goes to 2.6 and wraps to 0.1. A length of 0 must not reach fmod, which would give NaN.
    time = length > 0.0 ? std::fmod(time, length) : 0.0;
    return true;
}
} // namespace

std::uint64_t AudioSource::nextVoiceId() {
    static std::uint64_t id = 0;
    return ++id;
}

// Data may hold any number: the getter clamps too.
float AudioSource::volume() const { return unit(volume_); }
void AudioSource::setVolume(float v) { volume_ = unit(v); }

void AudioSource::play() {
    if (!isActiveAndEnabled()) {
        Log::warning("cannot play the audio source of " + gameObject().path() + ": it is disabled or inactive");
        return;
    }
    if (!clip) {
        main_.reset();
        return;
    }
    // With a fresh id the mixer does not carry over its old cursor, so playing the same clip again
    // really begins at 0.
    main_ = Voice{clip, 0.0, 1.0f, nextVoiceId(), true};
    // The pause flag covers the whole source, so one-shots held by an earlier pause go on too.
    paused_ = false;
}

void AudioSource::playOneShot(AudioClip* oneShot, float volumeScale) {
    if (!isActiveAndEnabled()) {
        Log::warning("cannot play a one-shot on " + gameObject().path() + ": the audio source is disabled or inactive");
        return;
    }
    if (!oneShot) {
        Log::warning("playOneShot on " + gameObject().path() + " without a clip");
        return;
    }
    // A scale above 1 is kept, while a negative or non-finite one becomes 0 and the one-shot runs
    // silently. On a paused source it waits until the pause ends.
    oneShots_.push_back(Voice{oneShot, 0.0, std::max(0.0f, std::isfinite(volumeScale) ? volumeScale : 0.0f),
                              nextVoiceId(), true});
}

void AudioSource::stop() {
    main_.reset();
    oneShots_.clear();
    paused_ = false;
    AudioSystem::silence(*this);
}

void AudioSource::pause() {
    if (paused_) return;
    paused_ = true;
    // The voices keep their times here. After unPause they are published anew, and the mixer,
    // having dropped its own cursors, starts from those times.
    AudioSystem::silence(*this);
}

void AudioSource::unPause() { paused_ = false; }

bool AudioSource::isPlaying() const { return main_.has_value() && !paused_; }

double AudioSource::time() const { return main_ ? main_->time : 0.0; }

void AudioSource::setTime(double seconds) {
    if (!main_ || !main_->clip) return;
    const double len = main_->clip->length();
    main_->time = std::isfinite(seconds) ? std::clamp(seconds, 0.0, len) : 0.0;
    // A new voice for the mixer, which then starts reading at the new place.
    main_->id = nextVoiceId();
}

void AudioSource::advanceVoices(double seconds) {
    // A pitch that is negative, NaN or infinite counts as 0, so the voice stays where it is. At
    // pitch 2 a frame of 0.02 s moves it 0.04 s.
    const double rate = pitch > 0.0f && std::isfinite(pitch) ? static_cast<double>(pitch) : 0.0;
    const double move = seconds * rate;
    const auto advanceVoice = [move](Voice& v, bool looping) {
        const AudioClip* c = v.clip.get();
        if (!c) return false;
        // update() advances before it publishes, so without this skip a new voice would enter the
        // mix one frame past its start.
        if (v.fresh) {
            v.fresh = false;
            return true;
        }
        return step(v.time, move, c->length(), looping);
    };
    if (main_ && !advanceVoice(*main_, loop)) main_.reset();
    // The predicate also moves each voice on; remove_if calls it exactly once per element, so none
    // advances twice. One-shots pass false and end even when the source loops.
    if (!oneShots_.empty())
        oneShots_.erase(std::remove_if(oneShots_.begin(), oneShots_.end(), [&](Voice& v) { return !advanceVoice(v, false); }),
                        oneShots_.end());
}

void AudioSource::onEnable() {
    if (Engine::hasCurrent()) AudioSystem::attach(Engine::current());
    AudioSystem::add(*this);
    if (playOnAwake && clip) play();
}

void AudioSource::onDisable() {
    // Clears the voices before leaving the list, so a source enabled again does not resume old
    // sounds.
    stop();
    AudioSystem::remove(*this);
}

AudioSource::~AudioSource() { AudioSystem::remove(*this); }

} // namespace eng
