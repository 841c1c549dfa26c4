/*
 * Turns the state of the on-screen buttons, the steering wheel widget or the tilt value into
 * throttle, brake, steer and nitro readings. The readings are computed when asked for, so a change
 * of scheme or of touchInput takes effect at the next call. Steering alone depends on the scheme;
 * the pedals and nitro come from their buttons in all of them. Enabling a component publishes it
 * as the shared instance, which find() prefers over a scene search.
 */
#include "platform/vehicle/VehicleMobileControls.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/vehicle/VehicleButtonInput.h"
#include "platform/vehicle/VehicleSettings.h"
#include "platform/vehicle/VehicleSteeringWheel.h"

namespace eng {

Ref<VehicleMobileControls> VehicleMobileControls::instance;

namespace {
// Held outside the component, so the tilt can be set before any controls exist and outlives them.
float g_tilt = 0.0f;

float valueOf(const Ref<VehicleButtonInput>& b) { return b ? b->input() : 0.0f; }
} // namespace

void VehicleMobileControls::reflect(Fields<VehicleMobileControls>& f) {
    f.instance(&VehicleMobileControls::instance)
        .field("gasButton", &VehicleMobileControls::gasButton)
        .field("brakeButton", &VehicleMobileControls::brakeButton)
        .field("leftButton", &VehicleMobileControls::leftButton)
        .field("rightButton", &VehicleMobileControls::rightButton)
        .field("nitroButton", &VehicleMobileControls::nitroButton)
        .field("steeringWheel", &VehicleMobileControls::steeringWheel)
        .field("steeringButtonsGroup", &VehicleMobileControls::steeringButtonsGroup)
        .field("steeringWheelGroup", &VehicleMobileControls::steeringWheelGroup)
        .field("touchInput", &VehicleMobileControls::touchInput)
        .field("tiltSensitivity", &VehicleMobileControls::tiltSensitivity)
        .op("setTouchInput", &VehicleMobileControls::setTouchInput);
}
ENG_REGISTER_COMPONENT(VehicleMobileControls)

void VehicleMobileControls::setTilt(float value) { g_tilt = std::isfinite(value) ? std::clamp(value, -1.0f, 1.0f) : 0.0f; }
float VehicleMobileControls::tilt() { return g_tilt; }

// The scene search covers controls that have not been enabled yet. Its result is not stored in
// instance, so the search repeats until some controls are enabled.
VehicleMobileControls* VehicleMobileControls::find() {
    if (instance) return instance.get();
    if (!Engine::hasCurrent()) return nullptr;
    return Engine::current().scene().findObjectOfType<VehicleMobileControls>(true);
}

float VehicleMobileControls::throttle() const { return touchInput ? valueOf(gasButton) : 0.0f; }
float VehicleMobileControls::brake() const { return touchInput ? valueOf(brakeButton) : 0.0f; }

float VehicleMobileControls::steer() const {
    if (!touchInput) return 0.0f;
    switch (VehicleSettings::instance().mobileController) {
    case VehicleSettings::MobileController::TouchScreen:
        // Both buttons held equally cancel out to 0.
        return std::clamp(valueOf(rightButton) - valueOf(leftButton), -1.0f, 1.0f);
    case VehicleSettings::MobileController::Gyro:
        // At a sensitivity of 1.5, a tilt of 0.4 steers 0.6, and anything beyond about 0.67 is
        // already full lock.
        return std::clamp(g_tilt * tiltSensitivity, -1.0f, 1.0f);
    case VehicleSettings::MobileController::SteeringWheel:
        return steeringWheel ? steeringWheel->input() : 0.0f;
    }
    return 0.0f;
}

bool VehicleMobileControls::nitro() const { return touchInput && nitroButton && nitroButton->held(); }

void VehicleMobileControls::onEnable() { instance = this; }

void VehicleMobileControls::onDisable() {
    // Another component may have taken over the instance since this one was enabled; the check
    // keeps that newer one in place.
    if (instance.get() == this) instance.reset();
}

void VehicleMobileControls::update() {
    const auto scheme = VehicleSettings::instance().mobileController;
    auto show = [](const Ref<GameObject>& g, bool on) {
        // setActive is called only on a real change, since this runs every frame. For the tilt
        // scheme both groups end up hidden.
        if (g && g->activeSelf() != on) g->setActive(on);
    };
    show(steeringButtonsGroup, scheme == VehicleSettings::MobileController::TouchScreen);
    show(steeringWheelGroup, scheme == VehicleSettings::MobileController::SteeringWheel);
}

} // namespace eng
