/*
 * Takes a highway run from a held car through its release to game over. awake() fixes the mode and
 * scenery from the store, start() spawns the car and listens for its crashes, startRoutine_()
 * releases it after a wait, and update() runs the time-attack clock. The over flag ties these
 * together: once set, it stops pending releases, the clock and added time, and keeps gameOver()
 * from running twice.
 */
#include "platform/highway/HighwayGameFlow.h"

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "platform/highway/HighwayPlayer.h"
#include "platform/highway/HighwayTraffic.h"
#include "platform/physics/Rigidbody.h"
#include "platform/vehicle/VehicleController.h"

namespace eng {

Ref<HighwayGameFlow> HighwayGameFlow::instance;

void HighwayGameFlow::reflect(Fields<HighwayGameFlow>& f) {
    f.instance(&HighwayGameFlow::instance)
        .field("sceneries", &HighwayGameFlow::sceneries)
        .field("gamePlayPanel", &HighwayGameFlow::gamePlayPanel)
        .field("startWait", &HighwayGameFlow::startWait)
        .field("startClock", &HighwayGameFlow::startClock)
        .field("bonusDistance", &HighwayGameFlow::bonusDistance)
        .field("bonusSeconds", &HighwayGameFlow::bonusSeconds)
        .field("crashPenalty", &HighwayGameFlow::crashPenalty)
        .field("scenery", &HighwayGameFlow::scenery)
        .field("started", &HighwayGameFlow::started)
        .field("over", &HighwayGameFlow::over)
        .field("clock", &HighwayGameFlow::clock)
        .op("gameOver", &HighwayGameFlow::gameOver)
        .op("addTime", &HighwayGameFlow::addTime);
}
ENG_REGISTER_COMPONENT(HighwayGameFlow)

void HighwayGameFlow::awake() {
    instance = this;
    KeyValueStore& store = Engine::current().store();
    mode = HighwayChoice::subMode(store);
    scenery = HighwayChoice::scenery(store);
    for (std::size_t i = 0; i < sceneries.size(); ++i)
        if (GameObject* g = sceneries[i].get()) g->setActive(static_cast<int>(i) == scenery);
    if (HighwayTraffic* t = HighwayTraffic::instance.get()) t->twoWay = mode == HighwayChoice::SubMode::TwoWay;
    // Traffic under each scenery root gets the same layout, not just the current instance.
    for (const auto& s : sceneries)
        if (s)
            if (auto* t = s->getComponentInChildren<HighwayTraffic>(true)) t->twoWay = mode == HighwayChoice::SubMode::TwoWay;
    clock = startClock;
    nextBonusKm_ = bonusDistance;
}

int HighwayGameFlow::addRunStartedListener(std::function<void()> l) { started_[nextId_] = std::move(l); return nextId_++; }
int HighwayGameFlow::addGameOverListener(std::function<void()> l) { over_[nextId_] = std::move(l); return nextId_++; }
// Both lists draw ids from nextId_, so an id belongs to one listener at most and erasing it from
// both maps is enough.
void HighwayGameFlow::removeListener(int id) {
    started_.erase(id);
    over_.erase(id);
}

void HighwayGameFlow::start() {
    HighwayPlayer* player = HighwayPlayer::instance.get();
    if (!player) {
        Log::error("HighwayGameFlow: the scene has no HighwayPlayer; the run cannot start");
        return;
    }
    if (VehicleController* car = player->spawn()) {
        car->canControl = false;
        // Held kinematic as well as without controls until release() undoes both.
        if (Rigidbody* b = car->rigid()) b->setIsKinematic(true);
    }
    // Captures a Ref and checks it on each call, since the player could raise a crash after this
    // flow is gone.
    crashListener_ = player->addCrashListener([self = Ref<HighwayGameFlow>(this)](HighwayPlayer& p) {
        HighwayGameFlow* f = self.get();
        if (!f) return;
        if (f->timeAttack()) {
            f->clock -= f->crashPenalty;
            p.crashed = false; // the run goes on against the clock
            // A penalty can end the run on the spot: with 4 s left and a cost of 5 the clock falls
            // to -1, and gameOver() follows without waiting for update().
            if (f->clock <= 0.0f) f->gameOver();
        } else {
            f->gameOver();
        }
    });
    startRoutine(startRoutine_(startWait));
    // With startWait = 4 the two passes come at 4 s and 8 s, so a run-started listener present for
    // both is called twice and must tolerate that.
    startRoutine(startRoutine_(2.0 * startWait));
}

Routine HighwayGameFlow::startRoutine_(double wait) {
    co_await seconds(wait);
    if (over) co_return;
    release();
    // Iterating over a copy lets listeners add or remove others; the lookup below skips any
    // removed during this round.
    const auto copy = started_;
    for (const auto& [id, l] : copy)
        if (started_.count(id) && l) l();
    if (gamePlayPanel) gamePlayPanel->setActive(true);
}

void HighwayGameFlow::release() {
    started = true;
    HighwayPlayer* player = HighwayPlayer::instance.get();
    VehicleController* car = player ? player->vehicle.get() : nullptr;
    if (!car) return;
    // Tested first because release() runs again on the second pass, when the car is normally
    // already free.
    if (Rigidbody* b = car->rigid(); b && b->isKinematic()) b->setIsKinematic(false);
    car->canControl = true;
}

void HighwayGameFlow::addTime(float s) {
    if (!over) clock += s;
}

void HighwayGameFlow::update() {
    if (!timeAttack() || !started || over) return;
    clock -= Time::deltaTime();
    if (HighwayPlayer* p = HighwayPlayer::instance.get()) {
        // A loop, since one frame may pass several marks: at 2.1 km with the next mark at 1 and a
        // spacing of 1, two bonuses are added and the mark moves to 3. The spacing test prevents
        // an endless loop at 0.
        while (p->distance >= nextBonusKm_ && bonusDistance > 0.0f) {
            clock += bonusSeconds;
            nextBonusKm_ += bonusDistance;
        }
    }
    // Checked after the bonuses, so a mark reached in this very frame can still save the run.
    if (clock <= 0.0f) {
        clock = 0.0f;
        gameOver();
    }
}

void HighwayGameFlow::gameOver() {
    if (over) return;
    // Set before the listeners run, so one that calls gameOver() again returns at once.
    over = true;
    HighwayPlayer* player = HighwayPlayer::instance.get();
    if (VehicleController* car = player ? player->vehicle.get() : nullptr) {
        car->canControl = false;
        car->fullThrottle = false;
        if (car->externalController) {
            car->throttleInput = 0.0f;
            car->brakeInput = 1.0f;
        }
    }
    const auto copy = over_;
    for (const auto& [id, l] : copy)
        if (over_.count(id) && l) l();
    if (player) player->raisePlayerDied();
    // Comes last, after listeners and the died event. Nothing in this class restores the time
    // scale, so whatever begins the next run must.
    if (!timeAttack()) Time::setTimeScale(0.0f);
}

} // namespace eng
