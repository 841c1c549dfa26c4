/*
 * Warms up the plane it references at start and later passes the trigger's status straight to it;
 * an unset plane is skipped.
 */
#include "world/activePlane.h"

#include "world/PropWarmUp.h"

void activePlane::reflect(eng::Fields<activePlane>& f) {
    f.inherit<AppearanceTrigger>().field("airplane", &activePlane::airplane);
}
ENG_REGISTER_COMPONENT(activePlane)

void activePlane::show(bool status) {
    if (airplane) airplane->setActive(status);
}

void activePlane::start() {
    if (airplane) warmUpProp(*airplane);
}
