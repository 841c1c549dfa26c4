#pragma once
#include "camera/StartIntro.h"

// Intro 4: the car spins doughnuts on the start platform, smoke and all, watched from above; a
// fade puts it back on the line.
//   t=0 skidding (throttle 0.3, full left lock), t=1 intro sound, t=8 skidding ends and a fade
//   out, t=8.5 the car on the respawn point, countdown.
class animCntrl4 : public StartIntro {
    ENG_TYPE(animCntrl4)
public:
    static eng::Ref<animCntrl4> instance;

    eng::Ref<eng::GameObject> viewCam;
    bool canSkid = false;

    void start() override;
    void fixedUpdate() override;
    void skipStartAnim() override;
    void stopAnimCamFtn() override;

private:
    eng::Routine timeline();
    eng::Routine ending(double wait);
    void skid(bool on);
};
