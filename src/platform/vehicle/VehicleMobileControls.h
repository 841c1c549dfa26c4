#pragma once
#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/TypeRegistry.h"

namespace eng {

class GameObject;
class VehicleButtonInput;
class VehicleSteeringWheel;

// The on-screen driving controls. A player-controlled car reads them each physics step, by the
// mobile scheme of the vehicle package settings: buttons (gas, brake, left, right, nitro), tilt
// (gas, brake and nitro buttons, steering from the tilt value the window sets) or the steering
// wheel (with gas, brake and nitro buttons). `touchInput` off: they pass nothing to the car.
// Each frame the scheme's groups are shown and the others hidden.
class VehicleMobileControls : public Component {
    ENG_TYPE(VehicleMobileControls)
public:
    // The controls enabled last; empty when disabled.
    static Ref<VehicleMobileControls> instance;

    Ref<VehicleButtonInput> gasButton, brakeButton, leftButton, rightButton, nitroButton;
    Ref<VehicleSteeringWheel> steeringWheel;
    Ref<GameObject> steeringButtonsGroup; // left/right buttons, shown for the buttons scheme
    Ref<GameObject> steeringWheelGroup;   // shown for the steering-wheel scheme
    bool touchInput = true;
    float tiltSensitivity = 1.5f;

    // The tilt the window reports (stick, arrow keys), -1..1; shared by every scheme user.
    static void setTilt(float value);
    static float tilt();
    // The live instance, else the first controls in the scene (inactive ones included), or null.
    static VehicleMobileControls* find();

    // What the controls pass now under the current scheme (0 when touchInput is off).
    float throttle() const;
    float brake() const;
    float steer() const;
    bool nitro() const;

    void setTouchInput(bool state) { touchInput = state; }

    void onEnable() override;
    void onDisable() override;
    void update() override;
};

} // namespace eng
