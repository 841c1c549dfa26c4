/*
 * Runs the main menu scene. start() brings the labels, switch buttons and control scheme marks in
 * line with the stored preferences, then asks for the banner and loads an interstitial. After that
 * the button handlers write a preference and flip the matching objects in the same call, so store
 * and screen stay in step. Window values go through eng::DisplaySettings rather than Prefs. Play
 * and Challenges both leave through leaveFor(), which runs as a routine behind the loading
 * overlay. Widgets, the sound service and the ad services are checked for null before use, so a
 * scene may lack some of them.
 */
#include "frontend/MenuManager.h"

#include "ads/AdsManagerRefined.h"
#include "ads/RemoteKeys.h"
#include "ads/myAdsManager.h"
#include "audio/SoundManager.h"
#include "frontend/CheckedPrefs.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/services/AnalyticsLogger.h"
#include "platform/device/Application.h"
#include "platform/device/DisplaySettings.h"
#include "platform/store/KeyValueStore.h"
#include "platform/util/Format.h"
#include "race/GameManager.h"
#include "state/Prefs.h"

using state::Prefs;
namespace keys = state::keys;
namespace words = state::words;

eng::Ref<MenuManager> MenuManager::instance;

// The text names are independent of the C++ identifiers: renaming a member leaves its registered
// name alone, and changing a string breaks whatever looks the member up by that text.
void MenuManager::reflect(eng::Fields<MenuManager>& f) {
    f.instance(&MenuManager::instance)
        .field("menuPanel", &MenuManager::menuPanel)
        .field("quitPanel", &MenuManager::quitPanel)
        .field("settingPanel", &MenuManager::settingPanel)
        .field("sondOnBtn", &MenuManager::sondOnBtn)
        .field("SoundOffBtn", &MenuManager::SoundOffBtn)
        .field("musicOnBtn", &MenuManager::musicOnBtn)
        .field("musicOffBtn", &MenuManager::musicOffBtn)
        .field("buttonSeleted", &MenuManager::buttonSeleted)
        .field("steerSelected", &MenuManager::steerSelected)
        .field("tiltSelected", &MenuManager::tiltSelected)
        .field("dailyGift", &MenuManager::dailyGift)
        .field("rateUsPanel", &MenuManager::rateUsPanel)
        .field("rateUsPopUp", &MenuManager::rateUsPopUp)
        .field("loadingPanel", &MenuManager::loadingPanel)
        .field("coinsValue", &MenuManager::coinsValue)
        .field("qualityDropDown", &MenuManager::qualityDropDown)
        .field("windowSizeDropDown", &MenuManager::windowSizeDropDown)
        .field("fullscreenToggle", &MenuManager::fullscreenToggle)
        .field("vsyncToggle", &MenuManager::vsyncToggle)
        .field("volumeSlider", &MenuManager::volumeSlider)
        .field("storeUrl", &MenuManager::storeUrl)
        .field("developerUrl", &MenuManager::developerUrl)
        .field("privacyUrl", &MenuManager::privacyUrl)
        .field("promoUrl", &MenuManager::promoUrl)
        .op("startFtnCall", &MenuManager::startFtnCall)
        .op("updateCoins", &MenuManager::updateCoins)
        .op("playBtnClick", &MenuManager::playBtnClick)
        .op("challengesBtnClick", &MenuManager::challengesBtnClick)
        .op("showAdOnPlay", &MenuManager::showAdOnPlay)
        .op("OpenSettings", &MenuManager::OpenSettings)
        .op("CloseSettings", &MenuManager::CloseSettings)
        .op("openDailyGift", &MenuManager::openDailyGift)
        .op("closeDailyGift", &MenuManager::closeDailyGift)
        .op("openRateUs", &MenuManager::openRateUs)
        .op("closeRateUs", &MenuManager::closeRateUs)
        .op("OpenQuit", &MenuManager::OpenQuit)
        .op("CloseQuit", &MenuManager::CloseQuit)
        .op("YesQuit", &MenuManager::YesQuit)
        .op("tiltSelection", &MenuManager::tiltSelection)
        .op("ButtonsSelection", &MenuManager::ButtonsSelection)
        .op("SteeringSelection", &MenuManager::SteeringSelection)
        .op("SoundOn", &MenuManager::SoundOn)
        .op("SoundOff", &MenuManager::SoundOff)
        .op("MusicOn", &MenuManager::MusicOn)
        .op("MusicOff", &MenuManager::MusicOff)
        .op("GfxQualityChanged", &MenuManager::GfxQualityChanged)
        .op("checkQuality", &MenuManager::checkQuality)
        .op("shareURL", &MenuManager::shareURL)
        .op("MoreApps", &MenuManager::MoreApps)
        .op("privacyPolicy", &MenuManager::privacyPolicy)
        .op("iconNativeAd", &MenuManager::iconNativeAd)
        .op("RateUs", &MenuManager::RateUs)
        .op("WindowSizeChanged", &MenuManager::WindowSizeChanged)
        .op("FullscreenChanged", &MenuManager::FullscreenChanged)
        .op("VsyncChanged", &MenuManager::VsyncChanged)
        .op("VolumeChanged", &MenuManager::VolumeChanged);
}
ENG_REGISTER_COMPONENT(MenuManager)

