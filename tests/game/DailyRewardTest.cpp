/*
 * Plays the main menu's daily gift through whole launches: a test sets stored values and the wall
 * clock, loads the menu, presses buttons by name and reads back the panel, the coins and the
 * store. Two stored keys carry the state between launches, the number of days claimed in the
 * seven-day cycle and the time of the next claim. A claim pays the glowing day, raises the counter
 * and moves the time on by one day, of which only the date decides when the next claim is due. The
 * values a launch should find must be stored before the menu loads.
 */
#include <gtest/gtest.h>

#include <functional>

#include "frontend/DailyBaseStartReward.h"
#include "frontend/MenuManager.h"
#include "platform/core/Log.h"
#include "platform/services/AdNetwork.h"
#include "platform/ui/Text.h"
#include "support/FrontendFixture.h"

using fronttest::FrontendFixture;

namespace {

constexpr const char* kPanel = "MenuCanvas/DailyGiftPanel";

// The main menu's daily gift across launches on one data directory, with the wall clock set.
class DailyRewardTest : public FrontendFixture {
protected:
    void SetUp() override {
        FrontendFixture::SetUp();
        // Stored ahead of any launch, so that the tests can go straight to the menu.
        store().setString("isPolicyAgreed", "yes");
    }
    // A launch at `now` that goes straight to the menu, and the first second there.
    void openMenu(const char* now) {
        launch(now);
        load("MainMenu");
        // The panel opens by itself half a second after the menu, so after one second it is either
        // open or will stay closed.
        run(1.0);
    }
    // Looked up on every call instead of being kept, since the tests load the menu again and start
    // new launches.
    DailyBaseStartReward& daily() { return *DailyBaseStartReward::_instance; }
    // Returns the index of the one glowing day, 0 to 6, -1 for none and -2 for several. A
    // comparison with a day therefore also fails when a second day glows.
    int glowing() {
        int at = -1, n = 0;
        for (int i = 0; i < 7; ++i)
            if (daily().DayGlowImg[static_cast<std::size_t>(i)]->activeSelf()) at = i, ++n;
        return n == 1 ? at : (n == 0 ? -1 : -2);
    }
    int claimedMarks() {
        int n = 0;
        for (const auto& g : daily().DayClaimedImg) n += g->activeSelf();
        return n;
    }
    bool claimable() { return daily().ClaimBtnObj->isUsable(); }
    int coins() { return store().getInt("Coins"); }
    // The whole text has to match, and any text object found in the scene can be the toast.
    bool toastSays(const std::string& text) {
        for (eng::Text* t : engine->scene().findObjectsOfType<eng::Text>())
            if (t->text == text) return true;
        return false;
    }
};

TEST_F(DailyRewardTest, AFreshInstallOpensThePanelAndPaysDayOne) {
    launch("2026-03-01T10:00:00");
    load("MainMenu");
    run(0.4);
    EXPECT_FALSE(shown(kPanel));
    // 0.4 s and 0.2 s make 0.6 s, so the two checks stand on either side of the half-second delay.
    run(0.2);
    EXPECT_TRUE(shown(kPanel)) << "half a second after the menu";
    EXPECT_EQ(glowing(), 0);
    EXPECT_EQ(claimedMarks(), 0);
    // The default of -1 tells a missing key from a stored 0: opening the menu already writes the
    // counter.
    EXPECT_EQ(store().getInt("daily_reward_counter", -1), 0);
    press("DailyBaseStartReward.ClaimDailyRewardBtn");
    EXPECT_EQ(coins(), 500);
    EXPECT_EQ(MenuManager::instance->coinsValue->text, "500");
    EXPECT_EQ(store().getInt("daily_reward_counter", -1), 1);
    EXPECT_EQ(claimedMarks(), 1);
    EXPECT_EQ(glowing(), -1);
    EXPECT_FALSE(claimable());
    // The next claim is stored at the same time of day, one day on. Only 0.6 s have passed since
    // the launch, so the seconds still read 00.
    EXPECT_EQ(store().getString("daily_reward_time"), "2026-03-02T10:00:00");
    EXPECT_EQ(store().getString("canShowInapps"), "yes");
}

TEST_F(DailyRewardTest, TheNextClaimIsDueAtLocalMidnight) {
    openMenu("2026-12-31T23:50:00");
    press("DailyBaseStartReward.ClaimDailyRewardBtn");
    // Cut to the minute, because the full second run in openMenu() may have moved the seconds on.
    EXPECT_EQ(store().getString("daily_reward_time").substr(0, 16), "2027-01-01T23:50");

    openMenu("2026-12-31T23:59:00");
    EXPECT_FALSE(shown(kPanel)) << "not due before midnight";
    press("DailyBaseStartReward.ShowDailyRewardFromMainMenu"); // the menu's daily gift button
    run(0.6);
    EXPECT_TRUE(shown(kPanel)) << "the menu button opens it anyway";
    EXPECT_FALSE(claimable());
    EXPECT_EQ(claimedMarks(), 1);

    // The stored time is 23:50 on this day, almost 24 hours ahead, yet the claim is open at 00:01
    // since the date has been reached.
    openMenu("2027-01-01T00:01:00");
    EXPECT_TRUE(shown(kPanel));
    EXPECT_EQ(glowing(), 1);
    EXPECT_TRUE(claimable());
    press("DailyBaseStartReward.ClaimDailyRewardBtn");
    // Day two pays 1000 on top of the 500 of day one.
    EXPECT_EQ(coins(), 500 + 1000);
}

TEST_F(DailyRewardTest, TheCycleRunsOnOverSkippedDaysAndStartsAgainAfterDaySeven) {
    struct Case {
        // Days already claimed in the cycle, which is also the index of the next day to claim,
        // except that 7 wraps to 0.
        int counter;
        const char* lastDue;
        const char* now;
        int glow;
        int pays;
    };
    // With counter 3 the glow is on index 3, the fourth day, worth 2000, even though two days were
    // missed. The second row is due at exactly the current time, which counts as due.
    const Case cases[] = {
        {3, "2026-05-02T08:00:00", "2026-05-04T20:00:00", 3, 2000}, // two days skipped after day 3
        {6, "2026-05-02T08:00:00", "2026-05-02T08:00:00", 6, 5000},
        {7, "2026-05-02T08:00:00", "2026-05-09T08:00:00", 0, 500},  // a new cycle
    };
    for (const Case& c : cases) {
        store().setInt("daily_reward_counter", c.counter);
        store().setString("daily_reward_time", c.lastDue);
        store().setInt("Coins", 0);
        openMenu(c.now);
        EXPECT_TRUE(shown(kPanel)) << c.counter;
        EXPECT_EQ(glowing(), c.glow) << c.counter;
        // At 7 the claimed marks are wiped together with the wrap, so the new cycle starts with
        // none.
        EXPECT_EQ(claimedMarks(), c.counter == 7 ? 0 : c.counter) << c.counter;
        press("DailyBaseStartReward.ClaimDailyRewardBtn");
        EXPECT_EQ(coins(), c.pays) << c.counter;
    }
}

TEST_F(DailyRewardTest, ClosedOnceTheCycleWaitsForTheButtonUntilTheNextLaunch) {
    openMenu("2026-04-01T09:00:00");
    ASSERT_TRUE(shown(kPanel));
    press("DailyBaseStartReward.HideDailyRewardPanelsBtnFtn");
    EXPECT_FALSE(shown(kPanel));
    // No new launch here: the panel offers itself once per launch, and loading the menu again must
    // not bring it back.
    load("MainMenu"); // back to the menu in the same run
    run(1.0);
    EXPECT_FALSE(shown(kPanel));
    press("DailyBaseStartReward.ShowDailyRewardFromMainMenu"); // the menu's daily gift button
    run(0.6);
    EXPECT_TRUE(shown(kPanel));
    EXPECT_EQ(glowing(), 0);
    press("DailyBaseStartReward.ClaimDailyRewardBtn");
    EXPECT_EQ(coins(), 500);
    press("DailyBaseStartReward.HideDailyRewardPanelsBtnFtn");
    EXPECT_TRUE(shown("MenuCanvas/MenuPanel"));
}

TEST_F(DailyRewardTest, TheVideoPaysTheLastClaimAgainOrSaysThereIsNone) {
    // Four days claimed and a due time twelve hours past, so day five, worth 3000, is open but not
    // yet claimed.
    store().setInt("daily_reward_counter", 4);
    store().setString("daily_reward_time", "2026-02-01T00:00:00");
    openMenu("2026-02-01T12:00:00");
    run(3.0); // the rewarded video loads
    press("DailyBaseStartReward.watchVideo");
    EXPECT_EQ(engine->ads().onScreen().value_or(""), "rewarded") << "no claim yet";
    engine->ads().closeOnScreen(true);
    run(0.2);
    EXPECT_EQ(coins(), 0) << "before a claim in this visit the double pays nothing";
    EXPECT_TRUE(toastSays("Double Reward Granted!"));

    press("DailyBaseStartReward.ClaimDailyRewardBtn");
    EXPECT_EQ(coins(), 3000);
    // The first video has been used up, so the next one needs time to load again.
    run(3.0);
    press("DailyBaseStartReward.watchVideo");
    engine->ads().closeOnScreen(true);
    run(0.2);
    // The video pays the claim of 3000 a second time, which makes 6000.
    EXPECT_EQ(coins(), 6000);
    EXPECT_EQ(MenuManager::instance->coinsValue->text, "6,000");

    // No video to be had: the toast says so and nothing is paid.
    launch("2026-02-02T12:00:00");
    // Set after launch(), on the engine that this launch runs on, and before the menu loads.
    engine->ads().setBehaviour(eng::AdKind::Rewarded, eng::AdBehaviour::Never);
    load("MainMenu");
    run(1.0);
    press("DailyBaseStartReward.ClaimDailyRewardBtn");
    // The total already holds the earlier coins and this day's claim, so the failed video is
    // measured against it.
    const int paid = coins();
    run(3.0);
    press("DailyBaseStartReward.watchVideo");
    run(0.2);
    EXPECT_FALSE(engine->ads().onScreen());
    EXPECT_TRUE(toastSays("No Video Available Now!"));
    EXPECT_EQ(coins(), paid);
}

TEST_F(DailyRewardTest, DamagedStoredValuesGiveADueClaimWithAWarningAndTouchNothingElse) {
    struct Case {
        const char* what;
        std::function<void(eng::KeyValueStore&)> damage;
        int glow;   // the day that can be claimed
        bool counterRewritten;
    };
    // A bad time keeps the good counter of 2, so index 2 stays claimable; a bad counter goes back
    // to 0 and the cycle starts again. The largest int is among the cases because adding one to it
    // would overflow.
    const Case cases[] = {
        {"a time in another form", [](eng::KeyValueStore& s) {
             s.setInt("daily_reward_counter", 2);
             s.setString("daily_reward_time", "12/31/2026 11:50:00 PM");
         }, 2, false},
        {"a time that is a number", [](eng::KeyValueStore& s) {
             s.setInt("daily_reward_counter", 2);
             s.setInt("daily_reward_time", 1767225000);
         }, 2, false},
        {"a negative counter", [](eng::KeyValueStore& s) { s.setInt("daily_reward_counter", -4); }, 0, true},
        {"a huge counter", [](eng::KeyValueStore& s) { s.setInt("daily_reward_counter", 2147483647); }, 0, true},
        {"a counter as text", [](eng::KeyValueStore& s) { s.setString("daily_reward_counter", "3"); }, 0, true},
    };
    for (const Case& c : cases) {
        launch();
        // Each case starts from an empty store with sound values, one part of which is then
        // damaged, so a failure points to that part alone.
        store().deleteAll();
        store().setString("isPolicyAgreed", "yes");
        store().setInt("Coins", 1234);
        store().setString("Car5", "unlocked");
        // A valid time long past, so in the counter cases the claim is due whatever happens to the
        // counter.
        store().setString("daily_reward_time", "2026-01-01T00:00:00");
        c.damage(store());
        // Capture begins before the menu loads, as the stored values are read and the warning is
        // written during that load.
        eng::LogCapture log;
        at("2026-09-09T09:00:00");
        load("MainMenu");
        run(1.0);
        EXPECT_TRUE(log.contains("daily_reward_")) << c.what;
        EXPECT_TRUE(shown(kPanel)) << c.what << ": the claim is due";
        EXPECT_EQ(glowing(), c.glow) << c.what;
        // The unreadable time must have been replaced by one that parses, even before a claim is
        // made.
        EXPECT_TRUE(eng::LocalDateTime::parseIso(store().getString("daily_reward_time"))) << c.what;
        if (c.counterRewritten) {
            EXPECT_EQ(store().getInt("daily_reward_counter", -1), 0) << c.what;
        }
        EXPECT_EQ(store().getInt("Coins"), 1234) << c.what;
        EXPECT_EQ(store().getString("Car5"), "unlocked") << c.what;
        press("DailyBaseStartReward.ClaimDailyRewardBtn");
        // A claim goes on from the day that glowed: 2 becomes 3 where the counter was kept, and 0
        // becomes 1 where it was reset.
        EXPECT_EQ(store().getInt("daily_reward_counter", -1), c.glow + 1) << c.what << ": the counter is not lost";
    }
}

} // namespace
