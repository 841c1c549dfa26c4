/*
 * Creates a child object under a car part and gives it a configured, fully positional audio
 * source, so the sound travels with its parent.
 */
#include "platform/vehicle/VehicleAudio.h"

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/GameObject.h"
#include "platform/core/Scene.h"

namespace eng {

AudioSource* VehicleAudio::createAudioSource(GameObject& parent, const std::string& name, float /*minDistance*/,
                                             float /*maxDistance*/, float volume, AudioClip* clip, bool loop,
                                             bool playNow) {
    Scene* scene = parent.scene();
    if (!scene) return nullptr; // a template: nothing may be added to it at run time
    GameObject& g = scene->createObject(name, &parent.transform());
    g.transform().setLocalPosition(Vec3(0.0f));
    g.setLayer(parent.layer());
    auto* source = g.addComponent<AudioSource>();
    // Cleared so that playNow alone decides whether the sound starts, after clip, loop and volume
    // are set.
    source->playOnAwake = false;
    source->clip = clip;
    source->loop = loop;
    source->spatialBlend = 1.0f;
    source->setVolume(volume);
    // Without a clip the source is still returned, just not started.
    if (playNow && clip) source->play();
    return source;
}

} // namespace eng