namespace {

// Passed to each CheckedPrefs read here as the name of the reader.
constexpr const char* kWho = "main menu";

// A reference that is not set is skipped, so callers need no check of their own.
void show(const eng::Ref<eng::GameObject>& g, bool on) {
    if (g) g->setActive(on);
}

audio::SoundManager* sound() { return audio::SoundManager::instance.get(); }

// Swaps a side panel with the menu: after a call exactly one of the two is switched on, provided
// both are set.
void toPanel(const eng::Ref<eng::GameObject>& panel, const eng::Ref<eng::GameObject>& menu, bool open) {
    show(panel, open);
    show(menu, !open);
}

} // namespace

void MenuManager::awake() {
    // The first menu keeps the role. A later one destroys itself and returns before it can
    // overwrite `instance`.
    if (instance && instance.get() != this) {
        eng::scene().destroy(*this);
        return;
    }
    instance = this;
}

void MenuManager::start() {
    startFtnCall();
    // The pop-up needs all three: no rating submitted yet, canShowInapps at yes and show_rate_us
    // at yes. callRateUsPopUp() sets the last one to no, so the next visit stays quiet until
    // something stores yes again.
    if (CheckedPrefs::get(keys::rate_on_google, kWho) != words::done &&
        CheckedPrefs::get(keys::canShowInapps, kWho) == words::yes &&
        CheckedPrefs::get(keys::show_rate_us, kWho) == words::yes)
        startRoutine(callRateUsPopUp(1.0));
    if (qualityDropDown) {
        // The range test keeps a stored value such as 7 from reaching the drop-down, where it
        // would have no entry.
        const int preset = CheckedPrefs::get(keys::GfxQuality, 0, kWho);
        if (preset >= 0 && preset <= 3) qualityDropDown->setValue(preset); // applies it when it differs
        else eng::Log::warning("main menu: the stored graphics preset " + std::to_string(preset) +
                               " is not one of 0 to 3; the quality is left as it is");
    }
    showWindowSettings();
    if (auto* ads = myAdsManager::instance.get()) {
        ads->ShowBanner();
        ads->RequestAdmobInterstitialVideo();
    }
}

eng::Routine MenuManager::startMenuMusic() {
    // The sound service is looked up after the wait, not before it, so the pointer cannot go stale
    // while the routine is suspended.
    co_await eng::seconds(0.2);
    if (auto* sm = sound()) sm->menuMusic(true);
}

// Also registered as an operation, so it can run again after start(); the IsMenuMusicPlaying()
// test keeps a repeat from restarting music that is already playing.
void MenuManager::startFtnCall() {
    if (auto* sm = sound(); sm && !sm->IsMenuMusicPlaying()) startRoutine(startMenuMusic());
    // With nothing stored the read gives 1, and case 1 writes that 1 back, so the key exists from
    // the first visit on. A value other than 0 or 1 leaves both buttons as they are.
    switch (CheckedPrefs::get(keys::musicOnOff, 1, kWho)) {
    case 1:
        show(musicOnBtn, true);
        show(musicOffBtn, false);
        Prefs::set(keys::musicOnOff, 1);
        break;
    case 0:
        show(musicOffBtn, true);
        show(musicOnBtn, false);
        break;
    default: break;
    }
    // Same pattern as the music switch: 1 is the default and is written back, 0 shows the off
    // button.
    switch (CheckedPrefs::get(keys::soundOnOff, 1, kWho)) {
    case 1:
        show(sondOnBtn, true);
        show(SoundOffBtn, false);
        Prefs::set(keys::soundOnOff, 1);
        break;
    case 0:
        show(SoundOffBtn, true);
        show(sondOnBtn, false);
        break;
    default: break;
    }
    // Text other than the three known names, including none at all, becomes "Buttons" both on
    // screen and in the store, so later readers find a valid scheme.
    const std::string scheme = CheckedPrefs::get(keys::VehicleControl, kWho);
    if (scheme == "Tilt" || scheme == "Buttons" || scheme == "SteeringWheel") {
        schemeMarks(scheme);
    } else {
        schemeMarks("Buttons");
        Prefs::set(keys::VehicleControl, "Buttons");
    }
    updateCoins();
    // The event takes one of two routes, never both, so a visit is not counted twice.
    if (auto* ads = myAdsManager::instance.get()) ads->myLogEvent("menu_loaded");
    else eng::Engine::current().analytics().logEvent("menu_loaded");
}

