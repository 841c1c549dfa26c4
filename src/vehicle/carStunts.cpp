/*
 * Plays a named clip on the car at a given speed and shows or hides its wings, reached through an
 * instance that the first start() claims.
 */
#include "vehicle/carStunts.h"

eng::Ref<carStunts> carStunts::instance;

void carStunts::reflect(eng::Fields<carStunts>& f) {
    f.instance(&carStunts::instance)
        .field("carAnim", &carStunts::carAnim)
        .field("wings", &carStunts::wings)
        .op("playCarStunt", &carStunts::playCarStunt)
        .op("openCloseWings", &carStunts::openCloseWings);
}
ENG_REGISTER_COMPONENT(carStunts)

void carStunts::start() {
    if (!instance) instance = this;
    if (!carAnim) carAnim = gameObject().getComponent<eng::Animation>();
}

void carStunts::playCarStunt(std::string anim, float animSpeed) {
    if (!carAnim) return;
    if (eng::AnimationState* s = carAnim->state(anim)) s->speed = animSpeed;
    // Stopping first lets a stunt that is already running begin again from its start.
    carAnim->stop();
    carAnim->play(anim);
}

void carStunts::openCloseWings(bool state) {
    if (wings) wings->setActive(state);
}
