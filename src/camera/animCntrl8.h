#pragma once
#include <vector>

#include "camera/StartIntro.h"

// Intro 8: an ice block with the display car drops onto the start and shatters; a fade, and the
// real car stands among the debris.  t=9 impact, t=11 fade out, t=11.5 the car and the debris,
// t=12 countdown and tear-down.
class animCntrl8 : public StartIntro {
    ENG_TYPE(animCntrl8)
public:
    static eng::Ref<animCntrl8> instance;
    std::vector<eng::Ref<eng::GameObject>> raceCar; // display cars by car index
    eng::Ref<eng::GameObject> spreadIce;            // ice debris round the car

    void start() override;
    void skipStartAnim() override;
    void stopAnimCamFtn() override;

private:
    eng::Routine timeline();
    eng::Routine afterSkip();
};
