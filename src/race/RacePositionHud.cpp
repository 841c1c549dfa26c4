#include "race/RacePositionHud.h"

#include <algorithm>

#include "platform/vehicle/VehicleAI.h"
#include "race/OpponentsAll.h"
#include "race/PlayerCar.h"
#include "state/Keys.h"
#include "state/Prefs.h"

void RacePositionHud::reflect(eng::Fields<RacePositionHud>& f) {
    f.field("positionText", &RacePositionHud::positionText).field("panel", &RacePositionHud::panel);
}
ENG_REGISTER_COMPONENT(RacePositionHud)

float RacePositionHud::progress(const eng::WaypointRoute& route, const eng::Vec3& at) {
    const int n = route.count();
    if (n == 0) return 0.0f;
    const int i = route.nearest(at);
    // Past or short of the nearest waypoint: the share of the leg towards the next (or from the last).
    if (i + 1 < n) {
        const eng::Vec3 a = route.position(i), b = route.position(i + 1);
        const eng::Vec3 leg = b - a;
        const float len2 = glm::dot(leg, leg);
        if (len2 > 1e-6f) {
            const float t = glm::dot(at - a, leg) / len2;
            if (t >= 0.0f) return static_cast<float>(i) + std::min(t, 1.0f);
        }
    }
    if (i > 0) {
        const eng::Vec3 a = route.position(i - 1), b = route.position(i);
        const eng::Vec3 leg = b - a;
        const float len2 = glm::dot(leg, leg);
        if (len2 > 1e-6f) return static_cast<float>(i - 1) + std::clamp(glm::dot(at - a, leg) / len2, 0.0f, 1.0f);
    }
    return static_cast<float>(i);
}

const eng::VehicleAI* RacePositionHud::aiOf(std::size_t slot, const eng::GameObject& car) {
    if (rivalAis_.size() <= slot) rivalAis_.resize(slot + 1);
    return car.getComponent(rivalAis_[slot]);
}

void RacePositionHud::update() {
    OpponentsAll* rivals = OpponentsAll::instance.get();
    const bool shown = rivals && state::Prefs::get(state::keys::ModeIs) == OpponentsAll::kOpponentMode;
    if (eng::GameObject* p = panel.get(); p && p->activeSelf() != shown) p->setActive(shown);
    if (!shown) return;
    const eng::VehicleController* player = racePlayerCar();
    const eng::WaypointRoute* route = nullptr;
    // The AI of each rival in the race (null: not racing now), found once for both passes.
    rivalsNow_.assign(rivals->opponent.size(), Rival{});
    for (std::size_t i = 0; i < rivals->opponent.size(); ++i)
        if (const eng::GameObject* car = rivals->opponent[i].get(); car && car->activeInHierarchy()) {
            const eng::VehicleAI* ai = aiOf(i, *car);
            rivalsNow_[i] = {car, ai};
            if (ai && ai->route) route = ai->route.get();
        }
    if (!player || !route) return;
    const float mine = progress(*route, player->transform().position());
    int ahead = 0, count = 1;
    for (const auto& [car, ai] : rivalsNow_) {
        if (!car) continue;
        ++count;
        // A rival that has run out its route is past every point on it.
        const float theirs = ai && ai->currentWaypoint >= route->count() ? static_cast<float>(route->count())
                                                                          : progress(*route, car->transform().position());
        if (theirs > mine) ++ahead;
    }
    place = ahead + 1;
    racers = count;
    if (eng::Text* t = positionText.get()) {
        // The same place reads the same: only a new one (or another hand's text) is written.
        if (place != shownPlace_ || racers != shownRacers_ || t->text != shown_) {
            shownPlace_ = place;
            shownRacers_ = racers;
            shown_ = label(place, racers);
            t->setText(shown_);
        }
    }
}
