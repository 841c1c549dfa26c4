/*
 * Works as a one-shot countdown: the player's entry shows the prop and loads the timer, update()
 * runs it down, and makeitfalse() hides the prop and deactivates the trigger's own object.
 */
#include "world/AppearanceTrigger.h"

#include "platform/core/Time.h"
#include "platform/physics/Collider.h"

void AppearanceTrigger::reflect(eng::Fields<AppearanceTrigger>& f) {
    f.field("once", &AppearanceTrigger::once).field("disableTime", &AppearanceTrigger::disableTime).op("makeitfalse", &AppearanceTrigger::makeitfalse);
}

void AppearanceTrigger::onTriggerEnter(eng::Collider& other) {
    if (!other.gameObject().compareTag("Player") || once) return;
    show(true);
    once = true;
    remaining_ = disableTime;
}

void AppearanceTrigger::update() {
    // Negative means idle, so a disableTime of 0 still counts as running and ends on the next
    // update.
    if (remaining_ < 0.0) return;
    remaining_ -= eng::Time::deltaTime();
    if (remaining_ <= 1e-9) makeitfalse();
}

void AppearanceTrigger::makeitfalse() {
    remaining_ = -1.0;
    show(false);
    gameObject().setActive(false);
}
