#pragma once
#include <string>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Ref.h"
#include "platform/core/Routine.h"
#include "platform/core/TypeRegistry.h"
#include "platform/ui/Dropdown.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "platform/ui/Toggle.h"

// The main menu's controller: the coin balance, the menu music, the settings panel kept in step
// with the store (sound, music, control scheme, graphics preset) and with the window (size,
// fullscreen, vsync, volume), the side panels, the outside links and share, the automatic
// rate-us pop-up, the banner and the first interstitial of a run, and the ways on: Play to the
// mode selection, Challenges to the challenge world, Quit out of the program.
class MenuManager : public eng::Component {
    ENG_TYPE(MenuManager)
public:
    static constexpr const char* kPlayScene = "ModeSelection";
    static constexpr const char* kChallengeScene = "ChallengeWorld";
    static constexpr const char* kShareText = "Hey Check Out This Best Formula Racing Game";

    // The live menu; a second one in the same scene removes itself.
    static eng::Ref<MenuManager> instance;

    eng::Ref<eng::GameObject> menuPanel, quitPanel, settingPanel;
    eng::Ref<eng::GameObject> sondOnBtn, SoundOffBtn, musicOnBtn, musicOffBtn;
    eng::Ref<eng::GameObject> buttonSeleted, steerSelected, tiltSelected;
    eng::Ref<eng::GameObject> dailyGift, rateUsPanel, rateUsPopUp, loadingPanel;
    eng::Ref<eng::Text> coinsValue;
    eng::Ref<eng::Dropdown> qualityDropDown;
    // The window's settings.
    eng::Ref<eng::Dropdown> windowSizeDropDown;
    eng::Ref<eng::Toggle> fullscreenToggle, vsyncToggle;
    eng::Ref<eng::Slider> volumeSlider;
    // Outside addresses (settings).
    std::string storeUrl, developerUrl, privacyUrl, promoUrl;

    void awake() override;
    void start() override;

    void startFtnCall();
    void updateCoins();

    void playBtnClick();
    void challengesBtnClick();
    void showAdOnPlay();
    void OpenSettings();
    void CloseSettings();
    void openDailyGift();
    void closeDailyGift();
    void openRateUs();
    void closeRateUs();
    void OpenQuit();
    void CloseQuit();
    void YesQuit();
    void tiltSelection();
    void ButtonsSelection();
    void SteeringSelection();
    void SoundOn();
    void SoundOff();
    void MusicOn();
    void MusicOff();
    void GfxQualityChanged(int i);
    void checkQuality(int i);
    void shareURL();
    void MoreApps();
    void privacyPolicy();
    void iconNativeAd();
    void RateUs();

    // The window's settings.
    void WindowSizeChanged(int index);
    void FullscreenChanged(bool on);
    void VsyncChanged(bool on);
    void VolumeChanged(float volume);

    eng::Routine callRateUsPopUp(double wait);

    // The window sizes the size drop-down offers, in its order.
    static constexpr int kSizes[3][2] = {{1280, 720}, {1600, 900}, {1920, 1080}};

private:
    eng::Routine startMenuMusic();
    // Shows the loading overlay, waits 1 s of real time and loads `scene`; if the load fails
    // (a scene not installed) the menu comes back instead of hanging on the overlay.
    eng::Routine leaveFor(std::string scene);
    void schemeMarks(const std::string& scheme);
    void showWindowSettings();
    void click();
};
