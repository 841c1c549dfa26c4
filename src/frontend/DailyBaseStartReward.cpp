/*
 * Runs the daily reward panel from two stored values, a counter of days already claimed (0 to 7)
 * and the time of the next claim. check does the main work for both the automatic opening in start
 * and the menu button: it repairs the stored values, decides whether a claim is due, schedules the
 * panel and redraws the day marks. A claim goes through DayReward and SetCoinsValue, which also
 * remembers the amount in tempValue so that videoWatched can pay it again.
 */
#include "frontend/DailyBaseStartReward.h"

#include <string>

#include "ads/myAdsManager.h"
#include "audio/SoundManager.h"
#include "frontend/CheckedPrefs.h"
#include "frontend/MenuManager.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/store/KeyValueStore.h"
#include "state/Prefs.h"

using state::Prefs;
namespace keys = state::keys;
namespace words = state::words;

eng::Ref<DailyBaseStartReward> DailyBaseStartReward::_instance;
// Static, so it outlives the component: coming back to the menu in the same run does not open the
// panel by itself again.
bool DailyBaseStartReward::OnceDailyRewardPanelHide = false;

void DailyBaseStartReward::reflect(eng::Fields<DailyBaseStartReward>& f) {
    f.instance(&DailyBaseStartReward::_instance)
        .field("dailyRewardCounter", &DailyBaseStartReward::dailyRewardCounter)
        .field("DailyRewardPanel", &DailyBaseStartReward::DailyRewardPanel)
        .field("DayClaimedImg", &DailyBaseStartReward::DayClaimedImg)
        .field("DayGlowImg", &DailyBaseStartReward::DayGlowImg)
        .field("CrossBtnOfDailyRewardObj", &DailyBaseStartReward::CrossBtnOfDailyRewardObj)
        .field("ClaimBtnObj", &DailyBaseStartReward::ClaimBtnObj)
        .field("tempValue", &DailyBaseStartReward::tempValue)
        .op("ShowDailyRewardFromMainMenu", &DailyBaseStartReward::ShowDailyRewardFromMainMenu)
        .op("WhenPanelTrueFtn", &DailyBaseStartReward::WhenPanelTrueFtn)
        .op("ClaimDailyRewardBtn", &DailyBaseStartReward::ClaimDailyRewardBtn)
        .op("HideDailyRewardPanelsBtnFtn", &DailyBaseStartReward::HideDailyRewardPanelsBtnFtn)
        .op("watchVideo", &DailyBaseStartReward::watchVideo)
        .op("videoWatched", &DailyBaseStartReward::videoWatched)
        .op("DayReward", &DailyBaseStartReward::DayReward)
        .op("SetCoinsValue", &DailyBaseStartReward::SetCoinsValue);
}
ENG_REGISTER_COMPONENT(DailyBaseStartReward)

namespace {

constexpr const char* kWho = "daily reward";

void show(const eng::Ref<eng::GameObject>& g, bool on) {
    if (g) g->setActive(on);
}

void showAll(const std::vector<eng::Ref<eng::GameObject>>& list, bool on) {
    for (const auto& g : list) show(g, on);
}

} // namespace

// Compares whole days and ignores the time of day. A target of 23:50 on the 31st is due from 00:00
// on the 31st.
bool DailyBaseStartReward::claimDue(const eng::LocalDateTime& now, const eng::LocalDateTime& target) {
    return now.dayNumber() >= target.dayNumber();
}

void DailyBaseStartReward::start() {
    if (!_instance) _instance = this;
    // The double needs a video at hand; nothing else in the menu asks for one.
    if (auto* ads = myAdsManager::instance.get()) ads->requestAdmobRewardedVideo();
    check(false);
}

void DailyBaseStartReward::ShowDailyRewardFromMainMenu() {
    show(CrossBtnOfDailyRewardObj, true);
    WhenPanelTrueFtn();
}

void DailyBaseStartReward::WhenPanelTrueFtn() { check(true); }

