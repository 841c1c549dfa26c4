/*
 * Looks for the race's car on each physics step until there is one, then latches isPlayerFind and
 * only turns. A `player` set beforehand is followed until that car replaces it.
 */
#include "world/LookAt.h"

#include "platform/core/Transform.h"
#include "platform/vehicle/VehicleController.h"
#include "race/GameManager.h"

void LookAt::reflect(eng::Fields<LookAt>& f) { f.field("player", &LookAt::player).field("isPlayerFind", &LookAt::isPlayerFind); }
ENG_REGISTER_COMPONENT(LookAt)

void LookAt::fixedUpdate() {
    if (!isPlayerFind && GameManager::instance && GameManager::instance->activeCar) {
        player = &GameManager::instance->activeCar->gameObject();
        isPlayerFind = true;
    }
    if (player) transform().lookAt(player->transform().position());
}
