/*
 * Runs an ordered checkpoint course against a countdown. onEnable() fills the clock, places the
 * car and lights the first checkpoint; startTimer() starts the clock in a separate call.
 * checkPointsfunc() handles one passed checkpoint and moves the light on, until the last one
 * reports Complete() to Manager. currentCheckPoint is set back to 0 in onLeaveLevel(), not in
 * onEnable(), so a new run relies on the last one having been left.
 */
#include "challenge/LevelManagerTimeTrail.h"

#include <string>

#include "challenge/CourseCommon.h"
#include "challenge/Manager.h"

eng::Ref<LevelManagerTimeTrail> LevelManagerTimeTrail::instance;

void LevelManagerTimeTrail::reflect(eng::Fields<LevelManagerTimeTrail>& f) {
    f.instance(&LevelManagerTimeTrail::instance)
        .field("totalSeconds", &LevelManagerTimeTrail::totalSeconds)
        .field("seconds", &LevelManagerTimeTrail::seconds)
        .field("currentCheckPoint", &LevelManagerTimeTrail::currentCheckPoint)
        .field("timeText", &LevelManagerTimeTrail::timeText)
        .field("checkPointsText", &LevelManagerTimeTrail::checkPointsText)
        .field("totalCheckpointsText", &LevelManagerTimeTrail::totalCheckpointsText)
        .field("objectsForTime", &LevelManagerTimeTrail::objectsForTime)
        .field("checkPoints", &LevelManagerTimeTrail::checkPoints)
        .field("startPos", &LevelManagerTimeTrail::startPos)
        .field("manager", &LevelManagerTimeTrail::manager)
        .op("startTimer", &LevelManagerTimeTrail::startTimer)
        .op("checkPointsfunc", &LevelManagerTimeTrail::checkPointsfunc)
        .op("onLeaveLevel", &LevelManagerTimeTrail::onLeaveLevel)
        .op("DisplayTime", &LevelManagerTimeTrail::DisplayTime);
}
ENG_REGISTER_COMPONENT(LevelManagerTimeTrail)

namespace {
void setActive(eng::GameObject* object, bool state) {
    if (object) object->setActive(state);
}
// Gives null for an empty reference, which setActive() takes as nothing to do.
eng::GameObject* objectOf(const eng::Ref<eng::Text>& text) { return text ? &text->gameObject() : nullptr; }
eng::GameObject* at(const std::vector<eng::Ref<eng::GameObject>>& list, int i) {
    // Gives null for an index outside the list, so lighting checkpoint 0 of an empty course does
    // nothing.
    return i >= 0 && i < static_cast<int>(list.size()) ? list[static_cast<std::size_t>(i)].get() : nullptr;
}
} // namespace

// Read once, so Manager::instance has to be set by now; while manager is empty the car is not
// placed and no result is reported.
void LevelManagerTimeTrail::awake() { manager = Manager::instance; }

void LevelManagerTimeTrail::onEnable() {
    instance = this;
    seconds = totalSeconds;
    setActive(objectOf(timeText), true);
    setActive(objectOf(checkPointsText), true);
    setActive(objectOf(totalCheckpointsText), true);
    if (Manager* m = manager.get()) course::place(m->playerCar(), startPos.get());
    setActive(at(checkPoints, 0), true);
    if (totalCheckpointsText) totalCheckpointsText->setText("/" + std::to_string(checkPoints.size()));
}

void LevelManagerTimeTrail::onDisable() { onLeaveLevel(); }

void LevelManagerTimeTrail::startTimer() {
    setActive(objectsForTime.get(), true);
    // The old routine goes before a new one starts; otherwise both would lower the same counter
    // and the time would run at double pace.
    stopCountdown();
    coroutine = startRoutine(countdown());
}

void LevelManagerTimeTrail::stopCountdown() {
    if (coroutine) stopRoutine(coroutine);
    coroutine = {};
}

eng::Routine LevelManagerTimeTrail::countdown() { return course::countdown(*this); }

void LevelManagerTimeTrail::checkPointsfunc() {
    setActive(at(checkPoints, currentCheckPoint), false);
    // With three checkpoints the first two calls show 1 and 2, equal to the new index. The third
    // finds index 2 already last, so the index stays and 2 + 1 = 3 is shown.
    if (currentCheckPoint < static_cast<int>(checkPoints.size()) - 1) {
        ++currentCheckPoint;
        setActive(at(checkPoints, currentCheckPoint), true);
        if (checkPointsText) checkPointsText->setText(std::to_string(currentCheckPoint));
    } else {
        if (checkPointsText) checkPointsText->setText(std::to_string(currentCheckPoint + 1));
        if (manager) manager->Complete();
        stopCountdown();
    }
}

void LevelManagerTimeTrail::onLeaveLevel() {
    stopCountdown();
    currentCheckPoint = 0;
    if (checkPointsText) checkPointsText->setText("0");
    setActive(objectOf(checkPointsText), false);
    setActive(objectOf(timeText), false);
    if (timeText) timeText->setText("");
    setActive(objectsForTime.get(), false);
    // The first checkpoint goes out too; onEnable() lights it again.
    for (const auto& c : checkPoints) setActive(c.get(), false);
}

void LevelManagerTimeTrail::DisplayTime(float timeToDisplay) {
    if (timeText) timeText->setText(course::display(timeToDisplay));
}
