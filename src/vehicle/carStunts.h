#pragma once
#include <string>

#include "platform/anim/Animation.h"
#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Ref.h"
#include "platform/core/TypeRegistry.h"

// The stunt-clip player on a car: the stunt zones play a flip, roll or spin on it by name; the
// start intros open and close its wings.
class carStunts : public eng::Component {
    ENG_TYPE(carStunts)
public:
    // The first one started: the car the player drives (only the activated model starts).
    static eng::Ref<carStunts> instance;

    eng::Ref<eng::Animation> carAnim; // the car's clips, taken on the first frame
    eng::Ref<eng::GameObject> wings;  // may be empty

    void start() override;
    // Plays the clip `anim` at `animSpeed`.
    void playCarStunt(std::string anim, float animSpeed);
    void openCloseWings(bool state);
};
