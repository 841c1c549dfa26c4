#pragma once
#include "camera/PlaneIntro.h"

// Intro 7: the stunt plane; the car backs out of the hold, unfolds its glider wings for a moment
// and is put on the start line.
//   placePlayerInPlane: the car in the hold; allowPlayerReverse: +0.2 s backing out with a camera
//   following it, +6 s wings out, +8 s wings in, the car on the line, countdown, +0.1 s controls.
class animCntrl7 : public PlaneIntro {
    ENG_TYPE(animCntrl7)
public:
    static eng::Ref<animCntrl7> instance;

    eng::Ref<eng::GameObject> myLookAtCam;
    eng::Ref<eng::GameObject> cam3;

    void start() override;
    void update() override;
    void placeInPlane() override;
    void AllowComingBack() override;
    void skipStartAnim() override;
    void stopAnimCamFtn() override;

private:
    eng::Routine comingBack();
    eng::Routine controlsLater();
    void stopCarAnimation();
    bool followCar_ = false;
};
