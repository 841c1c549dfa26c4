/*
 * Keeps the enabled listeners in a list, in the order they were enabled, and the volume and pause
 * switch in two atomics shared by the whole class. onEnable appends and onDisable erases, so when
 * the first listener goes, the next in the list becomes the active one.
 */
#include "platform/audio/AudioListener.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "platform/core/GameObject.h"
#include "platform/core/Log.h"

namespace eng {

void AudioListener::reflect(Fields<AudioListener>&) {}
ENG_REGISTER_COMPONENT(AudioListener)

namespace {
std::atomic<float> globalVolume{1.0f};
std::atomic<bool> globalPause{false};
std::vector<AudioListener*>& live() {
    static std::vector<AudioListener*> v;
    return v;
}
} // namespace

float AudioListener::volume() { return globalVolume.load(std::memory_order_relaxed); }

void AudioListener::setVolume(float v) {
    // NaN fails the first comparison and is stored as 0; std::clamp would let it through.
    globalVolume.store(v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f, std::memory_order_relaxed);
}

bool AudioListener::pause() { return globalPause.load(std::memory_order_relaxed); }
void AudioListener::setPause(bool paused) { globalPause.store(paused, std::memory_order_relaxed); }

AudioListener* AudioListener::active() { return live().empty() ? nullptr : live().front(); }
int AudioListener::liveCount() { return static_cast<int>(live().size()); }

void AudioListener::onEnable() {
    auto& l = live();
    if (std::find(l.begin(), l.end(), this) != l.end()) return;
    l.push_back(this);
    if (l.size() > 1)
        Log::warning("there are " + std::to_string(l.size()) + " audio listeners; " + l.front()->gameObject().path() +
                     " is the one heard");
}

void AudioListener::onDisable() {
    auto& l = live();
    l.erase(std::remove(l.begin(), l.end(), this), l.end());
}

// Does nothing after an earlier onDisable; a listener destroyed while still enabled would
// otherwise leave a dangling pointer in the list.
AudioListener::~AudioListener() { onDisable(); }

} // namespace eng
