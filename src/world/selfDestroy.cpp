/*
 * Fills a text from the ads manager at start and launches the routine that later destroys the
 * object.
 */
#include "world/selfDestroy.h"

#include "ads/myAdsManager.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Scene.h"

void selfDestroy::reflect(eng::Fields<selfDestroy>& f) { f.field("tostText", &selfDestroy::tostText); }
ENG_REGISTER_COMPONENT(selfDestroy)

void selfDestroy::start() {
    // Without a text or a manager the wording stays as it was, and the timed removal still runs.
    if (tostText && myAdsManager::instance) tostText->text = myAdsManager::instance->toastMessage;
    startRoutine(destroyHere());
}

eng::Routine selfDestroy::destroyHere() {
    co_await eng::seconds(2.0);
    eng::scene().destroy(gameObject());
}
