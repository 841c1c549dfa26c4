/*
 * Shakes a camera by writing its local Euler angles in alternating up and level steps. One form
 * re-schedules a named delayed call, the other loops in a routine. Both share isJerky, isUp and
 * cameraRot, and both end when they wake to find isJerky false.
 */
#include "camera/cameraJerks.h"

#include <nlohmann/json.hpp>

#include "platform/core/Transform.h"

eng::Ref<cameraJerks> cameraJerks::instance;

void cameraJerks::reflect(eng::Fields<cameraJerks>& f) {
    f.instance(&cameraJerks::instance)
        .field("myCamera", &cameraJerks::myCamera)
        .field("isJerky", &cameraJerks::isJerky)
        .field("isUp", &cameraJerks::isUp)
        .field("JerkValue", &cameraJerks::JerkValue)
        .field("cameraRot", &cameraJerks::cameraRot)
        .field("newJerksValue", &cameraJerks::newJerksValue)
        .op("Bumpy", &cameraJerks::Bumpy)
        .op("startBumpy", &cameraJerks::startBumpy);
    // One name for both forms: [state] is the first, [state, value] the second.
    f.operations["callBumps"] = [](void* self, const nlohmann::json& args) -> nlohmann::json {
        // callBumps is overloaded, so this handler picks the form by the number of arguments:
        // [true] takes the delayed call, [true, 2.5] the routine.
        auto* c = static_cast<cameraJerks*>(self);
        const bool state = eng::detail::argFrom<bool>(args, 0, nullptr);
        if (args.is_array() && args.size() >= 2) c->callBumps(state, eng::detail::argFrom<float>(args, 1, nullptr));
        else c->callBumps(state);
        return nullptr;
    };
}
ENG_REGISTER_COMPONENT(cameraJerks)

void cameraJerks::start() {
    if (!instance) instance = this;
    if (myCamera) cameraRot = myCamera->transform().localEulerAngles();
    isUp = true;
}

void cameraJerks::apply() {
    if (myCamera) myCamera->transform().setLocalEulerAngles(cameraRot);
}

void cameraJerks::callBumps(bool state) {
    isJerky = state;
    if (state) invoke("Bumpy", kStepSeconds);
    else cancelInvoke("Bumpy");
}

void cameraJerks::callBumps(bool state, float value) {
    isJerky = state;
    newJerksValue = value;
    if (state) startBumpy();
}

void cameraJerks::Bumpy() {
    // Also ends the chain when isJerky was cleared without cancelInvoke, as the second form's
    // callBumps does.
    if (!isJerky) return;
    if (isUp) {
        cameraRot += JerkValue;
        isUp = false;
    } else {
        // Level means zero on all axes, not the rotation read in start(). From a resting pitch of
        // 10 with a JerkValue pitch of 2, the steps give 12, 0, 2, 0.
        cameraRot = eng::Vec3(0.0f);
        isUp = true;
    }
    apply();
    invoke("Bumpy", kStepSeconds);
}

eng::Routine cameraJerks::bumpyRoutine() {
    while (true) {
        co_await eng::seconds(kRoutineSeconds);
        if (!isJerky) co_return;
        if (isUp) {
            cameraRot += eng::Vec3(newJerksValue, 0.0f, 0.0f);
            isUp = false;
        } else {
            cameraRot = eng::Vec3(0.0f);
            isUp = true;
        }
        apply();
    }
}

void cameraJerks::startBumpy() { startRoutine(bumpyRoutine()); }
