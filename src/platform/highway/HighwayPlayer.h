#pragma once
#include <functional>
#include <map>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Ref.h"
#include "platform/core/TypeRegistry.h"
#include "platform/vehicle/VehicleController.h"

namespace eng {

struct Collision;

// The player handler: holds the player's car on the highway and keeps the run's score.
//   distance        km driven forwards (along +z)
//   nearMisses      traffic cars passed within `nearMissGap` (centre to centre, sideways) at
//                   `nearMissSpeed` or faster; an oncoming car, or any car passed while in an
//                   oncoming lane, counts twice
//   combo/maxCombo  near misses in a row; a slow-down below `comboSpeed` or any hit breaks it
//   highSpeedTotal  seconds driven at `highSpeed` or faster
// Hitting a traffic car while `CanDestroy` is clear crashes the car: the crash listeners hear
// of it (the game-flow handler ends the run). `PickUp()` raises the coin-pick event.
class HighwayPlayer : public Component {
    ENG_TYPE(HighwayPlayer)
public:
    static Ref<HighwayPlayer> instance; // the last one woken

    // Where the car comes from: the game's own car when set, else the active object tagged "Player".
    static std::function<VehicleController*()> carProvider;

    Ref<VehicleController> vehicle;
    Ref<GameObject> spawnPoint;  // the car starts here, heading +z
    float topSpeed = 130.0f;     // km/h, the car's maximum speed on the highway
    float nearMissGap = 3.9f;    // m
    float nearMissSpeed = 60.0f; // km/h
    float comboSpeed = 45.0f;    // km/h
    float highSpeed = 100.0f;    // km/h
    float crashSpeed = 8.0f;     // km/h of closing speed for a hit to be a crash

    bool CanDestroy = false;     // the smash flag: traffic the car touches is smashed, not crashed into
    float distance = 0.0f;
    int nearMisses = 0;
    int combo = 0;
    int maxCombo = 0;
    float highSpeedTotal = 0.0f;
    int hits = 0;
    int coinsPicked = 0;
    bool crashed = false;

    // Events. Listeners are kept by id; remove with the matching call.
    using Listener = std::function<void(HighwayPlayer&)>;
    int addPlayerDiedListener(Listener l);
    void removePlayerDiedListener(int id);
    int addCrashListener(Listener l);
    int addHitListener(Listener l); // every hit of the car, crash or not
    int addCoinListener(Listener l);
    int addNearMissListener(Listener l);
    void raisePlayerDied();

    // The coin pick: raises the coin-pick event.
    void PickUp();
    // Takes the car (once): onto the spawn point, at rest, highway steering, top speed set.
    VehicleController* spawn();

    void awake() override;
    void fixedUpdate() override;
    void onDestroy() override;

private:
    void onCarCollision(const Collision& c);
    void track(float dt);
    static void fire(std::map<int, Listener>& ls, HighwayPlayer& p);
    std::map<int, Listener> died_, crash_, hit_, coin_, nearMiss_;
    int nextId_ = 1;
    int collisionListener_ = 0;
    float lastZ_ = 0.0f;
    bool haveZ_ = false;
    std::map<std::uint64_t, float> sides_; // per traffic car: z of the car minus z of the player last step
};

} // namespace eng
