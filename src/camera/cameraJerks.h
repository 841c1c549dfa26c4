#pragma once
#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/core/Routine.h"
#include "platform/core/TypeRegistry.h"

// Shakes a camera by tipping its local rotation back and forth while a nitro boost runs or a
// climb rocks the track. Two forms: callBumps(state) alternates every 0.1 s between the camera's
// rotation plus JerkValue and level, through the delayed call "Bumpy"; callBumps(state, value)
// alternates every 0.05 s with a pitch of `value`, through bumpyRoutine(). Both wait in game
// time, so a paused game holds the camera still.
class cameraJerks : public eng::Component {
    ENG_TYPE(cameraJerks)
public:
    // The first one started.
    static eng::Ref<cameraJerks> instance;

    static constexpr double kStepSeconds = 0.1;    // first form
    static constexpr double kRoutineSeconds = 0.05; // second form

    eng::Ref<eng::GameObject> myCamera; // the camera object that is shaken
    bool isJerky = false;               // shake requested
    bool isUp = false;                  // next step goes up; set on the first frame
    eng::Vec3 JerkValue{0.0f};          // degrees added on an up step (first form)
    eng::Vec3 cameraRot{0.0f};          // the camera's local Euler angles as last set
    float newJerksValue = 0.0f;         // pitch of an up step (second form), degrees

    void start() override;

    // First form: true schedules "Bumpy" after 0.1 s; false cancels every scheduled step.
    void callBumps(bool state);
    // Second form: true starts bumpyRoutine(); false lets the running routine end when it next wakes.
    void callBumps(bool state, float value);

    // One step of the first form; schedules the next while isJerky.
    void Bumpy();
    // The second form's loop: every 0.05 s of game time, one step while isJerky; ends once it
    // wakes to find isJerky false. Start it on this component (startRoutine(bumpyRoutine())).
    eng::Routine bumpyRoutine();
    // Starts bumpyRoutine() on this component.
    void startBumpy();

private:
    void apply();
};