// The comparison is exact and case-sensitive, so at most one mark is lit; an unknown name would
// switch all three off. Callers pass one of the three names.
void MenuManager::schemeMarks(const std::string& scheme) {
    show(tiltSelected, scheme == "Tilt");
    show(buttonSeleted, scheme == "Buttons");
    show(steerSelected, scheme == "SteeringWheel");
}

void MenuManager::updateCoins() {
    // Reads the balance afresh at each call; the label does not follow the store by itself, so
    // updateCoins() has to run after the coins change.
    if (coinsValue) coinsValue->setText(eng::Format::formatN0(CheckedPrefs::get(keys::Coins, kWho)));
}

void MenuManager::click() {
    if (auto* sm = sound()) sm->buttonClick();
}

// ---- Leaving the menu --------------------------------------------------------------------------

void MenuManager::playBtnClick() {
    // The overlay goes up first, so it already covers the menu while the ad call runs and during
    // the one-second wait in leaveFor().
    show(loadingPanel, true);
    showAdOnPlay();
    startRoutine(leaveFor(kPlayScene));
    click();
}

void MenuManager::challengesBtnClick() {
    show(loadingPanel, true);
    startRoutine(leaveFor(kChallengeScene));
    click();
}

// `scene` is taken by value because the routine outlives the call: a reference to the temporary
// string built from kPlayScene would dangle after the first co_await.
eng::Routine MenuManager::leaveFor(std::string scene) {
    // Real time, so the wait also ends when game time is slowed or stopped.
    co_await eng::realSeconds(1.0);
    eng::Engine& engine = eng::Engine::current();
    engine.loadScene(scene);
    // A load that works replaces this scene and ends the routine with it; still running two
    // frames on means the scene could not be read, and the menu must not stay behind the overlay.
    co_await eng::nextFrame();
    // Reached only while this scene is still alive; everything below is the failure path.
    co_await eng::nextFrame();
    eng::Log::error("main menu: \"" + scene + "\" did not open (" + engine.lastLoadError() + "); back to the menu");
    show(loadingPanel, false);
    show(menuPanel, true);
}

void MenuManager::showAdOnPlay() {
    // One ad per "yes": the flag is cleared below even when the ad service is absent, so later
    // Play presses skip the ad until the flag is set again.
    if (CheckedPrefs::get(keys::fromloading, kWho) != words::yes) return;
    if (auto* ads = myAdsManager::instance.get()) ads->ShowInterstitialWithoutVideo();
    Prefs::set(keys::fromloading, words::no);
}

void MenuManager::YesQuit() {
    // Everything is written before the program goes.
    eng::Engine::current().store().flush();
    eng::Application::quit();
}

// ---- Panels --------------------------------------------------------------------------------------

void MenuManager::OpenSettings() {
    toPanel(settingPanel, menuPanel, true);
    // Read again on each opening, because the window may have changed since start() filled these
    // widgets.
    showWindowSettings();
    click();
}

void MenuManager::CloseSettings() {
    toPanel(settingPanel, menuPanel, false);
    click();
}

void MenuManager::openDailyGift() {
    toPanel(dailyGift, menuPanel, true);
    click();
}

void MenuManager::closeDailyGift() {
    toPanel(dailyGift, menuPanel, false);
    click();
}

void MenuManager::openRateUs() {
    toPanel(rateUsPanel, menuPanel, true);
    click();
}

void MenuManager::closeRateUs() {
    toPanel(rateUsPanel, menuPanel, false);
    click();
}

void MenuManager::OpenQuit() {
    toPanel(quitPanel, menuPanel, true);
    click();
    // The exit ad needs both services: AdsManagerRefined for the remote switch and myAdsManager to
    // show it. Without the first, the switch counts as off.
    const AdsManagerRefined* ads = AdsManagerRefined::Instance.get();
    if (ads && ads->getRemoteValueBool(remotekeys::is_show_int_exit))
        if (auto* placement = myAdsManager::instance.get()) placement->ShowAdmobInterstitialVideo();
}

void MenuManager::CloseQuit() {
    toPanel(quitPanel, menuPanel, false);
    click();
}

eng::Routine MenuManager::callRateUsPopUp(double wait) {
    // The flag is cleared only once the pop-up is shown. If the player leaves the menu during the
    // wait, the routine ends with the scene and show_rate_us stays yes for the next visit.
    co_await eng::seconds(wait);
    show(rateUsPopUp, true);
    Prefs::set(keys::show_rate_us, words::no);
}

// ---- Settings ------------------------------------------------------------------------------------

