#pragma once
#include "camera/PlaneIntro.h"

// Intro 5: the cargo plane; the car backs out of its hold onto the start and the camera stays on
// it through the countdown.
//   placePlayerInPlane: the car in the hold; allowPlayerReverse: +0.2 s backing out, +5 s the
//   plane's animation stops and the camera follows the car, +8 s countdown.
class animCntrl5 : public PlaneIntro {
    ENG_TYPE(animCntrl5)
public:
    static eng::Ref<animCntrl5> instance;

    void start() override;
    void AllowComingBack() override;
    void skipStartAnim() override;
    void stopAnimCamFtn() override;

private:
    eng::Routine comingBack();
};