int DailyBaseStartReward::readCounter() {
    // The default of -1 lies outside 0 to 7, so a value of the wrong type falls through to the
    // reset below instead of passing for a real counter.
    const int held = CheckedPrefs::get(keys::daily_reward_counter, -1, kWho);
    if (held >= 0 && held <= kDays) return held;
    // A wrong type reads as -1 (and has warned); anything else out of range warns here.
    if (eng::Engine::current().store().kindOf(keys::daily_reward_counter.name) == eng::KeyValueStore::Kind::Int)
        eng::Log::warning(std::string(kWho) + ": the stored \"" + keys::daily_reward_counter.name + "\" is " +
                          std::to_string(held) + ", not 0 to 7; the cycle starts again");
    Prefs::set(keys::daily_reward_counter, 0);
    return 0;
}

// Needs CurrentDate to be set already, since that is the time it stores and returns when the text
// cannot be parsed.
eng::LocalDateTime DailyBaseStartReward::readTarget() {
    const std::string text = CheckedPrefs::get(keys::daily_reward_time, kWho);
    if (const auto t = eng::LocalDateTime::parseIso(text)) return *t;
    // Unreadable (an older or hand-edited form): the claim is due now, and the time is written
    // again in the one form this reads.
    eng::Log::warning(std::string(kWho) + ": the stored \"" + keys::daily_reward_time.name +
                      "\" cannot be read as a date and time; the claim counts as due and the time is rewritten");
    Prefs::set(keys::daily_reward_time, CurrentDate.iso());
    return CurrentDate;
}

// The order matters: the clock is read first, then missing keys are created, then both values are
// read, and only then is the due state worked out. The day marks are drawn last, from the final
// counter.
void DailyBaseStartReward::check(bool fromMenu) {
    if (fromMenu) DeactiveDayGlowImgFtn();
    else show(DailyRewardPanel, false);
    CurrentDate = eng::WallClock::now();
    if (!Prefs::has(keys::daily_reward_counter)) Prefs::set(keys::daily_reward_counter, 0);
    // A first-time player gets the current time as target, so the first claim is due immediately.
    if (!Prefs::has(keys::daily_reward_time)) Prefs::set(keys::daily_reward_time, CurrentDate.iso());
    dailyRewardCounter = readCounter();
    TargetDate = readTarget();
    const bool due = claimDue(CurrentDate, TargetDate);
    // The finished cycle is reset only when the next claim is due. Until then the counter stays at
    // 7 and all seven days keep their claimed marks.
    if (due && dailyRewardCounter == kDays) {
        Prefs::set(keys::daily_reward_counter, 0);
        dailyRewardCounter = readCounter();
    }
    if (due) {
        if (!OnceDailyRewardPanelHide) startRoutine(showPanelLater());
        // The day to claim glows whichever way the panel opens.
        ActiveDayGlowImgFtn();
    } else {
        show(DailyRewardPanel, false);
        if (fromMenu) {
            if (ClaimBtnObj) ClaimBtnObj->interactable = false;
        } else {
            // Set here only when nothing is waiting to be claimed; when a claim is due,
            // ClaimDailyRewardBtn sets it instead.
            Prefs::set(keys::canShowInapps, words::yes);
        }
    }
    // From the menu the panel always opens (an automatic opening already scheduled shows the
    // same panel).
    if (fromMenu && (!due || OnceDailyRewardPanelHide)) startRoutine(showPanelLater());
    // Cleared before redrawing, because ActiveDayClaimedImgFtn only switches marks on and would
    // leave old ones after a cycle reset.
    DeactiveDayClaimedImgFtn();
    ActiveDayClaimedImgFtn();
}

eng::Routine DailyBaseStartReward::showPanelLater() {
    co_await eng::realSeconds(kPanelDelay);
    show(DailyRewardPanel, true);
}

