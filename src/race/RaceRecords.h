#pragma once
#include <string>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Ref.h"
#include "platform/core/TypeRegistry.h"
#include "platform/ui/Text.h"

// Best times of the levels of modes 1 to 4 ("BestTime_<mode>_<index>", whole milliseconds) and
// the complete panel's time rows. A completed race timed from the countdown to the finish line
// sets the level's record when it has none or beats it; then the panel shows "NEW RECORD" and the
// run's ghost is kept. A revived race, or one finished by the developer key, is timed but sets no
// record; a failed or skipped race never completes.
class RaceRecords : public eng::Component {
    ENG_TYPE(RaceRecords)
public:
    static eng::Ref<RaceRecords> instance;
    static constexpr const char* kNoTime = "-:--.--";

    eng::Ref<eng::Text> timeText;         // this race's time
    eng::Ref<eng::Text> bestText;         // the level's best after this race
    eng::Ref<eng::GameObject> newRecord;  // "NEW RECORD", shown when this race set it

    void awake() override;
    void start() override;

    // Hooks of the race controller.
    static void raceCompleted();
    static void disqualify(const char* why);

    bool newRecordSet() const { return newRecord_; }
    // Why this race cannot set a record; empty while it can.
    const std::string& disqualified() const { return disqualified_; }

private:
    void complete();

    bool newRecord_ = false;
    bool completed_ = false;
    std::string disqualified_;
};
