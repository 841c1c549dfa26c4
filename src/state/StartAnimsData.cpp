/*
 * Registers the start area asset and exposes its object list by name.
 */
#include "state/StartAnimsData.h"

void StartAnimsData::reflect(eng::Fields<StartAnimsData>& f) {
    f.field("start_anims_prefabs", &StartAnimsData::start_anims_prefabs);
}
ENG_REGISTER_ASSET(StartAnimsData)
