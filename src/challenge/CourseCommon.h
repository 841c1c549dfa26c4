#pragma once
#include <string>

#include "challenge/Manager.h"
#include "platform/core/GameObject.h"
#include "platform/core/Routine.h"
#include "platform/core/Transform.h"
#include "platform/util/Format.h"

// What the courses share: the time read-out and the car put on a course's start.
namespace course {

// "{0:00}:{1:00}" of whole minutes and seconds: 75 s shows 01:15.
inline std::string display(float seconds) { return eng::Format::formatMinSecFromSeconds(seconds); }

// The car takes the position, then the rotation, of the start pose.
inline void place(eng::GameObject* car, const eng::GameObject* start) {
    if (!car || !start) return;
    car->transform().setPosition(start->transform().position());
    car->transform().setRotation(start->transform().rotation());
}

// The countdown of a timed course: each second of game time one less, shown; at 0 the
// challenge fails (Manager ignores that once the course is done). The display is first written
// a second after the start.
template <class Course>
eng::Routine countdown(Course& c) {
    while (c.seconds > 0) {
        co_await eng::seconds(1.0);
        --c.seconds;
        c.DisplayTime(static_cast<float>(c.seconds));
        if (c.seconds == 0 && c.manager) c.manager->Failed();
    }
}

} // namespace course