void MenuManager::tiltSelection() {
    // The stored text must match the names tested in startFtnCall(); a different spelling would be
    // reset to "Buttons" on the next visit.
    Prefs::set(keys::VehicleControl, "Tilt");
    schemeMarks("Tilt");
    click();
}

void MenuManager::ButtonsSelection() {
    Prefs::set(keys::VehicleControl, "Buttons");
    schemeMarks("Buttons");
    click();
}

void MenuManager::SteeringSelection() {
    Prefs::set(keys::VehicleControl, "SteeringWheel");
    schemeMarks("SteeringWheel");
    click();
}

// Each switch button shows the state the player can switch away from: "SoundOn" is pressed while
// sound is on, and turns it off.
void MenuManager::SoundOn() {
    show(sondOnBtn, false);
    show(SoundOffBtn, true);
    Prefs::set(keys::soundOnOff, 0);
}

void MenuManager::SoundOff() {
    show(sondOnBtn, true);
    show(SoundOffBtn, false);
    // Stored before click(), so a sound service that consults the preference already finds sound
    // switched on.
    Prefs::set(keys::soundOnOff, 1);
    click();
}

void MenuManager::MusicOn() {
    show(musicOnBtn, false);
    show(musicOffBtn, true);
    if (auto* sm = sound()) sm->menuMusic(false); // while still allowed, so it stops
    Prefs::set(keys::musicOnOff, 0);
}

void MenuManager::MusicOff() {
    show(musicOnBtn, true);
    show(musicOffBtn, false);
    // The reverse order of MusicOn(): the permission is stored first, then the music is started
    // under it.
    Prefs::set(keys::musicOnOff, 1);
    if (auto* sm = sound()) sm->menuMusic(true);
    click();
}

void MenuManager::GfxQualityChanged(int i) {
    // Stores the preset and applies it at once. The range is not tested here; start() tests it
    // when the value is read back.
    Prefs::set(keys::GfxQuality, i);
    GameManager::applyQualityPreset(i);
}

void MenuManager::checkQuality(int i) {
    // Uses setValue(), not the variant without notification, so a changed value is handled like a
    // pick by the player.
    if (qualityDropDown) qualityDropDown->setValue(i);
}

void MenuManager::showWindowSettings() {
    const auto& v = eng::DisplaySettings::current();
    if (windowSizeDropDown) {
        // A window size that is not in kSizes, such as 1366 x 768, leaves index 0 and shows the
        // first entry; 1600 x 900 gives 1.
        int index = 0;
        for (int i = 0; i < 3; ++i)
            if (kSizes[i][0] == v.width && kSizes[i][1] == v.height) index = i;
        // The widgets are filled without notification. Otherwise merely showing the current values
        // would run the change handlers, which request the settings again and click.
        windowSizeDropDown->setValueWithoutNotify(index);
    }
    if (fullscreenToggle) fullscreenToggle->setIsOnWithoutNotify(v.fullscreen);
    if (vsyncToggle) vsyncToggle->setIsOnWithoutNotify(v.vsync);
    if (volumeSlider) volumeSlider->setValueWithoutNotify(v.masterVolume);
}

void MenuManager::WindowSizeChanged(int index) {
    // kSizes has three rows, so this guard keeps the index inside the array. Index 2 requests 1920
    // x 1080.
    if (index < 0 || index > 2) return;
    // A copy of all current settings with only the size replaced, so the request keeps fullscreen,
    // vsync and volume.
    auto v = eng::DisplaySettings::current();
    v.width = kSizes[index][0];
    v.height = kSizes[index][1];
    eng::DisplaySettings::request(v);
    click();
}

void MenuManager::FullscreenChanged(bool on) {
    auto v = eng::DisplaySettings::current();
    v.fullscreen = on;
    eng::DisplaySettings::request(v);
    click();
}

void MenuManager::VsyncChanged(bool on) {
    auto v = eng::DisplaySettings::current();
    v.vsync = on;
    eng::DisplaySettings::request(v);
    click();
}

void MenuManager::VolumeChanged(float volume) {
    // No click here, unlike the other window handlers: a slider can report many values during one
    // drag.
    auto v = eng::DisplaySettings::current();
    v.masterVolume = volume;
    eng::DisplaySettings::request(v);
}

// ---- Outside -------------------------------------------------------------------------------------

void MenuManager::shareURL() {
    // The shared message is the fixed text, one space and the store address.
    eng::Application::share(std::string(kShareText) + " " + storeUrl);
    click();
}

void MenuManager::MoreApps() {
    eng::Application::openURL(developerUrl);
    click();
}

void MenuManager::privacyPolicy() {
    eng::Application::openURL(privacyUrl);
    click();
}

void MenuManager::iconNativeAd() {
    eng::Application::openURL(promoUrl);
    click();
}

void MenuManager::RateUs() {
    eng::Application::openURL(storeUrl);
    click();
}
