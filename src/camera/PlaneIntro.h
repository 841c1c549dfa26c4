#pragma once
#include <vector>

#include "camera/StartIntro.h"
#include "platform/anim/Animation.h"

// What the two plane intros (5 and 7) share: a cargo plane lands on the road ahead, its animation
// puts the car in the hold (placeInPlane) and opens the ramp (AllowComingBack), and the car backs
// out onto the start while the plane takes off again. The car's top speed (forwards and, so that
// it backs out at a walk, in reverse) is held at 20 km/h while it backs out.
class PlaneIntro : public StartIntro {
public:
    static constexpr float kBackingTopSpeed = 20.0f;

    eng::Ref<eng::GameObject> animCam;
    std::vector<eng::Ref<eng::GameObject>> raceCar; // placement points in the hold, by car index
    eng::Ref<eng::Animation> myAnim;
    float originalMaxSpeed = 0.0f;
    float originalMaxReverseSpeed = 0.0f;
    bool comeBack = false;
    bool startLookAt = false;

    template <class T>
    static void planeFields(eng::Fields<T>& f) {
        commonFields(f);
        f.field("animCam", &PlaneIntro::animCam)
            .field("raceCar", &PlaneIntro::raceCar)
            .field("myAnim", &PlaneIntro::myAnim)
            .field("originalMaxSpeed", &PlaneIntro::originalMaxSpeed)
            .field("comeBack", &PlaneIntro::comeBack)
            .field("startLookAt", &PlaneIntro::startLookAt)
            .op("placeInPlane", &T::placeInPlane)
            .op("AllowComingBack", &T::AllowComingBack);
    }

    virtual void placeInPlane();
    virtual void AllowComingBack() = 0;
    void update() override;

protected:
    // First frame: the car out, its pose and top speed kept, the top speed held low.
    void takeCar(int sound);
    void restoreTopSpeed();
    void backing(bool on);
    void stopPlane();
    // The car's inputs back to the player (after the hold that follows the backing out).
    void letGo();

private:
    bool holding_ = false;
};
