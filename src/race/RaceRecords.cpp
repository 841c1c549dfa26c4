/*
 * Decides once per race whether its time becomes the level's best, then fills in the panel.
 * Reasons against a record gather in disqualified_ during the race through disqualify(), and
 * complete() adds its own before testing it. The time comes from RaceTimer, whose finish must be
 * registered before raceCompleted() is called, or the race counts as untimed.
 */
#include "race/RaceRecords.h"

#include "platform/core/Log.h"
#include "race/RaceGhost.h"
#include "race/RaceTimer.h"
#include "state/Prefs.h"

eng::Ref<RaceRecords> RaceRecords::instance;

void RaceRecords::reflect(eng::Fields<RaceRecords>& f) {
    f.instance(&RaceRecords::instance)
        .field("timeText", &RaceRecords::timeText)
        .field("bestText", &RaceRecords::bestText)
        .field("newRecord", &RaceRecords::newRecord);
}
ENG_REGISTER_COMPONENT(RaceRecords)

void RaceRecords::awake() {
    if (!instance) instance = this;
}

void RaceRecords::start() {
    if (eng::GameObject* badge = newRecord.get()) badge->setActive(false);
}

void RaceRecords::disqualify(const char* why) {
    RaceRecords* records = instance.get();
    // The first reason stays; later ones are dropped, so a cause given during the race outlives
    // those added in complete().
    if (records && records->disqualified_.empty()) records->disqualified_ = why;
}

void RaceRecords::raceCompleted() {
    if (RaceRecords* records = instance.get()) records->complete();
}

void RaceRecords::complete() {
    // A repeated completion would otherwise compare the race with the best it has just set.
    if (completed_) return;
    completed_ = true;
    const state::Prefs::RaceChoice choice = state::Prefs::raceChoice();
    const RaceTimer* timer = RaceTimer::instance.get();
    const bool timed = timer && timer->finished();
    const int ms = timed ? timer->milliseconds() : 0;
    int best = choice.mode >= 1 && choice.mode <= 4 ? state::Prefs::bestTimeMs(choice.mode, choice.level) : 0;

    if (!timed) disqualify("it was not timed from the countdown to the finish line");
    if (choice.mode < 1 || choice.mode > 4) disqualify("its mode keeps no times");
    // A best of 0 means none yet. The comparison is strict: against 61230 ms, 61229 sets a record
    // and 61230 does not. The time is stored before the ghost, so it stands even if saving the
    // ghost fails.
    if (disqualified_.empty() && ms > 0 && (best == 0 || ms < best)) {
        state::Prefs::setBestTimeMs(choice.mode, choice.level, ms);
        best = ms;
        newRecord_ = true;
        if (RaceGhost* ghost = RaceGhost::instance.get()) ghost->saveRecord(ms);
    } else if (!disqualified_.empty()) {
        eng::Log::info("RaceRecords: this race sets no record: " + disqualified_);
    }
    if (eng::Text* t = timeText.get()) t->setText(timed ? RaceTimer::format(ms) : kNoTime);
    if (eng::Text* t = bestText.get()) t->setText(best > 0 ? RaceTimer::format(best) : kNoTime);
    if (eng::GameObject* badge = newRecord.get()) badge->setActive(newRecord_);
}
