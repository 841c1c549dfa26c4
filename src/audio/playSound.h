#pragma once
#include "platform/audio/AudioSource.h"
#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/TypeRegistry.h"

namespace audio {

// Lets a scene object with its own audio source follow the stored sound switch: the source
// stops on the first physics step after the switch goes off and starts again once it is back on.
class playSound : public eng::Component {
    ENG_TYPE(playSound)
public:
    eng::Ref<eng::AudioSource> myAudioSource; // defaults to the source on the same object
    bool playOnStart = false;
    bool checkSound = false; // silenced by the switch; to resume when it is on again

    void awake() override;
    void start() override;
    void fixedUpdate() override;

    // Plays the source when the sound switch is on.
    void playObjSound();
};

} // namespace audio
