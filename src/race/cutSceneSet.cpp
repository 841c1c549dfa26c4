/*
 * Registers the stage's references under the names of their fields; the class adds no behaviour,
 * and completecheck reads the fields directly.
 */
#include "race/cutSceneSet.h"

void cutSceneSet::reflect(eng::Fields<cutSceneSet>& f) {
    f.field("particleEffects", &cutSceneSet::particleEffects)
        .field("winChar1", &cutSceneSet::winChar1)
        .field("winChar2", &cutSceneSet::winChar2)
        .field("girlAnimClip", &cutSceneSet::girlAnimClip)
        .field("cutScenePlayer", &cutSceneSet::cutScenePlayer)
        .field("cutSceneCamera", &cutSceneSet::cutSceneCamera);
}
ENG_REGISTER_COMPONENT(cutSceneSet)
