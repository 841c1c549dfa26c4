#pragma once
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Ref.h"
#include "platform/core/Routine.h"
#include "platform/core/TypeRegistry.h"
#include "platform/device/WallClock.h"
#include "platform/ui/Button.h"

// The seven-day login reward of the main menu. A claim is due when today's local calendar date is
// on or after the date of the stored next-claim time; claiming pays the next day of the cycle
// (500 to 5000 coins), and only a due claim after day 7 starts the cycle again. The panel opens by
// itself when a claim is due (until the player closes it once in a run) and from the menu's button
// at any time; a rewarded video pays the last claim again.
//
// The next-claim time is stored as local time in one fixed form ("2026-12-31T23:50:00"). A stored
// time that cannot be read (an older form, a hand edit) counts as a due claim and is rewritten
// with the current time; a counter outside 0..7 or of the wrong type starts the cycle afresh. Both
// warn; neither touches another key.
class DailyBaseStartReward : public eng::Component {
    ENG_TYPE(DailyBaseStartReward)
public:
    static constexpr int kDays = 7;
    static constexpr int kRewards[kDays] = {500, 1000, 1500, 2000, 3000, 4000, 5000};
    static constexpr double kPanelDelay = 0.5; // real seconds before the panel shows

    // The first panel component that starts.
    static eng::Ref<DailyBaseStartReward> _instance;
    // The player closed the panel once in this run: it no longer opens by itself. A run is one
    // launch of the program (tests that play a relaunch clear it).
    static bool OnceDailyRewardPanelHide;

    eng::LocalDateTime CurrentDate, TargetDate;
    int dailyRewardCounter = 0;
    eng::Ref<eng::GameObject> DailyRewardPanel;
    std::vector<eng::Ref<eng::GameObject>> DayClaimedImg;
    std::vector<eng::Ref<eng::GameObject>> DayGlowImg;
    eng::Ref<eng::GameObject> CrossBtnOfDailyRewardObj;
    eng::Ref<eng::Button> ClaimBtnObj;
    int tempValue = 0;

    void start() override;

    void ShowDailyRewardFromMainMenu();
    void WhenPanelTrueFtn();
    void ClaimDailyRewardBtn();
    void HideDailyRewardPanelsBtnFtn();
    void watchVideo();
    void videoWatched();
    void DayReward(int day); // day 1..7: stores the counter and pays the day
    void SetCoinsValue(int value);

    void ActiveDayGlowImgFtn();
    void DeactiveDayGlowImgFtn();
    void DeactiveDayClaimedImgFtn();
    void ActiveDayClaimedImgFtn();

    // Whether a claim is due at `now` for the stored next-claim time `target` (dates only).
    static bool claimDue(const eng::LocalDateTime& now, const eng::LocalDateTime& target);

private:
    void check(bool fromMenu);
    int readCounter();
    eng::LocalDateTime readTarget();
    eng::Routine showPanelLater();
};
