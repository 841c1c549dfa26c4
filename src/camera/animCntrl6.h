#pragma once
#include <vector>

#include "camera/StartIntro.h"
#include "platform/anim/Animation.h"
#include "platform/core/Transform.h"

// Intro 6: a car carrier drives in with the car on its deck; the car drives off the front ramp,
// weaves left and right, brakes, and is put on the start line.
//   placeInCarrier: the car on the deck; allowPlayerMove: forward, +0.5 s left-forward, +1.5 s
//   right-forward (a camera that follows it), +1 s forward, +2 s race camera, +0.5 s brake,
//   +1 s of real time: the car on the line, countdown.
class animCntrl6 : public StartIntro {
    ENG_TYPE(animCntrl6)
public:
    static eng::Ref<animCntrl6> instance;

    eng::Ref<eng::GameObject> animCam, lookAtCam, inCarrier;
    std::vector<eng::Ref<eng::GameObject>> raceCar; // placement points on the deck, by car index
    eng::Ref<eng::Animation> myAnim;
    bool moveLF = false, moveRF = false, moveF = false, isBreak = false, startLookAt = false;

    void start() override;
    void update() override;
    void placeInCarrier();
    void AllowMoveForward();
    void skipStartAnim() override;
    void stopAnimCamFtn() override;

private:
    eng::Routine driveOff();
    void drive(bool lf, bool rf, bool f, bool brake);
    void detach();
    void release();
    eng::Ref<eng::GameObject> carParent_; // where the car stood before the deck took it
};
