#pragma once
#include <vector>

#include "camera/StartIntro.h"

// Intro 2: a short look at the car on the line.
//   t=2 intro sound, t=4 countdown, t=4.1 controls and tear-down.
class animCntrl2 : public StartIntro {
    ENG_TYPE(animCntrl2)
public:
    static eng::Ref<animCntrl2> instance;

    void start() override;
    void skipStartAnim() override;
    void stopAnimCamFtn() override;

private:
    eng::Routine timeline();
    eng::Routine ending(double wait);
};
