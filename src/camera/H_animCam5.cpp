/*
 * Hands the two operations registered here to the live animCntrl5, looked up at the moment of the
 * call; with no instance, nothing happens.
 */
#include "camera/H_animCam5.h"

#include "camera/animCntrl5.h"

void H_animCam5::reflect(eng::Fields<H_animCam5>& f) {
    f.op("placePlayerInPlane", &H_animCam5::placePlayerInPlane).op("allowPlayerReverse", &H_animCam5::allowPlayerReverse);
}
ENG_REGISTER_COMPONENT(H_animCam5)

void H_animCam5::placePlayerInPlane() {
    if (animCntrl5* i = animCntrl5::instance.get()) i->placeInPlane();
}
void H_animCam5::allowPlayerReverse() {
    if (animCntrl5* i = animCntrl5::instance.get()) i->AllowComingBack();
}
