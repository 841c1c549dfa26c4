#pragma once
#include <vector>

#include "camera/StartIntro.h"

// Intro 3: the display car of the chosen car rolls off a truck down a plank; a fade, and the real car
// stands on the line.  t=6 plank, t=8.5 fade out, t=9 the car, t=9.5 countdown and tear-down.
class animCntrl3 : public StartIntro {
    ENG_TYPE(animCntrl3)
public:
    static eng::Ref<animCntrl3> instance;
    std::vector<eng::Ref<eng::GameObject>> raceCar; // display cars by car index

    void start() override;
    void skipStartAnim() override;
    void stopAnimCamFtn() override;

private:
    eng::Routine timeline();
    eng::Routine afterSkip();
};
