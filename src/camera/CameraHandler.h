#pragma once
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Ref.h"
#include "platform/core/TypeRegistry.h"

// The start-intro director of the race scene: on its first frame it picks the next of the ten
// intros in a fixed rotation (the index lives for the whole run of the game, so the first race
// plays the second intro), activates it and has the level builder put up its props; the skip
// button and the intros' ends come back here to tear it down.
class CameraHandler : public eng::Component {
    ENG_TYPE(CameraHandler)
public:
    static constexpr int kIntroCount = 10;
    // The keyboard's skip: the same as the skip button, while the button is up.
    static constexpr const char* kSkipKey = "Return";

    static eng::Ref<CameraHandler> instance;
    // Index of the intro played last; 0 at the start of a run, never stored.
    static int tempAnimCam;

    std::vector<eng::Ref<eng::GameObject>> startAnimCam; // "startAnimCam1" .. "startAnimCam10"
    eng::Ref<eng::GameObject> tempAnimObj;               // the intro playing now

    void start() override;
    void update() override;
    void startAnimCamAny();
    void stopAnimObj();
    void skipStartAnim();
};
