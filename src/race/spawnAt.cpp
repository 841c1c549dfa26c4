/*
 * Moves the game manager's respawn point along the track as the car advances. start() fills the
 * checkpoint list and sets the first entry, then the routines run in a chain: searchPlayer() polls
 * until a car exists and starts trackPlayer(), which calls updateRespawnPoint() at intervals.
 */
#include "race/spawnAt.h"

#include <algorithm>

#include "platform/core/Engine.h"
#include "platform/core/Transform.h"
#include "race/BuildLevel.h"
#include "race/GameManager.h"

void spawnAt::reflect(eng::Fields<spawnAt>& f) {
    f.field("position", &spawnAt::position).field("playerPosition", &spawnAt::playerPosition);
}
ENG_REGISTER_COMPONENT(spawnAt)

std::vector<eng::Ref<eng::GameObject>> spawnAt::levelCheckpoints() {
    std::vector<eng::Ref<eng::GameObject>> out;
    if (const BuildLevel* builder = BuildLevel::instance.get()) {
        for (const auto& object : builder->pooledObjects)
            if (object && object->tag() == kCheckpointTag) out.push_back(object);
        // A builder that placed no checkpoints falls through to the scene search.
        if (!out.empty()) return out;
    }
    std::vector<eng::GameObject*> tagged = eng::scene().findGameObjectsWithTag(kCheckpointTag);
    // Names compare as text, so track order depends on zero padding: "Checkpoint10" sorts before
    // "Checkpoint2" but after "Checkpoint02".
    std::stable_sort(tagged.begin(), tagged.end(),
                     [](const eng::GameObject* a, const eng::GameObject* b) { return a->name() < b->name(); });
    for (eng::GameObject* g : tagged) out.push_back(g);
    return out;
}

void spawnAt::start() {
    if (position.empty()) position = levelCheckpoints();
    if (GameManager* gm = GameManager::instance.get(); gm && !position.empty()) gm->respawnPosition = position.front();
    startRoutine(searchPlayer());
}

eng::Routine spawnAt::searchPlayer() {
    while (true) {
        co_await eng::seconds(kSearchEvery);
        if (eng::GameObject* car = eng::scene().findWithTag("Player")) {
            playerPosition = car;
            break;
        }
    }
    startRoutine(trackPlayer(kFirstTrackAfter));
}

eng::Routine spawnAt::trackPlayer(double firstWait) {
    co_await eng::seconds(firstWait);
    while (true) {
        updateRespawnPoint();
        co_await eng::seconds(kTrackEvery);
    }
}

void spawnAt::updateRespawnPoint() {
    GameManager* gm = GameManager::instance.get();
    const eng::GameObject* car = playerPosition.get();
    if (!gm || !car) return;
    const eng::Vec3 at = car->transform().position();
    // No early exit, so list order beats distance: with checkpoint 2 at 20 units and checkpoint 3
    // at 45, checkpoint 3 wins. A list out of track order would set the wrong point.
    for (const auto& checkpoint : position)
        if (checkpoint && glm::distance(checkpoint->transform().position(), at) <= kNearDistance)
            gm->respawnPosition = checkpoint;
}
