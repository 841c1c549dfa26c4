#pragma once
#include "platform/audio/AudioSource.h"
#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/TypeRegistry.h"

// On the carrier of intro 6: its animation's events reach the intro and the screen fader through
// these; the carrier's engine sound plays from the start when the sound switch is on.
class H_animCam6 : public eng::Component {
    ENG_TYPE(H_animCam6)
public:
    eng::Ref<eng::AudioSource> mySound; // the carrier's own sound (found on the object when empty)

    void start() override;
    void placeInCarrier();
    void allowPlayerMove();
    void fadeOutDirectCam();
    void fadeOutCam();
    void fadeInDirectCam();
    void fadeInCam();
};
