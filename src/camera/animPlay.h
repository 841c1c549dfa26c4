#pragma once
#include <string>

#include "platform/anim/Animation.h"
#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/Routine.h"
#include "platform/core/TypeRegistry.h"

// A scenery animal that reacts when the player's car drives into its trigger: it cross-fades to
// its active clip, roars (or trumpets), and 5 s of game time later goes back to idling. Fires on
// every entry.
class animPlay : public eng::Component {
    ENG_TYPE(animPlay)
public:
    static constexpr float kFadeSeconds = 0.2f;
    static constexpr double kActiveSeconds = 5.0;

    eng::Ref<eng::Animation> animalAnim1;
    std::string activeAnim1, idleAnim1; // clip names
    std::string animalSound1;           // "Lion", "Elephant" or "Rhino"; anything else is silent

    void onTriggerEnter(eng::Collider& other) override;
    eng::Routine backToIdle();

private:
    void playSound() const;
};
