/*
 * Registers the camera mount component, exposing its kind, its field of view and the fixShake
 * call.
 */
#include "platform/vehicle/VehicleCameraMount.h"

namespace eng {

void VehicleCameraMount::reflect(Fields<VehicleCameraMount>& f) {
    f.field("kind", &VehicleCameraMount::kind)
        .field("fieldOfView", &VehicleCameraMount::fieldOfView)
        .op("fixShake", &VehicleCameraMount::fixShake);
}
ENG_REGISTER_COMPONENT(VehicleCameraMount)

} // namespace eng
