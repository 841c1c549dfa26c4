#pragma once
#include <vector>

#include "camera/StartIntro.h"

// Intro 10: the display car turns on a show stand under lights while the camera circles it; a fade,
// and the real car stands on the line with the start props.  t=20 fade out, t=20.5 the car,
// t=21 countdown and tear-down.
class animCntrl10 : public StartIntro {
    ENG_TYPE(animCntrl10)
public:
    static eng::Ref<animCntrl10> instance;
    std::vector<eng::Ref<eng::GameObject>> raceCar; // display cars by car index
    eng::Ref<eng::GameObject> startPointProps;

    void start() override;
    void skipStartAnim() override;
    void stopAnimCamFtn() override;

private:
    eng::Routine timeline();
    eng::Routine afterSkip();
};
