#pragma once
#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/core/TypeRegistry.h"
#include "platform/ui/CanvasGroup.h"

// A respawn is a jump cut: the car is put back on its checkpoint from wherever it fell. This
// softens it: when the player's car moves farther in one frame than driving can take it, a dark
// veil over the race fades out over `veilSeconds` and a short "CHECKPOINT" notice shows, then
// fades, over `noticeSeconds` (game time).
class RespawnNotice : public eng::Component {
    ENG_TYPE(RespawnNotice)
public:
    static constexpr float kJump = 25.0f; // metres in one frame: a put-back, not a drive

    eng::Ref<eng::CanvasGroup> veil;
    eng::Ref<eng::CanvasGroup> notice;
    float veilSeconds = 0.5f;
    float noticeSeconds = 1.6f;
    float sinceRespawn = -1.0f; // game seconds since the last put-back; negative: none yet

    void start() override;
    void update() override;

    // The notice's opacity at `t` seconds after a put-back: in fast, held, out slowly.
    static float noticeAlpha(float t, float length);

private:
    // While a start intro plays or the countdown runs, the car's jumps are the intro's own.
    static bool startingOff();
    bool seen_ = false;
    eng::Vec3 last_{0.0f};
};
