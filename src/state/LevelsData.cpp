/*
 * Registers the level set asset and exposes its object list by name.
 */
#include "state/LevelsData.h"

void LevelsData::reflect(eng::Fields<LevelsData>& f) { f.field("levels_Prefabs", &LevelsData::levels_Prefabs); }
ENG_REGISTER_ASSET(LevelsData)
