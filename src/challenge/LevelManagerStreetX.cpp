/*
 * Scores hits on boxes against a target while a countdown runs. onEnable() sets up the boxes, car
 * and seconds but does not start the clock; StartTimer() does that separately. Hits change
 * scoreValue and the bar, and a full score or the clock at 0 reports to Manager.
 * onLeaveLevelStreetX() clears the score and the bar, which onEnable() leaves alone, so a new run
 * relies on the last one having been left.
 */
#include "challenge/LevelManagerStreetX.h"

#include "challenge/CourseCommon.h"
#include "challenge/Manager.h"
#include "platform/physics/Collider.h"

eng::Ref<LevelManagerStreetX> LevelManagerStreetX::instance;

void LevelManagerStreetX::reflect(eng::Fields<LevelManagerStreetX>& f) {
    f.instance(&LevelManagerStreetX::instance)
        .field("allHitingObjects", &LevelManagerStreetX::allHitingObjects)
        .field("totalSeconds", &LevelManagerStreetX::totalSeconds)
        .field("seconds", &LevelManagerStreetX::seconds)
        .field("scoreValue", &LevelManagerStreetX::scoreValue)
        .field("totalPointsForFill", &LevelManagerStreetX::totalPointsForFill)
        .field("timeText", &LevelManagerStreetX::timeText)
        .field("objectsforBar", &LevelManagerStreetX::objectsforBar)
        .field("startPos", &LevelManagerStreetX::startPos)
        .field("manager", &LevelManagerStreetX::manager)
        .op("StartTimer", &LevelManagerStreetX::StartTimer)
        .op("onLeaveLevelStreetX", &LevelManagerStreetX::onLeaveLevelStreetX)
        .op("DisplayTime", &LevelManagerStreetX::DisplayTime);
}
ENG_REGISTER_COMPONENT(LevelManagerStreetX)

namespace {
void setActive(eng::GameObject* object, bool state) {
    if (object) object->setActive(state);
}
eng::GameObject* objectOf(const eng::Ref<eng::Text>& text) { return text ? &text->gameObject() : nullptr; }

// The burst plays where the box stood.
void burst(eng::ParticleSystem* effect, const eng::GameObject& box) {
    if (!effect) return;
    effect->transform().setPosition(box.transform().position());
    effect->play();
}
} // namespace

void LevelManagerStreetX::awake() { manager = Manager::instance; }

void LevelManagerStreetX::onEnable() {
    instance = this;
    seconds = totalSeconds;
    setActive(objectOf(timeText), true);
    if (Manager* m = manager.get()) course::place(m->playerCar(), startPos.get());
    for (const auto& box : allHitingObjects) setActive(box.get(), true);
}

void LevelManagerStreetX::onDisable() { onLeaveLevelStreetX(); }

void LevelManagerStreetX::StartTimer() {
    setActive(objectsforBar.get(), true);
    // A countdown already running is stopped first; two at once would each take one off every
    // second. seconds is not refilled here, so the clock goes on from its present value.
    stopCountdown();
    co = startRoutine(countdown());
}

void LevelManagerStreetX::stopCountdown() {
    if (co) stopRoutine(co);
    co = {};
}

eng::Routine LevelManagerStreetX::countdown() { return course::countdown(*this); }

void LevelManagerStreetX::onLeaveLevelStreetX() {
    // Stopped before the text is cleared, so no later tick can write a time back.
    stopCountdown();
    setActive(objectOf(timeText), false);
    if (timeText) timeText->setText("");
    setActive(objectsforBar.get(), false);
    scoreValue = 0.0f;
    // The bar hangs on Manager rather than on this course, so it would keep its fill if not
    // emptied here.
    if (manager && manager->fillBar) manager->fillBar->setFillAmount(0.0f);
    for (const auto& box : allHitingObjects) setActive(box.get(), false);
}

void LevelManagerStreetX::showFill() {
    // A target of 0 or less would divide by zero or give a negative fill, so the bar is left as it
    // is. With a target of 10, a score of 7 fills 0.7.
    if (!manager || !manager->fillBar || totalPointsForFill <= 0) return;
    manager->fillBar->setFillAmount(scoreValue / static_cast<float>(totalPointsForFill));
}

void LevelManagerStreetX::HitYellowObjects(eng::Collider& other) {
    eng::GameObject& box = other.gameObject();
    box.setActive(false);
    if (manager) burst(manager->explodsParticles.get(), box);
    scoreValue += 1.0f;
    showFill();
    // A bar with no target score is full at once.
    const bool full = totalPointsForFill <= 0 || scoreValue >= static_cast<float>(totalPointsForFill);
    if (full) {
        if (manager) manager->Complete();
        stopCountdown();
    }
}

void LevelManagerStreetX::HitRed(eng::Collider& other) {
    eng::GameObject& box = other.gameObject();
    box.setActive(false);
    if (manager) burst(manager->explodsParticlesRed.get(), box);
    // The score moves in whole steps from 0, so this test keeps it from going negative; a red hit
    // at 0 still hides the box.
    if (scoreValue > 0.0f) scoreValue -= 1.0f;
    showFill();
}

void LevelManagerStreetX::DisplayTime(float timeToDisplay) {
    if (timeText) timeText->setText(course::display(timeToDisplay));
}
