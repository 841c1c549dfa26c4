#include "race/carProperties.h"

eng::Ref<carProperties> carProperties::instance;

void carProperties::reflect(eng::Fields<carProperties>& f) {
    f.instance(&carProperties::instance)
        .field("airLines", &carProperties::airLines)
        .field("carMaterials", &carProperties::carMaterials)
        .field("carEngine", &carProperties::carEngine)
        .field("tyreDiskLines", &carProperties::tyreDiskLines)
        .field("engineFlame", &carProperties::engineFlame);
}
ENG_REGISTER_COMPONENT(carProperties)

void carProperties::awake() {
    // A destroyed one from an earlier load of the scene counts as empty.
    if (!instance) instance = this;
}
