#include "platform/audio/AudioSystem.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

#include "platform/audio/AudioListener.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Time.h"

namespace eng {

namespace {

// One voice as the mixer sees it. Only the mixer moves `cursor`; publishing carries it over by id
// so that a voice sounds continuously from one frame's snapshot to the next.
struct MixVoice {
    std::uint64_t id = 0;
    const AudioSource* owner = nullptr; // identity only, never dereferenced on the audio thread
    std::shared_ptr<const std::vector<float>> samples;
    int channels = 1;
    int rate = 44100;
    double start = 0.0; // frame where the main thread says the voice is
    double cursor = 0.0;
    bool synced = false;
    bool finished = false;
    float gain = 1.0f;
    float pitch = 1.0f;
    bool loop = false;
};

// What the main thread sets in a voice each frame (all but its samples, id and mixer position).
struct VoiceParams {
    std::uint64_t id = 0;
    const AudioSource* owner = nullptr;
    const std::shared_ptr<const std::vector<float>>* samples = nullptr; // the clip's, valid while publishing
    int channels = 1;
    int rate = 44100;
    double start = 0.0;
    float gain = 1.0f;
    float pitch = 1.0f;
    bool loop = false;

    void applyTo(MixVoice& v) const {
        v.owner = owner;
        v.channels = channels;
        v.rate = rate;
        v.start = start;
        v.gain = gain;
        v.pitch = pitch;
        v.loop = loop;
    }
};

struct MixState {
    std::mutex mutex;
    std::vector<MixVoice> voices;
    bool listenerPresent = false;
};
MixState& mixState() {
    static MixState s;
    return s;
}

std::vector<AudioSource*>& sources() {
    static std::vector<AudioSource*> s;
    return s;
}

// Engines the render-step hook is installed in. The token lives inside the hook, so it expires
// with its engine (a new engine at the same address is not mistaken for the old one).
struct Attachment {
    const Engine* engine;
    std::weak_ptr<int> token;
};
std::vector<Attachment>& attachments() {
    static std::vector<Attachment> a;
    return a;
}

void mixVoice(MixVoice& v, float* out, int frames, int channels, int sampleRate, float listenerVolume) {
    if (v.finished || !v.samples) return;
    const std::vector<float>& s = *v.samples;
    const std::size_t clipChannels = static_cast<std::size_t>(v.channels);
    const std::size_t n = s.size() / clipChannels;
    if (n == 0) {
        v.finished = true;
        return;
    }
    const double length = static_cast<double>(n);
    if (!v.synced) {
        v.cursor = v.start;
        v.synced = true;
    }
    const double step = static_cast<double>(v.pitch) * v.rate / sampleRate;
    const float gain = v.gain * listenerVolume;
    const std::size_t outChannels = static_cast<std::size_t>(channels);
    for (int f = 0; f < frames; ++f) {
        if (v.cursor >= length) {
            if (!v.loop) {
                v.finished = true;
                return;
            }
            v.cursor = std::fmod(v.cursor, length);
        }
        if (gain > 0.0f) {
            const std::size_t i0 = static_cast<std::size_t>(v.cursor);
            const float t = static_cast<float>(v.cursor - static_cast<double>(i0));
            std::size_t i1 = i0 + 1;
            if (i1 >= n) i1 = v.loop ? 0 : i0;
            const auto at = [&](std::size_t ch) {
                const float a = s[i0 * clipChannels + ch];
                const float b = s[i1 * clipChannels + ch];
                return a + (b - a) * t;
            };
            float* frame = out + static_cast<std::size_t>(f) * outChannels;
            if (outChannels == 1 && clipChannels > 1) {
                float sum = 0.0f;
                for (std::size_t ch = 0; ch < clipChannels; ++ch) sum += at(ch);
                frame[0] += gain * sum / static_cast<float>(clipChannels);
            } else if (clipChannels == 1) {
                const float x = gain * at(0);
                for (std::size_t c = 0; c < outChannels; ++c) frame[c] += x;
            } else {
                for (std::size_t c = 0; c < outChannels && c < clipChannels; ++c) frame[c] += gain * at(c);
            }
        }
        v.cursor += step;
    }
}

} // namespace

void AudioSystem::attach(Engine& engine) {
    auto& a = attachments();
    a.erase(std::remove_if(a.begin(), a.end(), [](const Attachment& x) { return x.token.expired(); }), a.end());
    for (const Attachment& x : a)
        if (x.engine == &engine) return;
    auto token = std::make_shared<int>(0);
    a.push_back({&engine, token});
    engine.addHook(Engine::Hook::Render, [token] { AudioSystem::update(Time::unscaledDeltaTime()); });
}

void AudioSystem::add(AudioSource& source) {
    auto& s = sources();
    if (std::find(s.begin(), s.end(), &source) == s.end()) s.push_back(&source);
}

void AudioSystem::remove(AudioSource& source) {
    auto& s = sources();
    s.erase(std::remove(s.begin(), s.end(), &source), s.end());
    silence(source);
}

void AudioSystem::silence(const AudioSource& source) {
    MixState& m = mixState();
    std::vector<MixVoice> dropped;
    {
        std::lock_guard<std::mutex> lock(m.mutex);
        auto it = std::stable_partition(m.voices.begin(), m.voices.end(),
                                        [&](const MixVoice& v) { return v.owner != &source; });
        std::move(it, m.voices.end(), std::back_inserter(dropped));
        m.voices.erase(it, m.voices.end());
    }
    // `dropped` releases its sample buffers here, outside the lock.
}

void AudioSystem::update(double seconds) {
    if (!(seconds > 0.0)) seconds = 0.0;
    if (!AudioListener::pause()) {
        // A source may stop another from its callbacks in a later version; iterate a copy (kept
        // from frame to frame, so a steady frame allocates nothing).
        static std::vector<AudioSource*> list;
        list.assign(sources().begin(), sources().end());
        for (AudioSource* s : list) s->advance(seconds);
    }
    publish();
}

void AudioSystem::publish() {
    // What every voice is to be in this frame's snapshot, gathered outside the lock: the first look
    // at a clip's samples may read its file.
    static std::vector<VoiceParams> wanted;
    wanted.clear();
    for (const AudioSource* s : sources()) {
        if (s->paused_ || (!s->main_ && s->oneShots_.empty())) continue;
        const float gain = s->mute ? 0.0f : s->volume();
        const float pitch = s->pitch > 0.0f && std::isfinite(s->pitch) ? s->pitch : 0.0f;
        const auto addVoice = [&](const AudioSource::Voice& v, bool looping) {
            const AudioClip* c = v.clip.get();
            if (!c || !c->hasSamples()) return; // silent clips only keep time
            wanted.push_back({v.id, s, &c->samples(), c->channels(), c->sampleRate(), v.time * c->sampleRate(),
                              gain * v.volumeScale, pitch, looping});
        };
        if (s->main_) addVoice(*s->main_, s->loop);
        for (const auto& v : s->oneShots_) addVoice(v, false);
    }
    const bool listener = AudioListener::active() != nullptr;
    MixState& m = mixState();

    // Most frames play the voices of the last snapshot in the same order: those are updated where
    // they are. Voice ids are unique, and only this thread adds or removes voices or changes an id
    // or a buffer, so the comparison needs no lock.
    bool same = wanted.size() == m.voices.size();
    for (std::size_t i = 0; same && i < wanted.size(); ++i)
        same = m.voices[i].id == wanted[i].id && m.voices[i].samples == *wanted[i].samples;
    if (same) {
        std::lock_guard<std::mutex> lock(m.mutex);
        for (std::size_t i = 0; i < wanted.size(); ++i) wanted[i].applyTo(m.voices[i]);
        m.listenerPresent = listener;
        return;
    }

    // The snapshot under construction; after the swap it holds the old one, which is emptied
    // outside the lock and keeps its room for the next frame.
    static std::vector<MixVoice> next;
    next.clear();
    for (const VoiceParams& w : wanted) {
        MixVoice v;
        v.id = w.id;
        v.samples = *w.samples;
        w.applyTo(v);
        next.push_back(std::move(v));
    }
    {
        std::lock_guard<std::mutex> lock(m.mutex);
        // Voices that go on keep their order (a voice joins after the others of its source, a source
        // after the other sources), so each search starts after the voice found last.
        const std::size_t n = m.voices.size();
        std::size_t from = 0;
        for (MixVoice& v : next) {
            for (std::size_t k = 0; k < n; ++k) {
                const std::size_t j = from + k < n ? from + k : from + k - n;
                const MixVoice& old = m.voices[j];
                if (old.id != v.id) continue;
                v.cursor = old.cursor;
                v.synced = old.synced;
                v.finished = old.finished;
                from = j + 1;
                break;
            }
        }
        m.voices.swap(next);
        m.listenerPresent = listener;
    }
    // `next` now holds the old snapshot: its sample buffers are released here, outside the lock.
    next.clear();
}

std::vector<AudioSystem::Playing> AudioSystem::playing() {
    std::vector<Playing> out;
    for (const AudioSource* s : sources()) {
        if (s->paused_) continue;
        const std::string path = s->gameObject().path();
        const auto add = [&](const AudioSource::Voice& v) {
            if (const AudioClip* c = v.clip.get()) out.push_back({path, c->name()});
        };
        if (s->main_) add(*s->main_);
        for (const auto& v : s->oneShots_) add(v);
    }
    return out;
}

nlohmann::json AudioSystem::playingJson() {
    nlohmann::json a = nlohmann::json::array();
    for (const Playing& p : playing()) a.push_back({{"source", p.source}, {"clip", p.clip}});
    return a;
}

void AudioSystem::mix(float* out, int frames, int channels, int sampleRate) {
    if (!out || frames <= 0 || channels <= 0) return;
    const std::size_t total = static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels);
    std::fill(out, out + total, 0.0f);
    if (sampleRate <= 0 || AudioListener::pause()) return;
    const float listenerVolume = AudioListener::volume();
    MixState& m = mixState();
    {
        std::lock_guard<std::mutex> lock(m.mutex);
        if (!m.listenerPresent) return;
        for (MixVoice& v : m.voices) mixVoice(v, out, frames, channels, sampleRate, listenerVolume);
    }
    for (std::size_t i = 0; i < total; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

void AudioSystem::reset() {
    std::vector<MixVoice> old;
    {
        std::lock_guard<std::mutex> lock(mixState().mutex);
        old.swap(mixState().voices);
        mixState().listenerPresent = false;
    }
    AudioListener::setVolume(1.0f);
    AudioListener::setPause(false);
}

} // namespace eng
