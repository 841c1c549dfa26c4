/*
 * Runs the real main menu scene in a test engine and checks what the player would see and what
 * ends up in the store. Each test writes its settings to the store before loading the scene, since
 * the menu takes them over while loading, and then presses buttons or calls handlers and lets time
 * run on. Results are read from the panels, the store, the log, the ad counters and the engine.
 * The fixture supplies the store, clock and button presses, and its set-up leaves a returning
 * player that a test may change before it loads.
 */
#include <gtest/gtest.h>

#include "frontend/GhostSetting.h"

#include "audio/SoundManager.h"
#include "frontend/MenuManager.h"
#include "platform/core/Log.h"
#include "platform/device/DisplaySettings.h"
#include "platform/render/QualitySettings.h"
#include "platform/ui/FocusNavigation.h"
#include "support/FrontendFixture.h"

using fronttest::FrontendFixture;

namespace {

// Hierarchy paths given to shown(), so they have to match the object names in the scene.
constexpr const char* kMenu = "MenuCanvas/MenuPanel";
constexpr const char* kSettings = "MenuCanvas/SettingsPanel";
constexpr const char* kQuit = "MenuCanvas/QuitPanel";
constexpr const char* kLoading = "MenuCanvas/LoadingPanel";
constexpr const char* kPopUp = "MenuCanvas/RateUsPopUp";

// The main menu as a returning player meets it: consent given, today's gift already claimed (so
// the daily panel stays shut unless a test wants it).
class MainMenuTest : public FrontendFixture {
protected:
    void SetUp() override {
        FrontendFixture::SetUp();
        returning();
    }
    // With the clock at noon and the reward time at 09:00 the next day, the gift is still 21 hours
    // away.
    void returning() {
        at("2026-06-10T12:00:00");
        store().setString("isPolicyAgreed", "yes");
        store().setInt("daily_reward_counter", 2);
        store().setString("daily_reward_time", "2026-06-11T09:00:00");
    }
    // Dereferences the instance unchecked, so call it only after a scene with the menu has been
    // loaded.
    MenuManager& menu() { return *MenuManager::instance; }
    // After a button that leaves the menu: the scene opened when it is installed; otherwise the
    // menu came back from behind the loading overlay and the log says which scene failed.
    void leftOrCameBack(const std::string& scene, const eng::LogCapture& log) {
        // The outcome is chosen by whether the scene exists on disk, so the calling tests can pass
        // with or without it.
        if (std::filesystem::exists(engine->scenePath(scene))) {
            EXPECT_EQ(engine->scene().name(), scene);
            return;
        }
        EXPECT_EQ(engine->scene().name(), "MainMenu");
        EXPECT_FALSE(shown(kLoading));
        EXPECT_TRUE(shown(kMenu));
        // The name is searched for with its quotes, so a longer scene name containing it does not
        // match. The capture must be started before the button is pressed.
        EXPECT_TRUE(log.contains("\"" + scene + "\"")) << scene;
    }
    std::string coinsText() { return menu().coinsValue->text; }
};

TEST_F(MainMenuTest, FirstFrameShowsTheStoredSettingsAndRepairsAnUnknownScheme) {
    store().setInt("Coins", 1500);
    store().setInt("musicOnOff", 0);
    // A string, but not a known scheme: the menu falls back to "Buttons" and also writes that to
    // the store.
    store().setString("VehicleControl", "Hover");
    store().setInt("GfxQuality", 1);
    load("MainMenu");
    EXPECT_EQ(coinsText(), "1,500");
    EXPECT_TRUE(menu().musicOffBtn->activeSelf());
    EXPECT_FALSE(menu().musicOnBtn->activeSelf());
    // No sound setting was stored, so this checks the default, which is on. The button that is
    // visible shows the current state.
    EXPECT_TRUE(menu().sondOnBtn->activeSelf());
    EXPECT_EQ(store().getString("VehicleControl"), "Buttons");
    EXPECT_TRUE(menu().buttonSeleted->activeSelf());
    EXPECT_FALSE(menu().tiltSelected->activeSelf());
    EXPECT_EQ(menu().qualityDropDown->value(), 1);
    // The drop-down index is not the engine's level: choice 1 gives level 2 here, while choice 3
    // gives level 3 in the window settings test.
    EXPECT_EQ(eng::QualitySettings::qualityLevel(), 2);
    EXPECT_EQ(eng::QualitySettings::shadows(), eng::ShadowQuality::Disable);
    EXPECT_EQ(eventCount("menu_loaded"), 1);
    // Music is off: none starts.
    run(0.5);
    EXPECT_FALSE(audio::SoundManager::instance->IsMenuMusicPlaying());
}

TEST_F(MainMenuTest, MusicAndSoundSwitchesStopStartAndClickAsTheyShould) {
    load("MainMenu");
    run(0.5);
    auto* sm = audio::SoundManager::instance.get();
    ASSERT_TRUE(sm->IsMenuMusicPlaying());
    menu().MusicOn(); // pressed while music is on: turns it off
    EXPECT_FALSE(sm->IsMenuMusicPlaying());
    // The fallback of -1 tells a stored 0 apart from a key that was never written.
    EXPECT_EQ(store().getInt("musicOnOff", -1), 0);
    EXPECT_FALSE(clicked());
    menu().MusicOff();
    EXPECT_TRUE(sm->IsMenuMusicPlaying());
    EXPECT_TRUE(clicked());
    // Lets the click heard above die away, so the next check can only catch a new one.
    run(1.0);
    menu().SoundOn();
    EXPECT_EQ(store().getInt("soundOnOff", -1), 0);
    EXPECT_FALSE(clicked()) << "no click once sound is off";
    menu().SoundOff();
    EXPECT_TRUE(clicked());
    menu().SteeringSelection();
    EXPECT_EQ(store().getString("VehicleControl"), "SteeringWheel");
    EXPECT_TRUE(menu().steerSelected->activeSelf());
    EXPECT_FALSE(menu().buttonSeleted->activeSelf());
}

TEST_F(MainMenuTest, OnlyTheFirstPlayOfARunShowsTheStartUpInterstitial) {
    // Two passes, each a separate run of the program, show that the interstitial is allowed again
    // after a restart.
    for (int launchNo = 0; launchNo < 2; ++launchNo) {
        store().setString("fromloading", "yes"); // as the start-up scene leaves it
        load("MainMenu");
        run(3.0); // the start-up interstitial loads
        // Counted afresh in each pass, so the check does not depend on the counter starting from
        // zero.
        const int before = engine->ads().shownCount("menu");
        eng::LogCapture log;
        press("MenuManager.playBtnClick");
        EXPECT_TRUE(shown(kLoading));
        EXPECT_EQ(engine->ads().shownCount("menu"), before + 1) << "launch " << launchNo;
        // The first Play uses up the flag. Nothing sets it back to "yes" before the second load
        // below, which is why that Play shows no ad.
        EXPECT_EQ(store().getString("fromloading"), "no");
        engine->ads().closeOnScreen(false);
        run(1.2);
        leftOrCameBack(MenuManager::kPlayScene, log);
        load("MainMenu");
        press("MenuManager.playBtnClick");
        EXPECT_EQ(engine->ads().shownCount("menu"), before + 1) << "a second Play in the run shows none";
        launch("2026-06-10T12:00:00");
    }
}

TEST_F(MainMenuTest, ChallengesOpensTheChallengeWorld) {
    load("MainMenu");
    eng::LogCapture log;
    press("MenuManager.challengesBtnClick");
    run(1.2);
    leftOrCameBack(MenuManager::kChallengeScene, log);
}

TEST_F(MainMenuTest, TheRateUsPopUpComesOnlyWhenAskedForAfterAClaim) {
    struct Case {
        const char* rateOnGoogle;
        const char* canShowInapps;
        const char* showRateUs;
        bool popUp;
    };
    // The pop-up needs all three: rate_on_google empty, canShowInapps "yes" and show_rate_us
    // "yes". Every row after the first breaks exactly one of them, and the last shows that an
    // empty show_rate_us counts as not asked.
    const Case cases[] = {
        {"", "yes", "yes", true}, {"", "", "yes", false}, {"done", "yes", "yes", false},
        {"", "yes", "no", false}, {"", "yes", "", false},
    };
    for (const Case& c : cases) {
        launch("2026-06-10T12:00:00");
        store().setString("rate_on_google", c.rateOnGoogle);
        store().setString("show_rate_us", c.showRateUs);
        // Claimed already today, so the daily panel's own check does not set the flag.
        store().setString("daily_reward_time", "2026-06-11T09:00:00");
        store().setString("canShowInapps", c.canShowInapps);
        load("MainMenu");
        // Brackets the delay: still hidden 0.9 s after loading, decided by 1.2 s.
        run(0.9);
        EXPECT_FALSE(shown(kPopUp));
        run(0.3);
        EXPECT_EQ(shown(kPopUp), c.popUp) << c.rateOnGoogle << "/" << c.canShowInapps << "/" << c.showRateUs;
        if (c.popUp) {
            // Showing the pop-up clears the request, so it does not come again until something
            // asks anew.
            EXPECT_EQ(store().getString("show_rate_us"), "no");
        }
    }
}

TEST_F(MainMenuTest, OutsideLinksAndShareGoWhereTheSceneSays) {
    load("MainMenu");
    const MenuManager& m = menu();
    press("MenuManager.shareURL");
    EXPECT_EQ(eng::Application::lastSharedText(), std::string(MenuManager::kShareText) + " " + m.storeUrl);
    press("MenuManager.MoreApps");
    press("MenuManager.privacyPolicy");
    press("MenuManager.iconNativeAd");
    // The whole list is compared, in the order of the presses, so sharing must not open an address
    // of its own.
    const std::vector<std::string> expect = {m.developerUrl, m.privacyUrl, m.promoUrl};
    EXPECT_EQ(eng::Application::openedURLs(), expect);
    // rfind from position 0 can only match at the very start, which makes this a prefix test.
    for (const auto& url : expect) EXPECT_EQ(url.rfind("https://", 0), 0u) << url;
}

TEST_F(MainMenuTest, QuitAsksFirstThenEndsTheRunWithTheStoreWritten) {
    load("MainMenu");
    run(2.0); // the video interstitial loads
    press("MenuManager.OpenQuit");
    EXPECT_TRUE(shown(kQuit));
    EXPECT_FALSE(shown(kMenu));
    EXPECT_EQ(engine->ads().shownCount("video"), 1) << "the exit interstitial (its remote switch is on)";
    engine->ads().closeOnScreen(false);
    // Longer than the 2 s the first ad was given to load, so a missing second ad points to the
    // cooldown and not to an ad that was not ready.
    run(3.0);
    press("MenuManager.CloseQuit");
    press("MenuManager.OpenQuit");
    EXPECT_EQ(engine->ads().shownCount("video"), 1) << "not again within the cooldown";
    press("MenuManager.CloseQuit");
    EXPECT_TRUE(shown(kMenu));
    EXPECT_FALSE(engine->quitRequested());
    press("MenuManager.OpenQuit");
    // Leaves an unsaved change just before quitting; without it the store could be clean anyway
    // and the last check would prove nothing.
    store().setInt("Coins", 777);
    press("MenuManager.YesQuit");
    EXPECT_TRUE(engine->quitRequested());
    EXPECT_FALSE(store().dirty()) << "written before the program goes";
}

TEST_F(MainMenuTest, WindowSettingsShowWhatTheWindowHasAndAskForChanges) {
    // The values are width, height, fullscreen, vsync and volume. 1600 by 900 is entry 1 of the
    // size list, and entry 2, chosen below, is 1920 by 1080.
    eng::DisplaySettings::report({1600, 900, false, true, 0.4f});
    load("MainMenu");
    press("MenuManager.OpenSettings");
    EXPECT_EQ(menu().windowSizeDropDown->value(), 1);
    EXPECT_FALSE(menu().fullscreenToggle->isOn());
    EXPECT_TRUE(menu().vsyncToggle->isOn());
    EXPECT_FLOAT_EQ(menu().volumeSlider->value(), 0.4f);
    // Taken after the panel has opened, so that only the three changes below are counted, one
    // request each. Vsync is not touched and must keep its reported value.
    const int before = eng::DisplaySettings::requestCount();
    menu().fullscreenToggle->press();
    menu().windowSizeDropDown->setValue(2);
    menu().volumeSlider->setValue(0.8f);
    EXPECT_EQ(eng::DisplaySettings::requestCount(), before + 3);
    const eng::DisplaySettings::Values want{1920, 1080, true, true, 0.8f};
    EXPECT_EQ(eng::DisplaySettings::current(), want);
    // Quality goes another way than the window values: it is stored under its own key and applied
    // at once.
    menu().qualityDropDown->setValue(3);
    EXPECT_EQ(store().getInt("GfxQuality", -1), 3);
    EXPECT_EQ(eng::QualitySettings::qualityLevel(), 3);
}

// The ghost box shows the stored switch and stores each change with the other game settings.
TEST_F(MainMenuTest, TheGhostCarBoxShowsAndStoresTheGhostSetting) {
    store().setInt("ghostsOnOff", 0);
    load("MainMenu");
    press("MenuManager.OpenSettings");
    const auto* setting = engine->scene().findObjectOfType<GhostSetting>();
    // A fatal check, because the lines below dereference both pointers.
    ASSERT_TRUE(setting && setting->toggle);
    EXPECT_FALSE(setting->toggle->isOn());
    setting->toggle->press();
    EXPECT_EQ(store().getInt("ghostsOnOff", -1), 1);
    setting->toggle->press();
    EXPECT_EQ(store().getInt("ghostsOnOff", -1), 0);
}

// The whole menu works from the keyboard: focus, open settings, close them, the quit question.
TEST_F(MainMenuTest, KeyboardOpensAndClosesPanelsWithTheFocusWhereItBelongs) {
    load("MainMenu");
    run(0.2);
    // Gives "(none)" when nothing has the focus, so a failed comparison prints a readable path
    // instead of dereferencing null.
    auto focused = [] {
        const eng::Selectable* s = eng::FocusNavigation::focused();
        return s ? s->gameObject().path() : std::string("(none)");
    };
    tap("Tab");
    EXPECT_EQ(focused(), "MenuCanvas/MenuPanel/Play");
    EXPECT_TRUE(eng::FocusNavigation::ringVisible());
    for (const char* key : {"DownArrow", "DownArrow", "DownArrow", "LeftArrow"}) tap(key);
    EXPECT_EQ(focused(), "MenuCanvas/MenuPanel/Settings");
    tap("Return");
    EXPECT_TRUE(shown(kSettings));
    // Opening a panel moves the focus into it, so the next key acts there and not on the menu
    // behind.
    EXPECT_EQ(focused(), "MenuCanvas/SettingsPanel/Card/Close");
    tap("Escape");
    EXPECT_FALSE(shown(kSettings));
    EXPECT_TRUE(shown(kMenu));
    EXPECT_EQ(focused(), "MenuCanvas/MenuPanel/Settings") << "back where it was";
    tap("Escape"); // Back on the menu itself asks to quit
    EXPECT_TRUE(shown(kQuit));
    // The question opens with the focus on No, so a second hasty key press cancels instead of
    // ending the program.
    EXPECT_EQ(focused(), "MenuCanvas/QuitPanel/Card/No");
    tap("Return");
    EXPECT_FALSE(shown(kQuit));
    EXPECT_FALSE(engine->quitRequested());
}

TEST_F(MainMenuTest, WrongTypedSettingsReadAsDefaultsWithAWarning) {
    // Each of these values has a type other than the one the menu reads, unlike "Hover" in the
    // first test, which is a string with an unknown content.
    store().setString("musicOnOff", "on");
    store().setString("GfxQuality", "high");
    store().setInt("VehicleControl", 3);
    store().setFloat("Coins", 12.5f);
    store().setString("Car2", "unlocked");
    // Started before the load, because the warnings are written while the menu reads its settings.
    eng::LogCapture log;
    load("MainMenu");
    // Car2 is left out of the warnings looked for; only its survival is checked, at the end.
    for (const char* key : {"musicOnOff", "GfxQuality", "VehicleControl", "Coins"})
        EXPECT_TRUE(log.contains(std::string("\"") + key + "\"")) << key;
    EXPECT_TRUE(menu().musicOnBtn->activeSelf());
    EXPECT_EQ(menu().qualityDropDown->value(), 0);
    EXPECT_EQ(coinsText(), "0");
    // The default scheme is used but not written back: the stored 3 stays, whereas the unknown
    // string "Hover" was replaced in the store.
    EXPECT_TRUE(menu().buttonSeleted->activeSelf());
    // The damaged values stay for the player to see until the game writes those keys; the rest too.
    EXPECT_EQ(store().getInt("VehicleControl"), 3);
    EXPECT_EQ(store().getString("GfxQuality"), "high");
    EXPECT_FLOAT_EQ(store().getFloat("Coins"), 12.5f);
    EXPECT_EQ(store().getString("Car2"), "unlocked");
}

} // namespace
