#pragma once
#include <string>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Ref.h"
#include "platform/core/TypeRegistry.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "platform/vehicle/WaypointRoute.h"

namespace eng {
class Scene;
} // namespace eng

// The race clock of modes 1 to 4: it starts when the countdown releases the car and stops when
// the car crosses the finish line, counting physics steps of game time, so a pause (time scale 0)
// holds it and a run is timed alike in the window and headless. The HUD shows it as m:ss.hh,
// with a bar of how far along the level's route the car is. Each step it hands the car's pose to
// the ghost recorder at the time of that step.
class RaceTimer : public eng::Component {
    ENG_TYPE(RaceTimer)
public:
    static eng::Ref<RaceTimer> instance;

    eng::Ref<eng::GameObject> panel; // the read-outs, shown in modes 1 to 4
    eng::Ref<eng::Text> timeText;
    eng::Ref<eng::Image> progressFill;

    void awake() override;
    void start() override;
    void fixedUpdate() override;
    void update() override;

    // Hooks of the race: the countdown lets the car go, the car crosses the finish line.
    static void countdownReleased();
    static void finishLineCrossed();

    bool running() const { return running_; }
    // Crossed the finish line with the clock running.
    bool finished() const { return finished_; }
    double seconds() const { return seconds_; }
    int milliseconds() const;
    // 0 at the route's first waypoint, 1 at its last.
    float progress() const { return progress_; }
    bool timedMode() const { return mode_ >= 1 && mode_ <= 4; }

    // "1:05.43" for 65,432 ms (hundredths cut, not rounded); minutes run on past 59.
    static std::string format(int ms);
    // The route the level was built with (among the level builder's objects), else any active
    // route with waypoints that is not the autopilot's own; null without one.
    static eng::WaypointRoute* levelRoute(eng::Scene& scene);

private:
    void showTime();

    eng::Ref<eng::WaypointRoute> route_; // found when the clock starts: the level is built by then
    int mode_ = 0;
    bool running_ = false;
    bool finished_ = false;
    double seconds_ = 0.0;
    float progress_ = 0.0f;
    int shownHundredths_ = -1;
};
