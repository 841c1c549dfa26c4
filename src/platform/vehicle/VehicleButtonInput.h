#pragma once
#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/TypeRegistry.h"

namespace eng {

class Selectable;

// The input behind one on-screen driving button (gas, brake, left, right, nitro): `input` rises
// towards 1 while the button is held and falls back to 0 when released. Held means `pressing`
// (set by bound calls such as the game's gas-button handlers) or the pointer holding a button
// widget on the same object.
class VehicleButtonInput : public Component {
    ENG_TYPE(VehicleButtonInput)
public:
    bool pressing = false;
    float sensitivity = 5.0f; // per second while held
    float gravity = 5.0f;     // per second once released

    void setPressing(bool state) { pressing = state; }
    bool held() const;
    float input() const { return input_; }

    void update() override;
    void onDisable() override;

private:
    float input_ = 0.0f;
    mutable Ref<Selectable> selectable_; // the button widget found last
};

} // namespace eng