void DailyBaseStartReward::ClaimDailyRewardBtn() {
    // The counter holds the days already claimed, so the day to pay is one more: 2 pays day 3. At
    // 7 nothing is paid.
    if (dailyRewardCounter >= 0 && dailyRewardCounter < kDays) DayReward(dailyRewardCounter + 1);
    // Read back from the store, where DayReward has just written it, so the claimed marks below
    // include today's day.
    dailyRewardCounter = readCounter();
    ActiveDayClaimedImgFtn();
    DeactiveDayGlowImgFtn();
    // Without this a second press would go on to pay the following day.
    if (ClaimBtnObj) ClaimBtnObj->interactable = false;
    // 86400 seconds is 24 hours. A claim at 23:50 on the 30th stores 23:50 on the 31st, and as
    // only dates are compared the next one is due ten minutes later, at midnight.
    Prefs::set(keys::daily_reward_time, eng::WallClock::now().plusSeconds(86400).iso());
    Prefs::set(keys::canShowInapps, words::yes);
    if (auto* sm = audio::SoundManager::instance.get()) sm->buttonClick();
}

void DailyBaseStartReward::DayReward(int day) {
    if (day < 1 || day > kDays) return;
    Prefs::set(keys::daily_reward_counter, day);
    // Days count from 1 and the table from 0, so day 5 reads entry 4 and pays 3000.
    SetCoinsValue(kRewards[day - 1]);
}

void DailyBaseStartReward::SetCoinsValue(int value) {
    // Kept as the amount that videoWatched adds a second time.
    tempValue = value;
    Prefs::addBalance(keys::Coins, value);
    if (MenuManager* menu = MenuManager::instance.get()) menu->updateCoins();
}

void DailyBaseStartReward::HideDailyRewardPanelsBtnFtn() {
    show(DailyRewardPanel, false);
    OnceDailyRewardPanelHide = true;
    if (MenuManager* menu = MenuManager::instance.get()) show(menu->menuPanel, true);
    if (auto* sm = audio::SoundManager::instance.get()) sm->buttonClick();
}

void DailyBaseStartReward::watchVideo() {
    myAdsManager* ads = myAdsManager::instance.get();
    if (!ads) return;
    // The origin and the message are set before the video is shown, and videoWatched replaces the
    // message once the reward is granted.
    ads->r_v_comingFrom = myAdsManager::kDoubleReward;
    ads->toastMessage = "No Video Available Now!";
    ads->ShowAdmobRewardedVideo();
}

void DailyBaseStartReward::videoWatched() {
    if (myAdsManager* ads = myAdsManager::instance.get()) {
        ads->toastMessage = "Double Reward Granted!";
        ads->showToast();
    }
    // After a day 3 claim of 1500 this adds another 1500. The counter and the next claim time are
    // not touched.
    Prefs::addBalance(keys::Coins, tempValue);
    if (MenuManager* menu = MenuManager::instance.get()) menu->updateCoins();
}

void DailyBaseStartReward::ActiveDayGlowImgFtn() {
    DeactiveDayGlowImgFtn();
    // The counter doubles as the index of the day to claim: at 2 the third image glows. At 7, or
    // with a shorter image list, nothing does.
    if (dailyRewardCounter >= 0 && dailyRewardCounter < kDays && dailyRewardCounter < static_cast<int>(DayGlowImg.size()))
        show(DayGlowImg[static_cast<std::size_t>(dailyRewardCounter)], true);
}

void DailyBaseStartReward::DeactiveDayGlowImgFtn() { showAll(DayGlowImg, false); }

void DailyBaseStartReward::DeactiveDayClaimedImgFtn() { showAll(DayClaimedImg, false); }

void DailyBaseStartReward::ActiveDayClaimedImgFtn() {
    // Marks the first dailyRewardCounter days: a counter of 2 marks images 0 and 1.
    for (int i = 0; i < dailyRewardCounter && i < static_cast<int>(DayClaimedImg.size()); ++i)
        show(DayClaimedImg[static_cast<std::size_t>(i)], true);
}
