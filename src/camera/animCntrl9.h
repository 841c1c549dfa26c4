#pragma once
#include <vector>

#include "camera/StartIntro.h"

// Intro 9: a slow crane shot round the start area; the car rolls forward, then is put back on the
// line.  t=1 intro sound, t=12 rolling, t=16 sound off, t=17 countdown, t=17.1 controls and tear-down.
class animCntrl9 : public StartIntro {
    ENG_TYPE(animCntrl9)
public:
    static eng::Ref<animCntrl9> instance;
    eng::Ref<eng::GameObject> startAnimCam; // the intro's camera (animated by its clip)
    bool moveForward = false;

    void start() override;
    void update() override;
    void activeControls();
    void skipStartAnim() override;
    void stopAnimCamFtn() override;

private:
    eng::Routine timeline();
    eng::Routine ending(double wait);
};
