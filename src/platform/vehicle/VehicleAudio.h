#pragma once
#include <string>

namespace eng {

class AudioClip;
class AudioSource;
class GameObject;

// Sound sources for cars, made at run time: a child object of `parent` named `name` carrying a
// positional source. The distances are the range over which the sound fades with distance; the
// mixer keeps them for a positional mix (the null back end ignores them).
class VehicleAudio {
public:
    static AudioSource* createAudioSource(GameObject& parent, const std::string& name, float minDistance,
                                          float maxDistance, float volume, AudioClip* clip, bool loop,
                                          bool playNow);
};

} // namespace eng
