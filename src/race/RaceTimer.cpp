/*
 * Times a race by counting physics steps between the countdown's release and the finish line.
 * State goes one way, from waiting to running_ to finished_, and seconds_ keeps its final value
 * afterwards for the records and the ghost. fixedUpdate() advances the clock and feeds the
 * player's pose to RaceGhost; update() only draws, turning the clock into text and the car's place
 * on the level's route into the progress bar.
 */
#include "race/RaceTimer.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/core/Time.h"
#include "platform/vehicle/Autopilot.h"
#include "platform/vehicle/WaypointRoute.h"
#include "race/BuildLevel.h"
#include "race/PlayerCar.h"
#include "race/RaceGhost.h"
#include "race/RacePositionHud.h"
#include "state/Prefs.h"

eng::Ref<RaceTimer> RaceTimer::instance;

void RaceTimer::reflect(eng::Fields<RaceTimer>& f) {
    f.instance(&RaceTimer::instance)
        .field("panel", &RaceTimer::panel)
        .field("timeText", &RaceTimer::timeText)
        .field("progressFill", &RaceTimer::progressFill);
}
ENG_REGISTER_COMPONENT(RaceTimer)

void RaceTimer::awake() {
    // A timer left from an earlier load reads as empty, so every load hands over.
    if (!instance) instance = this;
}

void RaceTimer::start() {
    mode_ = state::Prefs::raceChoice().mode;
    if (eng::GameObject* p = panel.get()) p->setActive(timedMode());
    if (eng::Image* fill = progressFill.get()) fill->setFillAmount(0.0f);
    showTime();
}

std::string RaceTimer::format(int ms) {
    ms = std::max(ms, 0);
    // Put together by hand: the running clock's text changes nearly every frame.
    char text[16];
    // Fractions are cut, not rounded: 83456 ms gives 1 minute, 23 seconds and 45 hundredths,
    // "1:23.45". An int holds at most 35791 minutes, so five digits and the six characters after
    // them fit the buffer.
    char* end = std::to_chars(text, text + 10, ms / 60000).ptr;
    const int seconds = ms / 1000 % 60, hundredths = ms / 10 % 100;
    *end++ = ':';
    *end++ = static_cast<char>('0' + seconds / 10);
    *end++ = static_cast<char>('0' + seconds % 10);
    *end++ = '.';
    *end++ = static_cast<char>('0' + hundredths / 10);
    *end++ = static_cast<char>('0' + hundredths % 10);
    return std::string(text, end);
}

int RaceTimer::milliseconds() const {
    // Rounding absorbs the small error of summed steps: 12.3399999 s reads 12340 ms. The cap of
    // 2^30 ms, about 12 days, keeps the result within int.
    return static_cast<int>(std::min(std::lround(seconds_ * 1000.0), static_cast<long>(1) << 30));
}

void RaceTimer::countdownReleased() {
    RaceTimer* timer = instance.get();
    // A second release, during the race or after its finish, must not set the clock back to zero.
    if (!timer || !timer->timedMode() || timer->running_ || timer->finished_) return;
    timer->running_ = true;
    timer->seconds_ = 0.0;
    timer->route_ = levelRoute(eng::scene());
    if (RaceGhost* ghost = RaceGhost::instance.get()) ghost->raceStarted();
}

void RaceTimer::finishLineCrossed() {
    RaceTimer* timer = instance.get();
    if (!timer || !timer->running_) return;
    // The pose at the crossing closes the ghost's samples up to the finish.
    if (RaceGhost* ghost = RaceGhost::instance.get())
        if (const eng::VehicleController* car = racePlayerCar())
            ghost->record(timer->seconds_, car->transform().position(), car->transform().rotation());
    // The flags change together, so from here fixedUpdate() adds no more time and RaceRecords
    // accepts the time as final.
    timer->running_ = false;
    timer->finished_ = true;
    timer->showTime();
}

void RaceTimer::fixedUpdate() {
    if (!running_) return;
    // The pose seen here is the one after the steps counted so far.
    if (RaceGhost* ghost = RaceGhost::instance.get())
        if (const eng::VehicleController* car = racePlayerCar())
            ghost->record(seconds_, car->transform().position(), car->transform().rotation());
    // Added after recording, so the first sample sits at 0 s and the next one step later.
    seconds_ += eng::Time::fixedDeltaTime();
}

void RaceTimer::update() {
    if (!timedMode()) return;
    showTime();
    if (!running_) return;
    const eng::VehicleController* car = racePlayerCar();
    const eng::WaypointRoute* route = route_.get();
    if (!car || !route || route->count() < 2) return;
    // The last waypoint is the full bar: with 5 waypoints, a progress of 3 fills 3/4. The check
    // for two waypoints above keeps the divisor from being zero.
    progress_ = std::clamp(RacePositionHud::progress(*route, car->transform().position()) /
                               static_cast<float>(route->count() - 1), 0.0f, 1.0f);
    if (eng::Image* fill = progressFill.get()) fill->setFillAmount(progress_);
}

void RaceTimer::showTime() {
    eng::Text* text = timeText.get();
    const int ms = milliseconds();
    // 12340 to 12349 ms all read the same, so the text is rebuilt only when the hundredths change.
    if (!text || ms / 10 == shownHundredths_) return;
    shownHundredths_ = ms / 10;
    text->setText(format(ms));
}

eng::WaypointRoute* RaceTimer::levelRoute(eng::Scene& scene) {
    // An active pooled object's route comes first, as the level in play. Failing that, any scene
    // route with waypoints serves, except the one bearing the autopilot's name. A null result
    // leaves the progress bar where it was.
    if (BuildLevel* builder = BuildLevel::instance.get())
        for (const auto& o : builder->pooledObjects)
            if (o && o->activeInHierarchy())
                if (auto* r = o->getComponent<eng::WaypointRoute>()) return r;
    for (eng::WaypointRoute* r : scene.findObjectsOfType<eng::WaypointRoute>())
        if (r->gameObject().name() != eng::Autopilot::kRouteName && r->count() > 0) return r;
    return nullptr;
}
