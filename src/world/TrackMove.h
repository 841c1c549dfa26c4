#pragma once
#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/core/TypeRegistry.h"

// An endless conveyor of four pieces: each frame every piece moves one unit back along its
// parent's z (per frame, not per second); a piece at z -264 or less jumps `resetValue` forward.
class TrackMove : public eng::Component {
    ENG_TYPE(TrackMove)
public:
    static constexpr float kResetAt = -264.0f;

    eng::Ref<eng::GameObject> part1, part2, part3, part4;
    eng::Vec3 part1Pos{0, 0, 0}, part2Pos{0, 0, 0}, part3Pos{0, 0, 0}, part4Pos{0, 0, 0};
    float resetValue = 562.0f;

    void start() override;
    void update() override;
};
