/*
 * Runs a short timeline in update(): start() or the reflected activeGhost operation rewinds it,
 * and it idles before that and after the third entry.
 */
#include "world/activeGhosts.h"

#include "platform/core/Time.h"

void activeGhosts::reflect(eng::Fields<activeGhosts>& f) { f.field("ghosts", &activeGhosts::ghosts).op("activeGhost", &activeGhosts::activeGhost); }
ENG_REGISTER_COMPONENT(activeGhosts)

void activeGhosts::start() { activeGhost(); }

void activeGhosts::activeGhost() {
    elapsed_ = 0.0;
    shown_ = 0;
}

void activeGhosts::update() {
    if (shown_ < 0 || shown_ >= 3) return;
    elapsed_ += eng::Time::deltaTime();
    // A loop, because one long frame can pass several times: at 0.85 s both 0.7 and 0.8 are due.
    // The 1e-9 absorbs rounding in the summed time.
    while (shown_ < 3 && elapsed_ >= kAt[shown_] - 1e-9) {
        const auto i = static_cast<std::size_t>(shown_++);
        if (i < ghosts.size() && ghosts[i]) ghosts[i]->setActive(true);
    }
}
