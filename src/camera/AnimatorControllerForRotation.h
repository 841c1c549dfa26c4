#pragma once
#include "platform/anim/Animation.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/TypeRegistry.h"

// Plays the barrel-roll of the rotating highway vehicle (the object tagged "RotatingRikshaw")
// when the rotate button asks for it.
class AnimatorControllerForRotation : public eng::Component {
    ENG_TYPE(AnimatorControllerForRotation)
public:
    static constexpr const char* kRollClip = "RollLeft";
    static constexpr const char* kRotatingTag = "RotatingRikshaw";

    // Reached through Instance().
    static eng::Ref<AnimatorControllerForRotation> _instance;
    // The scene's controller: the remembered one, else the first found in the scene (then
    // remembered); null when the scene has none.
    static AnimatorControllerForRotation* Instance();

    eng::Ref<eng::Animation> animator;     // the rotating vehicle's animation player
    eng::Ref<eng::AudioSource> audioSource; // the rotating vehicle's sound source

    void start() override;

    // Plays "RollLeft" on the rotating vehicle.
    void RotatingRikshaw();

private:
    // Takes the player and the source from the tagged object where they are still missing.
    void findRotating();
};
