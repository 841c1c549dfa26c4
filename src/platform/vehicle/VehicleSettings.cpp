/*
 * Holds one settings object for the whole run, resets it in place and looks up the nitro clip only
 * while an engine is current.
 */
#include "platform/vehicle/VehicleSettings.h"

#include "platform/audio/AudioClip.h"
#include "platform/core/Engine.h"

namespace eng {

VehicleSettings& VehicleSettings::instance() {
    static VehicleSettings settings;
    return settings;
}

// Assigns into the existing object, so references already taken from instance() stay valid.
void VehicleSettings::reset() { instance() = VehicleSettings{}; }

void VehicleSettings::setMobileScheme(int scheme) {
    if (scheme < 0 || scheme > 2) return;
    mobileController = static_cast<MobileController>(scheme);
}

AudioClip* VehicleSettings::nitroAudioClip() const {
    if (!Engine::hasCurrent() || nitroClip.empty()) return nullptr;
    Resources& r = Engine::current().resources();
    if (!r.exists(nitroClip)) return nullptr;
    return r.load<AudioClip>(nitroClip);
}

} // namespace eng
