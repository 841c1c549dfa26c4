/*
 * Adds a fixed amount to a material's texture offset in each physics step; the sum keeps growing,
 * as nothing here wraps it.
 */
#include "world/playOffSet.h"

void playOffSet::reflect(eng::Fields<playOffSet>& f) {
    f.field("offSetMat", &playOffSet::offSetMat)
        .field("xOffSetValue", &playOffSet::xOffSetValue)
        .field("yOffSetValue", &playOffSet::yOffSetValue)
        .field("isXoffSetChange", &playOffSet::isXoffSetChange)
        .field("isYoffSetChange", &playOffSet::isYoffSetChange);
}
ENG_REGISTER_COMPONENT(playOffSet)

void playOffSet::fixedUpdate() {
    if (!offSetMat) return;
    // The x flag wins when both are set and moves y as well, so the y step is not added twice.
    if (isXoffSetChange) offSetMat->setTextureOffset(offSetMat->textureOffset + eng::Vec2(xOffSetValue, yOffSetValue));
    else if (isYoffSetChange) offSetMat->setTextureOffset(offSetMat->textureOffset + eng::Vec2(0.0f, yOffSetValue));
}
