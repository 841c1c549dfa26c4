/*
 * Gives the carrier's animation named operations that pass on to the live animCntrl6 or the live
 * fadeInOut. Both are looked up at the moment of the call, so an operation whose receiver is
 * absent does nothing. The carrier's own sound is separate and is started once, in start.
 */
#include "camera/H_animCam6.h"

#include "audio/SoundManager.h"
#include "camera/animCntrl6.h"
#include "camera/fadeInOut.h"
#include "platform/core/GameObject.h"
#include "state/Prefs.h"

void H_animCam6::reflect(eng::Fields<H_animCam6>& f) {
    f.field("mySound", &H_animCam6::mySound)
        .op("placeInCarrier", &H_animCam6::placeInCarrier)
        .op("allowPlayerMove", &H_animCam6::allowPlayerMove)
        .op("fadeOutDirectCam", &H_animCam6::fadeOutDirectCam)
        .op("fadeOutCam", &H_animCam6::fadeOutCam)
        .op("fadeInDirectCam", &H_animCam6::fadeInDirectCam)
        .op("fadeInCam", &H_animCam6::fadeInCam);
}
ENG_REGISTER_COMPONENT(H_animCam6)

namespace {
fadeInOut* fader() { return fadeInOut::instance.get(); }
} // namespace

void H_animCam6::start() {
    // A source already set in the field wins; the object is searched only when it is empty.
    if (!mySound) mySound = gameObject().getComponent<eng::AudioSource>();
    if (mySound && state::Prefs::get(state::keys::soundOnOff) == 1) mySound->play();
}

void H_animCam6::placeInCarrier() {
    if (animCntrl6* i = animCntrl6::instance.get()) i->placeInCarrier();
}
void H_animCam6::allowPlayerMove() {
    if (animCntrl6* i = animCntrl6::instance.get()) i->AllowMoveForward();
}
void H_animCam6::fadeOutDirectCam() {
    if (fadeInOut* f = fader()) f->FadeOutDirect();
}
void H_animCam6::fadeOutCam() {
    if (fadeInOut* f = fader()) f->FadeOut();
}
void H_animCam6::fadeInDirectCam() {
    if (fadeInOut* f = fader()) f->FadeInDirect();
}
// Differs from the other fades by also playing the engine-start sound, which does not depend on a
// fader being live.
void H_animCam6::fadeInCam() {
    if (fadeInOut* f = fader()) f->FadeIn();
    if (audio::SoundManager* s = audio::SoundManager::instance.get()) s->playCarEngnStartSound();
}
