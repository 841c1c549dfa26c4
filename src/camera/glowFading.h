#pragma once
#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/core/TypeRegistry.h"
#include "platform/render/Material.h"

// A pulsing glow on a decorated object: the alpha of the second material of its mesh renderer
// swings between clear and full, a fixed step per frame, in bursts of random length with random
// rests between them.
class glowFading : public eng::Component {
    ENG_TYPE(glowFading)
public:
    eng::Ref<eng::Material> myMaterial; // this renderer's own copy of its second material
    bool fadein = false;     // alpha falling
    bool fadeout = false;    // alpha rising
    bool exitFading = false; // the pulse running now is the last of the burst
    eng::Color fadeColor{1.0f, 1.0f, 1.0f, 1.0f};
    float fadeSpeed = 0.02f; // alpha change per frame

    void start() override;
    void update() override;

    // Delayed calls: a burst starts, and ends (the rest then starts).
    void startFading();
    void stopFading();
};
