/*
 * Swings one material's alpha while two delayed calls, each scheduling the other, switch bursts on
 * and off. Those calls do not touch alpha; update() moves it, so a burst runs on past stopFading()
 * until its pulse has faded out.
 */
#include "camera/glowFading.h"

#include "platform/core/GameObject.h"
#include "platform/render/MeshRenderer.h"
#include "platform/util/Random.h"

void glowFading::reflect(eng::Fields<glowFading>& f) {
    f.field("fadein", &glowFading::fadein)
        .field("fadeout", &glowFading::fadeout)
        .field("exitFading", &glowFading::exitFading)
        .field("fadeColor", &glowFading::fadeColor)
        .field("fadeSpeed", &glowFading::fadeSpeed)
        .op("startFading", &glowFading::startFading)
        .op("stopFading", &glowFading::stopFading);
}
ENG_REGISTER_COMPONENT(glowFading)

void glowFading::start() {
    // Index 1 exists only with two or more materials; otherwise myMaterial stays empty and the
    // timing runs without changing any material.
    if (auto* r = gameObject().getComponent<eng::MeshRenderer>(); r && r->materialCount() > 1) {
        myMaterial = r->material(1);
        if (myMaterial) fadeColor = myMaterial->color;
    }
    // A whole number of seconds: 1, 2 or 3.
    invoke("startFading", eng::Random::range(1, 4));
}

void glowFading::startFading() {
    exitFading = false;
    fadein = true;
    invoke("stopFading", eng::Random::range(3.0f, 6.0f));
}

void glowFading::stopFading() {
    exitFading = true;
    invoke("startFading", eng::Random::range(1.0f, 4.0f));
}

void glowFading::update() {
    if (fadein) {
        if (fadeColor.a >= 0.0f) {
            fadeColor.a -= fadeSpeed;
            if (myMaterial) myMaterial->color = fadeColor;
        } else {
            fadein = false;
            // exitFading is read only here, at the bottom of a pulse, so the glow rests at clear.
            // If it is set during a rise, the rise and the next fall still follow.
            fadeout = !exitFading;
        }
    } else if (fadeout) {
        if (fadeColor.a <= 1.0f) {
            fadeColor.a += fadeSpeed;
            if (myMaterial) myMaterial->color = fadeColor;
        } else {
            fadein = true;
            fadeout = false;
        }
    }
}
