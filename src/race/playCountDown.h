#pragma once
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Ref.h"
#include "platform/core/Routine.h"
#include "platform/core/TypeRegistry.h"

// The four-step start countdown after the intro. It freezes the player's car and blocks the
// driving controls, shows one step image with its own camera (and a screen fade-in) per second,
// frees the car on the last step, and a second later unblocks the controls, starts the
// opponents in mode 4 and tells the running intro that the race has begun. All waits are in game
// time, so pausing holds the count.
//
//   startCountDown()  t=0 (next frame) step 0, t=1 step 1, t=2 step 2, t=3 step 3 + car free +
//                     race clock started, t=4 controls unblocked + opponents + intro ended,
//                     t=5 object switched off.
class playCountDown : public eng::Component {
    ENG_TYPE(playCountDown)
public:
    static constexpr int kSteps = 4;
    static constexpr double kStepSeconds = 1.0;
    static constexpr int kIntroCount = 10; // animCntrl1 .. animCntrl10
    static constexpr int kOpponentMode = 4;

    // The first one created.
    static eng::Ref<playCountDown> instance;

    std::vector<eng::Ref<eng::GameObject>> countDown; // step images, 0 to 3
    std::vector<eng::Ref<eng::GameObject>> CD_camera; // step cameras, 0 to 3
    eng::Ref<eng::GameObject> disableControls;        // blocker over the driving controls
    int counter = 0;                                  // next step to show, 0 to 4

    void awake() override;

    // Called by the intro when it ends or is skipped.
    void startCountDown();
    // The step routine: waits `wait` seconds of game time, shows the next step (then goes on
    // with a 1 s wait) or, after the last, ends the countdown.
    eng::Routine countDownStep(double wait);

private:
    void showStep(int step);
    void finish();
    static void setPlayerFrozen(bool frozen);
    static bool opponentMode();
    static void callOpponents(const char* op);
    static void endIntros();
};
