/*
 * Fades one overlay image by stepping its alpha in update(). The four entry points set the
 * starting alpha through show() and leave at most one of the two flags set; update() follows that
 * flag until alpha has passed its end, then clears both.
 */
#include "camera/fadeInOut.h"

eng::Ref<fadeInOut> fadeInOut::instance;

void fadeInOut::reflect(eng::Fields<fadeInOut>& f) {
    f.instance(&fadeInOut::instance)
        .field("FadeImage", &fadeInOut::FadeImage)
        .field("fadein", &fadeInOut::fadein)
        .field("fadeout", &fadeInOut::fadeout)
        .field("fadeColor", &fadeInOut::fadeColor)
        .field("fadeSpeed", &fadeInOut::fadeSpeed)
        .op("FadeIn", &fadeInOut::FadeIn)
        .op("FadeOut", &fadeInOut::FadeOut)
        .op("FadeInDirect", &fadeInOut::FadeInDirect)
        .op("FadeOutDirect", &fadeInOut::FadeOutDirect);
}
ENG_REGISTER_COMPONENT(fadeInOut)

void fadeInOut::awake() { instance = this; }

void fadeInOut::write() {
    if (FadeImage) FadeImage->color = fadeColor;
}

// Switches the overlay on at `alpha`, keeping the image's own tint.
void fadeInOut::show(float alpha) {
    // The image's colour is copied before alpha is set, so write() puts back the same red, green
    // and blue.
    if (FadeImage) {
        FadeImage->setEnabled(true);
        fadeColor = FadeImage->color;
    }
    fadeColor.a = alpha;
    write();
}

void fadeInOut::FadeIn() {
    show(1.0f);
    fadein = true;
    fadeout = false;
}

void fadeInOut::FadeOut() {
    show(0.0f);
    fadein = false;
    fadeout = true;
}

void fadeInOut::FadeInDirect() {
    show(0.0f);
    fadein = fadeout = false;
}

void fadeInOut::FadeOutDirect() {
    show(1.0f);
    fadein = fadeout = false;
}

void fadeInOut::update() {
    if (fadein) {
        // With a fadeSpeed of 0.25, alpha goes 1, 0.75, 0.5, 0.25, 0, -0.25; the next frame finds
        // it below 0 and switches the image off.
        if (fadeColor.a >= 0.0f) {
            fadeColor.a -= fadeSpeed;
            write();
        } else {
            fadein = fadeout = false;
            if (FadeImage) FadeImage->setEnabled(false);
        }
    } else if (fadeout) {
        if (fadeColor.a <= 1.0f) {
            fadeColor.a += fadeSpeed;
            write();
        } else {
            fadein = fadeout = false;
        }
    }
}
