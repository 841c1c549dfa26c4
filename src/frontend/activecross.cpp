/*
 * Each enable starts one wait routine and keeps its id, and waiting_ tells a later enable or
 * disable whether there is still a wait to stop.
 */
#include "frontend/activecross.h"

#include "ads/AdsManagerRefined.h"
#include "ads/RemoteKeys.h"

void activecross::reflect(eng::Fields<activecross>& f) { f.field("crossBtn", &activecross::crossBtn); }
ENG_REGISTER_COMPONENT(activecross)

void activecross::onEnable() {
    // Without the ads service the delay stays 0.
    double delay = 0.0;
    if (auto* service = AdsManagerRefined::Instance.get()) delay = service->getRemoteValueFloat(remotekeys::popup_cross_time);
    if (waiting_) stopRoutine(wait_);
    wait_ = startRoutine(showLater(delay));
    waiting_ = true;
}

void activecross::onDisable() {
    // Disabling the component alone leaves its routines running: end the wait here.
    if (waiting_) stopRoutine(wait_);
    waiting_ = false;
    if (crossBtn) crossBtn->setActive(false);
}

eng::Routine activecross::showLater(double seconds) {
    co_await eng::seconds(seconds);
    // Cleared here so that onDisable does not stop a finished routine.
    waiting_ = false;
    if (crossBtn) crossBtn->setActive(true);
}
