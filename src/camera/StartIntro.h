#pragma once
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/core/Routine.h"
#include "platform/core/TypeRegistry.h"
#include "platform/vehicle/VehicleController.h"

class GameManager;
namespace audio {
class SoundManager;
}

// What the ten start intros (animCntrl1 .. animCntrl10) share: the race camera they hand over
// to, the player's car they move, and the steps their timelines are made of. Each intro is a
// component of its own on its own object; the director (CameraHandler) activates one per race.
//
// The hand-over that ends an intro: the driving controls on, the skip button off, the countdown
// started. The countdown calls stopAnimCamFtn() of every intro class whose instance is live when
// it ends, which switches to the race camera and starts the race music.
class StartIntro : public eng::Component {
public:
    eng::Ref<eng::GameObject> torvanCamera;           // the race camera's object, taken on the first frame
    eng::Ref<eng::VehicleController> myCarController; // the player's car (getPlayer)

    virtual void skipStartAnim() = 0;
    virtual void stopAnimCamFtn() = 0;

    template <class T>
    static void commonFields(eng::Fields<T>& f) {
        f.field("torvanCamera", &StartIntro::torvanCamera)
            .field("myCarController", &StartIntro::myCarController)
            .op("skipStartAnim", &T::skipStartAnim)
            .op("stopAnimCamFtn", &T::stopAnimCamFtn);
    }

protected:
    static GameManager* gm();
    static audio::SoundManager* sound();

    // The first-frame step of every intro: the race camera's object.
    void takeCamera();
    // The player's car: the object tagged "Player" and the controller on it or above it.
    void getPlayer();
    void activePlayerCar();

    void raceCameraOn();
    void controls(bool on);
    void skipButton(bool on);
    void handOver();                 // controls on, skip button off, countdown started
    void startCountDown();
    // A skip once the countdown runs (the skip button of intro 5 stays up through it) only hides
    // the button: the countdown must start once.
    bool countdownStarted();
    static void stopAnimObj();       // the director tears the intro object and its props down
    static void introSound(int clip, bool on);
    static void listener(bool on);
    static void fadeIn();
    static void fadeOut();
    static void fadeInDirect();
    static void fadeOutDirect();
    static void touchInput(bool on);  // the on-screen controls drive the car
    static void wings(bool open);
    void okSureBtn();

    // The car's pose when the intro took it, and putting it back (kinematic around the move).
    void rememberCar();
    void restoreCar();
    void setKinematic(bool kinematic);
    // Shows the display car of the stored car (one object per car index) and hides the rest.
    static void showDisplayCar(const std::vector<eng::Ref<eng::GameObject>>& cars);
    static void setActive(const eng::Ref<eng::GameObject>& object, bool on);
    // Turns `camera` to look at the player's car (each frame while an intro aims it).
    void aimAtCar(const eng::Ref<eng::GameObject>& camera) const;

    eng::Vec3 originalPosition{0.0f};
    eng::Quat originalRotation{1.0f, 0.0f, 0.0f, 0.0f};

private:
    bool countdownStarted_ = false;
};
