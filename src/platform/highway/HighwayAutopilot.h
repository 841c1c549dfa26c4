#pragma once
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/TypeRegistry.h"

namespace eng {

class VehicleController;

// Drives the player's car down the highway for tests and demos (on the car's object): full
// throttle, a lane of its own direction picked by the time left before the traffic in it is
// reached (oncoming lanes it only leaves: their traffic comes into sight too late to plan round),
// a move over only when the next lane is clear alongside, and braking when nothing ahead is clear. Pickups tagged with one of `pickupTags`
// draw it into their lane when `seekPickups` is set and push it out of it otherwise.
class HighwayAutopilot : public Component {
    ENG_TYPE(HighwayAutopilot)
public:
    std::vector<std::string> pickupTags;
    bool seekPickups = true;
    float lookAhead = 120.0f; // m

    int targetLane = -1;
    int laneChanges = 0;

    static HighwayAutopilot& engage(VehicleController& car);
    static bool release(VehicleController& car);
    static bool engaged(const VehicleController& car);

    void onEnable() override;
    void fixedUpdate() override;

private:
    float laneTime(int lane, float x, float z, float v) const; // s until the traffic in `lane` is reached
    // No car beside the car in `lane` (nor, with `aheadToo`, coming up close ahead).
    bool clearAlongside(int lane, float z, bool aheadToo) const;
    float pickupPull(int lane, float z) const;
    float hold_ = 0.0f; // s before the next lane choice
};

} // namespace eng
