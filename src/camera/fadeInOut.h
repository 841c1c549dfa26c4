#pragma once
#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/core/TypeRegistry.h"
#include "platform/ui/Image.h"

// The full-screen fade overlay the intros, the countdown and the finish drive. Only the image's
// alpha changes; its red, green and blue stay as the scene set them. The animated fades step a
// fixed amount per frame (not per second), so they take the same number of frames at any rate.
class fadeInOut : public eng::Component {
    ENG_TYPE(fadeInOut)
public:
    // The newest fader: each one created replaces the last.
    static eng::Ref<fadeInOut> instance;

    eng::Ref<eng::Image> FadeImage;
    bool fadein = false;  // running from opaque to clear
    bool fadeout = false; // running from clear to opaque
    eng::Color fadeColor{0.0f, 0.0f, 0.0f, 0.0f}; // last colour written to the image
    float fadeSpeed = 0.05f;                      // alpha change per frame

    void awake() override;
    void update() override;

    // Opaque to clear, then the image is switched off.
    void FadeIn();
    // Clear to opaque; the image stays on.
    void FadeOut();
    // Clear at once; the image stays on.
    void FadeInDirect();
    // Opaque at once.
    void FadeOutDirect();

private:
    void show(float alpha);
    void write();
};
