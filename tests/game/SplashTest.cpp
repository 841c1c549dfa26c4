/*
 * Takes the splash scene from a start of the game to the main menu: the consent panel, the stored
 * settings, the first graphics preset and the wait for the start-up ad. The fixture tests load the
 * scene, press buttons by handler and method name, then read the store, the scene name or the time
 * taken. What is stored outlives launch(), so a test can come back as a returning player, and one
 * that repeats a first start has to clear the store between launch() and load(). The preset table
 * calls a static function and runs without the fixture.
 */
#include <gtest/gtest.h>

#include "frontend/justLoading.h"
#include "frontend/splash_handler.h"
#include "platform/device/Device.h"
#include "platform/render/QualitySettings.h"
#include "platform/services/AdNetwork.h"
#include "support/FrontendFixture.h"

using fronttest::FrontendFixture;

namespace {

constexpr const char* kPolicy = "SplashCanvas/PolicyPanel";
constexpr const char* kLoading = "SplashCanvas/LoadingScreen";

class SplashTest : public FrontendFixture {};

TEST_F(SplashTest, FirstStartAsksForConsentAndLoadsNothingUntilTheAgreeButton) {
    load("Splash");
    EXPECT_EQ(store().getString("VehicleControl"), "Buttons");
    EXPECT_EQ(store().getString("fromloading"), "yes");
    // Twelve seconds is longer than the ten allowed further down for reaching the menu, so a load
    // that did not wait for consent would have changed the scene by now.
    run(12.0);
    EXPECT_EQ(engine->scene().name(), "Splash");
    EXPECT_TRUE(shown(kPolicy));
    EXPECT_FALSE(shown(kLoading));
    EXPECT_EQ(eventCount("privacy_Accepted"), 0);

    press("splash_handler.gotoPrivacy");
    EXPECT_EQ(eng::Application::lastOpenedURL().rfind("https://", 0), 0u);
    press("splash_handler.iAgreeBtn");
    EXPECT_FALSE(shown(kPolicy));
    EXPECT_TRUE(shown(kLoading));
    EXPECT_EQ(store().getString("isPolicyAgreed"), "yes");
    EXPECT_GT(runUntilScene("MainMenu", 10.0), 0.0);
    EXPECT_EQ(eventCount("privacy_Accepted"), 1);

    // A second start: straight to the loading screen; the stored control scheme stays.
    store().setString("VehicleControl", "Tilt");
    // Changed by hand so that the "yes" below can only have been written by this second load.
    store().setString("fromloading", "no");
    launch();
    load("Splash");
    EXPECT_FALSE(shown(kPolicy));
    EXPECT_TRUE(shown(kLoading));
    EXPECT_EQ(store().getString("VehicleControl"), "Tilt");
    EXPECT_EQ(store().getString("fromloading"), "yes");
    EXPECT_GT(runUntilScene("MainMenu", 10.0), 0.0);
    // The count of 1 from the first start is gone after launch(), so 0 means a returning player
    // reports no new acceptance.
    EXPECT_EQ(eventCount("privacy_Accepted"), 0);
}

TEST(SplashPresets, FirstRunPresetFollowsMemoryModelAndRenderer) {
    struct Case {
        int memoryMB;
        const char* model;
        int stored;
        int expect;
    };
    // Up to 2048 MB the preset is 0 whatever is stored, from 2049 to 3071 MB the stored value
    // stays, and from 3072 MB it is 2. The phone model and the two software renderers get 0
    // despite ample memory.
    const Case cases[] = {
        {2048, "Desktop", 3, 0},          {2049, "Desktop", 1, 1},
        {3071, "Desktop", 3, 3},          {3072, "Desktop", 0, 2},
        {2560, "Desktop", 0, 0},          {4096, "SM-J610F", 3, 0},
        {16384, "llvmpipe (LLVM 15.0.6, 256 bits)", 3, 0},
        {16384, "softpipe", 2, 0},        {16384, "AMD Radeon RX 6600 (radeonsi)", 0, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(splash_handler::firstRunPreset(c.memoryMB, c.model, c.stored), c.expect)
            << c.memoryMB << " MB, " << c.model << ", stored " << c.stored;
}

TEST_F(SplashTest, AgreeingStoresAndAppliesTheFirstRunPreset) {
    struct Case {
        int memoryMB;
        int level;
        eng::ShadowQuality shadows;
    };
    // The stored preset and the engine's quality level are separate scales: 1024 MB stores preset
    // 0 but runs at level 1 without shadows.
    for (const Case& c : {Case{4096, 2, eng::ShadowQuality::HardOnly}, Case{1024, 1, eng::ShadowQuality::Disable}}) {
        launch();
        // Removes the agreement stored by the previous round, which would hide the panel with the
        // agree button.
        store().deleteAll();
        eng::Device::setSystemMemoryMB(c.memoryMB);
        eng::Device::setDeviceModel("Desktop");
        load("Splash");
        press("splash_handler.iAgreeBtn");
        // The default of -1 makes a preset that was never stored fail instead of passing as 0.
        EXPECT_EQ(store().getInt("GfxQuality", -1), c.memoryMB > 3000 ? 2 : 0) << c.memoryMB;
        EXPECT_EQ(eng::QualitySettings::qualityLevel(), c.level) << c.memoryMB;
        EXPECT_EQ(eng::QualitySettings::shadows(), c.shadows) << c.memoryMB;
    }
}

TEST_F(SplashTest, TheMenuWaitsForTheStartUpAdOnlySoLong) {
    // Real seconds from the routine's start (the agree press) to the menu.
    struct Case {
        const char* what;
        eng::AdBehaviour ad;
        bool network;
        int loadingwait;
        double loadDelay;
        double expect;
    };
    // Each expected time is a whole number of one-second polls plus 1.1 s: an ad that takes 2.5 s
    // is found at the third poll, giving 4.1, and one that never loads uses up all five, giving
    // 6.1.
    const Case cases[] = {
        {"ad ready at the first poll", eng::AdBehaviour::Loads, true, 5, 0.5, 2.1},
        {"ad ready by the third poll", eng::AdBehaviour::Loads, true, 5, 2.5, 4.1},
        {"ad never loads", eng::AdBehaviour::Never, true, 5, 0.5, 6.1},
        {"ad never loads, wait of 1", eng::AdBehaviour::Never, true, 1, 0.5, 2.1},
        {"no network", eng::AdBehaviour::Never, false, 5, 0.5, 2.1},
    };
    for (const Case& c : cases) {
        launch();
        store().deleteAll();
        engine->ads().setBehaviour(eng::AdKind::Interstitial, c.ad);
        engine->ads().setLoadDelay(eng::AdKind::Interstitial, c.loadDelay);
        if (!c.network) eng::Device::setNetworkReachability(eng::NetworkReachability::NotReachable);
        load("Splash");
        auto* splash = engine->scene().findObjectOfType<splash_handler>();
        ASSERT_NE(splash, nullptr);
        // Set after the load, which creates the handler, and before the press, which starts the
        // routine that reads it.
        splash->loadingwait = c.loadingwait;
        press("splash_handler.iAgreeBtn");
        // Each one-second wait resumes on the first frame past its end: a frame late at most.
        const double took = runUntilScene("MainMenu", 20.0);
        EXPECT_GE(took, c.expect - 0.02) << c.what;
        EXPECT_LE(took, c.expect + 0.15) << c.what;
    }
}

} // namespace

namespace {

TEST_F(SplashTest, TheHandOverSceneLoadsTheRaceWhateverTheMode) {
    store().setInt("ModeIs", 5); // the highway runs in the same race scene
    load("Splash");
    engine->scene().createObject("Loader").addComponent<justLoading>();
    engine->frame(kFrame); // its first frame asks for the race
    engine->frame(kFrame);
    EXPECT_EQ(engine->scene().name(), "Levels");
}

} // namespace
