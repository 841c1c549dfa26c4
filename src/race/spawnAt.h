#pragma once
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Ref.h"
#include "platform/core/Routine.h"
#include "platform/core/TypeRegistry.h"

// Keeps GameManager.respawnPosition on the checkpoint the player's car last came near, so a fall
// puts the car back close to where it left the track. The start checkpoint holds until the car
// has been found and 2 s more have passed; then, once a second, the last checkpoint in track
// order within 50 units of the car becomes the respawn point (none near: it stays).
//
// `position` is scene data when set. Left empty, it is taken on the first frame from the level
// the builder placed: its checkpoints (tag "checkPoint") in the order of the level set, which is
// track order, start first. Without a builder, the tagged checkpoints of the scene sorted by name
// (Checkpoint00, Checkpoint01, ...).
class spawnAt : public eng::Component {
    ENG_TYPE(spawnAt)
public:
    static constexpr double kSearchEvery = 1.0;   // game seconds between looks for the car
    static constexpr double kFirstTrackAfter = 2.0;
    static constexpr double kTrackEvery = 1.0;
    static constexpr float kNearDistance = 50.0f;
    static constexpr const char* kCheckpointTag = "checkPoint";

    std::vector<eng::Ref<eng::GameObject>> position; // checkpoints in track order; element 0 is the start
    eng::Ref<eng::GameObject> playerPosition;        // the player's car once found

    void start() override;

    // The level's checkpoints in track order (see above).
    static std::vector<eng::Ref<eng::GameObject>> levelCheckpoints();

private:
    eng::Routine searchPlayer();
    eng::Routine trackPlayer(double firstWait);
    void updateRespawnPoint();
};
