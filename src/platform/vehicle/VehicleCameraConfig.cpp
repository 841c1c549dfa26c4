/*
 * Registers the chase camera framing component and exposes its distance and height by name.
 */
#include "platform/vehicle/VehicleCameraConfig.h"

namespace eng {

void VehicleCameraConfig::reflect(Fields<VehicleCameraConfig>& f) {
    f.field("distance", &VehicleCameraConfig::distance).field("height", &VehicleCameraConfig::height);
}
ENG_REGISTER_COMPONENT(VehicleCameraConfig)

} // namespace eng
