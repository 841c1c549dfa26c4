/*
 * Hands the two operations registered here to the live animCntrl7, looked up at the moment of the
 * call; with no instance, nothing happens.
 */
#include "camera/H_animCam7.h"

#include "camera/animCntrl7.h"

void H_animCam7::reflect(eng::Fields<H_animCam7>& f) {
    f.op("placePlayerInPlane", &H_animCam7::placePlayerInPlane).op("allowPlayerReverse", &H_animCam7::allowPlayerReverse);
}
ENG_REGISTER_COMPONENT(H_animCam7)

void H_animCam7::placePlayerInPlane() {
    if (animCntrl7* i = animCntrl7::instance.get()) i->placeInPlane();
}
void H_animCam7::allowPlayerReverse() {
    if (animCntrl7* i = animCntrl7::instance.get()) i->AllowComingBack();
}
