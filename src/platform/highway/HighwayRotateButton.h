#pragma once
#include <functional>
#include <string>

#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/TypeRegistry.h"

namespace eng {

class ParticleSystem;

// The rotate button of the HUD (on the button, which clicks Rotate(), and its key `key`).
// While the run is on (released, not over, not paused) and no roll is under way, a press stops
// the wheels turning (every wheel's `isRotating` clears; the roll's end sets them back), plays
// `effect` where the player's car is and hands the roll itself to `onRotate`, which the game
// sets. The next roll can start `cooldown` seconds of game time later.
class HighwayRotateButton : public Component {
    ENG_TYPE(HighwayRotateButton)
public:
    static std::function<void()> onRotate;

    std::string key = "R";
    Ref<ParticleSystem> effect;
    float cooldown = 1.2f;

    // Whether a roll started.
    bool Rotate();
    bool ready() const;

    void update() override;

private:
    double readyAt_ = 0.0;
};

} // namespace eng
