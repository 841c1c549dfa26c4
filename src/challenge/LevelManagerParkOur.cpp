/*
 * Keeps one checkpoint of a course lit and moves the light on with each checkPointsfunc() call.
 * awake() fetches the Manager, which onEnable() then asks for the car to place. ResetAll() runs on
 * both enabling and disabling, so a run starts from index 0 however the last one ended.
 */
#include "challenge/LevelManagerParkOur.h"

#include "challenge/CourseCommon.h"
#include "challenge/Manager.h"
#include "platform/core/Engine.h"
#include "platform/core/Scene.h"

void LevelManagerParkOur::reflect(eng::Fields<LevelManagerParkOur>& f) {
    f.field("startPos", &LevelManagerParkOur::startPos)
        .field("currentCheckPoint", &LevelManagerParkOur::currentCheckPoint)
        .field("checkPoints", &LevelManagerParkOur::checkPoints)
        .field("manager", &LevelManagerParkOur::manager)
        .op("ResetAll", &LevelManagerParkOur::ResetAll)
        .op("checkPointsfunc", &LevelManagerParkOur::checkPointsfunc);
}
ENG_REGISTER_COMPONENT(LevelManagerParkOur)

namespace {
void light(const std::vector<eng::Ref<eng::GameObject>>& list, int i, bool on) {
    // Indexes outside the list and empty entries are skipped, so callers can pass 0 even for an
    // empty list.
    if (i >= 0 && i < static_cast<int>(list.size()) && list[static_cast<std::size_t>(i)])
        list[static_cast<std::size_t>(i)]->setActive(on);
}
} // namespace

LevelManagerParkOur* LevelManagerParkOur::active() { return eng::scene().findObjectOfType<LevelManagerParkOur>(); }

void LevelManagerParkOur::awake() { manager = Manager::instance; }

void LevelManagerParkOur::onEnable() {
    currentCheckPoint = 0;
    if (Manager* m = manager.get()) course::place(m->playerCar(), startPos.get());
    light(checkPoints, 0, true);
    ResetAll();
}

void LevelManagerParkOur::onDisable() { ResetAll(); }

void LevelManagerParkOur::ResetAll() {
    currentCheckPoint = 0;
    // Only one checkpoint is ever lit: a course left halfway must not keep its later one on.
    for (int i = 1; i < static_cast<int>(checkPoints.size()); ++i) light(checkPoints, i, false);
    light(checkPoints, 0, true);
}

void LevelManagerParkOur::checkPointsfunc() {
    light(checkPoints, currentCheckPoint, false);
    // The cast makes the limit -1 for an empty list, where unsigned arithmetic would wrap round.
    // With three checkpoints the calls move 0 to 1, then 1 to 2; the third puts out 2 and lights
    // nothing.
    if (currentCheckPoint < static_cast<int>(checkPoints.size()) - 1) {
        ++currentCheckPoint;
        light(checkPoints, currentCheckPoint, true);
    }
}
