/*
 * Runs the race's start intros: start() advances the rotation, switches the chosen intro object on
 * and asks BuildLevel for its props, and stopAnimObj() or skipStartAnim() ends it. tempAnimObj
 * carries the current intro between these calls, while the static tempAnimCam outlives the
 * component. The skip key goes to GameManager's skipStartAnim(), not to the one here.
 */
#include "camera/CameraHandler.h"

#include <string>

#include "camera/StartIntro.h"
#include "platform/input/Input.h"
#include "race/GameManager.h"
#include "race/BuildLevel.h"
#include "state/Prefs.h"

eng::Ref<CameraHandler> CameraHandler::instance;
int CameraHandler::tempAnimCam = 0;

void CameraHandler::reflect(eng::Fields<CameraHandler>& f) {
    f.instance(&CameraHandler::instance)
        .field("startAnimCam", &CameraHandler::startAnimCam)
        .field("tempAnimObj", &CameraHandler::tempAnimObj)
        .op("startAnimCamAny", &CameraHandler::startAnimCamAny)
        .op("stopAnimObj", &CameraHandler::stopAnimObj)
        .op("skipStartAnim", &CameraHandler::skipStartAnim);
}
ENG_REGISTER_COMPONENT(CameraHandler)

namespace {
constexpr int kNoIntroMode = 2; // mode 2 builds no intro props
constexpr int kHighwayMode = 5;
constexpr const char* kIntroName = "startAnimCam";
} // namespace

void CameraHandler::start() {
    if (!instance) instance = this;
    // The highway run (mode 5) starts its car and its clock itself: no intro.
    if (state::Prefs::get(state::keys::ModeIs) == kHighwayMode) return;
    startAnimCamAny();
}

void CameraHandler::update() {
    GameManager* gm = GameManager::instance.get();
    if (!gm || !gm->skipButton || !gm->skipButton->activeInHierarchy()) return;
    if (eng::Input::getKeyDown(kSkipKey)) gm->skipStartAnim();
}

void CameraHandler::startAnimCamAny() {
    // Steps before use and wraps at the end: 0 gives 1, 8 gives 9, 9 gives 0.
    tempAnimCam = tempAnimCam < kIntroCount - 1 ? tempAnimCam + 1 : 0;
    const auto k = static_cast<std::size_t>(tempAnimCam);
    // A list shorter than the rotation leaves no current intro object, but the index has still
    // moved on.
    tempAnimObj = k < startAnimCam.size() ? startAnimCam[k] : eng::Ref<eng::GameObject>();
    if (tempAnimObj) tempAnimObj->setActive(true);
    if (state::Prefs::get(state::keys::ModeIs) != kNoIntroMode) {
        if (BuildLevel* b = BuildLevel::instance.get()) b->callBuildStartAnim(tempAnimCam);
    }
}

void CameraHandler::stopAnimObj() {
    if (tempAnimObj) tempAnimObj->setActive(false);
    if (BuildLevel* b = BuildLevel::instance.get()) b->destroyObjStartAnim();
}

void CameraHandler::skipStartAnim() {
    // Done before the null check, so the props go even when no intro object is set.
    if (BuildLevel* b = BuildLevel::instance.get()) b->destroyObjStartAnim();
    if (!tempAnimObj) return;
    const std::string& name = tempAnimObj->name();
    for (int n = 1; n <= kIntroCount; ++n) {
        // Names count from 1 and tempAnimCam from 0, so the object "startAnimCam2" at index 1
        // pairs with the controller type "animCntrl2".
        if (name != kIntroName + std::to_string(n)) continue;
        // The controller of that intro: the one on its object.
        for (const auto& c : tempAnimObj->components())
            if (auto* intro = dynamic_cast<StartIntro*>(c.get()); intro && c->typeName() == "animCntrl" + std::to_string(n))
                intro->skipStartAnim();
        return;
    }
}
