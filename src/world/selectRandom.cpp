/*
 * Picks one controller from the list at start and gives it to the balloon's animator.
 */
#include "world/selectRandom.h"

#include "platform/util/Random.h"

void selectRandom::reflect(eng::Fields<selectRandom>& f) {
    f.field("balloonAnim", &selectRandom::balloonAnim).field("balloonAnimClip", &selectRandom::balloonAnimClip);
}
ENG_REGISTER_COMPONENT(selectRandom)

void selectRandom::start() {
    if (!balloonAnim || balloonAnimClip.empty()) return;
    // Relies on an exclusive upper bound: with 3 entries the index has to be 0, 1 or 2.
    const int pick = eng::Random::range(0, static_cast<int>(balloonAnimClip.size()));
    balloonAnim->setRuntimeAnimatorController(balloonAnimClip[static_cast<std::size_t>(pick)].get());
}
