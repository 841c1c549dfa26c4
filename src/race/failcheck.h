#pragma once
#include <cstdint>

#include "platform/core/Component.h"
#include "platform/core/TypeRegistry.h"

// A volume under or around the track (a trigger). The first fall of a race puts the player's car
// back on the current respawn point for free (GameManager.respawnPlayer()); every later one
// offers the revive or fails the race (GameManager.activeRevivePanel()). Leaving the playable
// area at overspeed (the shared CarExtensions::outOfEnvrmt flag) counts as a fall: every volume
// polls the flag each physics step and the first to see it handles it and clears it. An
// opponent that falls in is put back on the waypoint its driving AI is heading for.
class failcheck : public eng::Component {
    ENG_TYPE(failcheck)
public:
    // The free respawn of this race is used. Shared by every volume; cleared on the first frame
    // of each, so on every load of the race. A revive does not give it back.
    static bool once;

    void start() override;
    void fixedUpdate() override;
    void onTriggerEnter(eng::Collider& other) override;

private:
    // A car with several colliders enters once per collider in the same step: that is one fall.
    static bool sameFall(std::uint64_t car);
    static void stopAutoNitro();
    static void clearCameraAutoNitro();

    static std::uint64_t lastCar_;
    static double lastStepTime_;
    static std::int64_t lastFrame_;
};
