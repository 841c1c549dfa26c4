/*
 * Exposes playSound as a named operation and passes it to the sound manager; without a manager it
 * stays silent.
 */
#include "world/fallingIce.h"

#include "audio/SoundManager.h"

void fallingIce::reflect(eng::Fields<fallingIce>& f) { f.op("playSound", &fallingIce::playSound); }
ENG_REGISTER_COMPONENT(fallingIce)

void fallingIce::playSound() {
    if (audio::SoundManager::instance) audio::SoundManager::instance->playSmallIceSound();
}
