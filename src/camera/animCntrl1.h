#pragma once
#include <vector>

#include "camera/StartIntro.h"

// Intro 1: a camera flight over the start area, a fade to a second shot of the car, then the countdown.
//   t=5 fade out, t=6.5 fade in, t=11.5 countdown, t=11.6 controls and tear-down.
class animCntrl1 : public StartIntro {
    ENG_TYPE(animCntrl1)
public:
    static eng::Ref<animCntrl1> instance;
    eng::Ref<eng::GameObject> startAnimCam; // the intro's camera (animated by its clip)

    void start() override;
    void activeControls();
    void skipStartAnim() override;
    void stopAnimCamFtn() override;

private:
    eng::Routine timeline();
    eng::Routine ending(double wait);
};
