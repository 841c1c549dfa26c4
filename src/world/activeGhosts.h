#pragma once
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Ref.h"
#include "platform/core/TypeRegistry.h"

// Ghosts that pop up one after another once the group starts: the first after 0.7 s, the second
// 0.1 s later, the third 0.2 s after that (game time, counted in the frame: the group is switched
// on mid-race and must not allocate a routine).
class activeGhosts : public eng::Component {
    ENG_TYPE(activeGhosts)
public:
    static constexpr double kAt[3] = {0.7, 0.8, 1.0}; // s after the start

    std::vector<eng::Ref<eng::GameObject>> ghosts; // at least three

    void start() override;
    void update() override;
    // Starts the pop-ups from the beginning.
    void activeGhost();

private:
    double elapsed_ = 0.0;
    int shown_ = -1; // -1: not started
};
