#pragma once
#include "camera/StartIntro.h"

// Intro 4: the car spins doughnuts on the start platform, smoke and all, watched from above; a
// fade puts it back on the line. The timeline's inputs alone only turn the car in a wide circle:
// while it skids the rear lets go and the body is swung round a point beside the start.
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
    // Doughnuts at the timeline's light throttle: the rear wheels let go sideways and the drive
    // is strong enough to keep them spinning; everything is put back when the skid ends.
    void looseRear(bool on);
    struct Held {
        bool steeringHelper = true;
        float engineTorque = 0.0f;
        float rearGrip[2] = {0.0f, 0.0f}, rearSideways[2] = {0.0f, 0.0f};
    } held_;
    bool loose_ = false;
    eng::Vec3 centre_{0.0f}; // the doughnuts' centre, beside the start
};
