#pragma once
#include "camera/PlaneIntro.h"

// Intro 7: the stunt plane drops the car. It rides in the hold while the plane flies in low over
// the start, rolls out backwards over the line and falls; the landing pad (LandPlayer) catches it
// on the start, where it unfolds its glider wings for a moment.
//   placePlayerInPlane: the car in the hold, carried; allowPlayerReverse: the car let go, +0.2 s
//   backing with a camera following it, +6 s wings out, +8 s wings in, the car on the line,
//   countdown, +0.1 s controls.
class animCntrl7 : public PlaneIntro {
    ENG_TYPE(animCntrl7)
public:
    static eng::Ref<animCntrl7> instance;

    eng::Ref<eng::GameObject> myLookAtCam;
    eng::Ref<eng::GameObject> cam3;
    eng::Ref<eng::GameObject> landingPad; // the LandPlayer trigger on the start, off once the drop is over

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
    // The car out of the hold: back under its own parent, a free body where it is.
    void dropCar();
    bool followCar_ = false;
    eng::Ref<eng::GameObject> carParent_; // the car's parent before the hold took it
    bool inHold_ = false;
};
