#pragma once
#include "camera/Torvan_Camera_my.h"
#include "platform/core/Routine.h"

// The race scene's camera: the package's chase camera as the race extends it. It follows the
// registry's player car, widens and pulls back while nitro runs (and switches the car's boost
// effects on and off through the race controller), takes the short stunt framings the stunt zones
// ask for, shifts the chase view sideways and up, and lets the player drag it round the car; the
// drag recentres by itself. It switches its own object off on its first frame: the start intro
// turns it on when the race begins.
class RaceCamera : public Torvan_Camera_my {
    ENG_TYPE(RaceCamera)
public:
    // The first race camera created.
    static eng::Ref<RaceCamera> instance;

    float FixedTPSMaximumFOV = 70.0f; // maximum field of view without nitro
    float FixedTPSDistance = 6.0f;    // chase distance without nitro
    bool isChangeDistance = false;    // the nitro framing is on
    float TPSOffsetY = 0.5f;
    float TPSOffsetX = 0.0f;
    float SideAngle = 0.0f;
    float orbitSmooth = 5.0f;
    float oldOrbitX = 0.0f;
    float oldOrbitY = 0.0f;
    float camRotation = 0.0f; // side angle the stunt framing eases to
    float tempDis = 0.0f;
    float tempHeight = 0.0f;
    float originalDis = 0.0f;
    float originalHeight = 0.0f;
    float originalAngle = 0.0f;
    bool canChangeDistance = false;
    bool canNormalDistance = false;
    bool canChangeAngle = false;
    bool canNormalAngle = false;
    bool isAutoNitro = false; // an automatic nitro zone drives the car

    // Stunt framing: distance and height for one second, then back to normal.
    void changeDistance(float distance, float height);
    // Stunt framing with a side angle, held for delayToNormal seconds, then back to normal.
    void changeAngle(float distance, float height, float angle, float delayToNormal);

    void TPS() override;
    void ORBIT() override;

    void awake() override;
    void start() override;
    void update() override;

private:
    // Whether the car boosts (or an automatic zone drives it with nitro).
    bool boosting() const;
    // `stunts`: the stunt framing runs this frame (the car is not boosting).
    void nitroFraming(float dt, bool stunts);
    bool returningToNormal() const;
    void stuntFraming(float dt);
    static void boostEffects(bool state);
    eng::Routine normalDistanceAfter(double seconds);
    eng::Routine normalAngleAfter(double seconds);
};
