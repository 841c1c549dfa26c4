#pragma once
#include <string>
#include <vector>

#include "platform/anim/Animator.h"
#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Ref.h"
#include "platform/core/Routine.h"
#include "platform/core/TypeRegistry.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Material.h"
#include "platform/render/MeshRenderer.h"
#include "platform/ui/Dropdown.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "platform/vehicle/VehicleController.h"
#include "platform/vehicle/VehicleButtonInput.h"

// The controller of the race scene "Levels" (modes 1 to 5): start-up by stored mode, level and
// car; the chosen car's activation and dressing; control schemes; the gas and nitro buttons;
// the speed read-out; pause and resume; the music and sound switches and the per-mode music;
// graphics presets; the flags the vehicle controller consults every physics step; and the end of
// a race in modes 1 to 4: rewards, level progression, revive, skip, gift cars and mode unlocks,
// and the panel buttons that leave the race. All its waits run in game time.
//
// Every race component reaches it through `instance`: each load of the scene hands the instance
// to its new controller, a second controller in the same scene leaves it alone.
class GameManager : public eng::Component {
    ENG_TYPE(GameManager)
public:
    static eng::Ref<GameManager> instance;

    // Car indices run 0 to kCarCount - 1.
    static constexpr int kCarCount = 17;
    // Control-scheme arrays and names: element 0 buttons, 1 steering wheel, 2 tilt.
    static constexpr int kSchemeButtons = 0, kSchemeSteer = 1, kSchemeTilt = 2;
    static constexpr const char* kButtonsName = "Buttons";
    static constexpr const char* kSteerName = "SteeringWheel";
    static constexpr const char* kTiltName = "Tilt";
    // The gas must be held through this many ticks of the hint timer before the nitro hint plays.
    static constexpr int kNosHintTicks = 5;

    // One car of the catalogue: which model it drives and how it is dressed.
    struct CarEntry {
        bool formula;    // family: formula (F) or sports (S)
        int model;       // element of formulaCar / sportsCar
        int bodyMaterial; // carMaterials element put on the family's body renderer, -1 unchanged
        int enginePart;  // carEngine element shown, -1 none
        int flame;       // engineFlame element used as the nitro effect
    };
    // The entry of car `car`, or null outside 0 to 16.
    static const CarEntry* carEntry(int car);

    // Scene data: marks, car models, panels.
    std::vector<eng::Ref<eng::GameObject>> cntrlSel, cntrlHighlight;
    std::vector<eng::Ref<eng::GameObject>> sportsCar, formulaCar;
    eng::Ref<eng::GameObject> gameplayPanel, pausePanel, failPanel, completePanel, loadingPanel, revivePanel, noThanksBtn,
        controlsPanel, winAnimPanel, failAnimPanel, posPanel, rateUsPopUp;
    eng::Ref<eng::GameObject> skipButton, gasBtn, nosGlow;
    eng::Ref<eng::GameObject> musicOnBtn, musicOffBtn, soundOnBtn, soundOffBtn, musicChange;
    eng::Ref<eng::GameObject> torvan_Camera;
    eng::Ref<eng::GameObject> Opponents;
    eng::Ref<eng::GameObject> EndlessLanex;
    std::vector<eng::Ref<eng::GameObject>> FourModesObjs;
    eng::Ref<eng::GameObject> nitroPickup; // template spawned by callNitroPickup
    float nitroOffset_x = 0.0f, nitroOffset_y = 0.0f, nitroOffset_z = 0.0f;
    eng::Ref<eng::Text> speedText, speedTextLanex;
    eng::Ref<eng::Text> failCoins, winCoins, pauseCoins, earnedCoinsComp, maxSpeedTextComp, earnedCoinsFail,
        maxSpeedTextFail, levelNo;
    eng::Ref<eng::Image> reviveFiller, nitroFiller;
    eng::Ref<eng::Dropdown> qualityDropDown;
    eng::Ref<eng::Animator> leftNos, rightNos;
    // Store pages of the four promoted games (iconNativeAd, iconAD1, iconAD2, iconAD3).
    std::string nativeAdUrl, ad1Url, ad2Url, ad3Url;

    // Runtime.
    eng::Ref<eng::VehicleButtonInput> gasBtnUi; // the gas button's input, found on gasBtn
    eng::Ref<eng::VehicleController> activeCar; // the player's car once the registry knows it
    eng::Ref<eng::GameObject> tempPlayer;       // the activated car model
    eng::Ref<eng::Rigidbody> playerRigidbody;
    eng::Ref<eng::GameObject> playerPos;        // the model's transform
    eng::Ref<eng::GameObject> respawnPosition;  // current respawn point
    eng::Ref<eng::GameObject> tempNitroEffect, tempAirEffect, tempTyreDisk1, tempTyreDisk2;
    eng::Ref<eng::GameObject> tempObj;          // last nitro pickup effect
    float tempSpeed = 0.0f; // last read vehicle speed, km/h
    float maxSpeed = 0.0f;  // highest speed of the race, km/h
    int nosTime = 0;        // ticks of the nitro hint timer
    bool isGaspress = false;
    bool isGiftLevel = false;

    // Read by the vehicle controller each physics step.
    bool disableSkidParticles = false;
    bool disableSkidMarks = false;
    bool allowBackWheelie = false;
    bool allowSideWheelie = false;
    bool allowLandingJerk = false;
    float maxBackWheelie = 0.0f;
    float maxSideWheelie = 0.0f;
    float formulaHorizLeanLimit = 0.0f;
    float sportsHorizLeanLimit = 0.0f;
    std::vector<eng::Ref<eng::MeshRenderer>> wingsMR_L, wingsMR_R; // by car index
    std::vector<eng::Ref<eng::Material>> wingsMat;                  // by car index
    eng::Ref<eng::MeshRenderer> formulaCar1, sportsCar2;             // body renderers of F[0] and S[1]

    void awake() override;
    void start() override;
    void update() override;

    void startFtnCall();
    void EndlessModeCall();
    void updateCoins();

    // The car.
    void ActivePlayerCar();
    eng::VehicleController* getPlayerCar();
    void selectCar(int car);
    void getProperties(int car);
    void repositionPlayer();
    void okSureBtn();
    void callNitroPickup(const eng::Transform& point);
    void boostEffects(bool state);
    void boostEffects_Lanex(bool state);
    void sideCarWheelie();

    // The race is over for good once the car crossed the finish or the race was completed or
    // failed: from then on no fall, key or second crossing pays out or decides it again.
    bool raceOver() const { return finishCrossed_ || decided_; }
    void finishCrossed(); // also stops the race clock

    // Race outcome: completion, failure, falls, revive, skip and the panel buttons.
    void levelComplete();
    void levelFail();
    void showPositions();
    void respawnPlayer();
    void activeRevivePanel();
    void videoWatched();
    void skipLevelGranted();
    void watchVideo();
    void noThanks();
    void skipLevel();
    void Next();
    void Restart();
    void Restart_Pause();
    void MainMenu();
    void MainMenu_Pause();
    void playmode2();
    // The engine's word that a scene asked for did not load (the race scene stays).
    void OnSceneLoadFailed(const std::string& sceneName, const std::string& error);
    static constexpr const char* kLoadFailedToast = "Could not open that screen";
    void continueUnlockM2();
    void continueUnlockM3();
    void continueUnlockM4();
    void checkMode2();
    void checkMode3();
    void checkMode4();
    void checkGiftCars();

    // Outcome amounts and waits (seconds of game time).
    static constexpr int kCompleteCoins = 1000;
    static constexpr int kFailCoins = 100;
    static constexpr double kPanelDelay = 4.0;     // win / fail animation before its panel
    static constexpr double kBarsDelay = 3.0;      // race-end jingle to the bars sound
    static constexpr double kPositionsDelay = 3.0; // position board before completion (mode 4)
    static constexpr double kNoThanksDelay = 5.0;  // revive panel before its decline button
    static constexpr double kLoadDelay = 0.5;      // loading panel before the scene load
    static constexpr double kUnlockHold = 2.0;     // navigation held after a mode unlock
    // Levels of a mode: 20 in modes 1 to 3, 10 in mode 4, none elsewhere.
    static int levelCount(int mode);
    static std::string levelLabel(int mode, int index); // "LEVEL 3"
    static constexpr const char* kRaceScene = "Levels";
    static constexpr const char* kLevelSelectionScene = "LevelsSelection";
    static constexpr const char* kNoVideoToast = "Video Not Found!";
    // The car the schedule hands out after a completion with these stored indices, or -1.
    static int scheduledGiftCar(int starterMode1, int starterMode2);

    // Control schemes.
    void setControls();
    void ButtonsSelected();
    void SteerSelected();
    void TiltSelected();
    void ChangeControlFtn();

    // Gas and nitro buttons.
    void pressGasBtn(int state);
    void GasEnterPointer();
    void GasExitPointer();
    void NosEnterPointer();
    eng::Routine nosTimer();
    eng::Routine playNosAnim();

    // Pause and audio.
    void gamePause();
    void Resume();
    // Escape in the race: pauses, and on the pause panel resumes.
    void escapeKey();
    void SoundOn();
    void SoundOff();
    void MusicOn();
    void MusicOff();
    void changeSong();
    void playMusic();

    // Graphics presets 0 to 3.
    void GfxQualityChanged(int i);
    void checkQuality(int i);
    // Applies preset i to the quality settings; false (nothing changed) for any other value.
    static bool applyQualityPreset(int i);

    void skipStartAnim();
    void iconNativeAd();
    void iconAD1();
    void iconAD2();
    void iconAD3();

private:
    // The race being played: the stored mode and level index, out-of-range values replaced.
    static int raceMode();
    int levelIndex() const;
    void setSchemeMarks(int element);
    void clearSchemeMarks();
    static void setMobileScheme(int scheme);
    void openStorePage(const std::string& url, const char* button);
    void click();
    void setActive(const eng::Ref<eng::GameObject>& object, bool state);
    eng::GameObject* carModel(const CarEntry& entry) const;
    // Reports one bad stored car index per controller.
    void reportBadCar(int car);
    // The car whose sounds and engine volume the switches reach: activeCar, else the activated model's.
    eng::VehicleController* playerVehicle() const;
    // The sound switch on the player's car and the rivals' cars.
    void carSounds(bool on);
    // Press and release of the on-screen gas and nitro buttons, for the pointer handlers.
    void watchPointers();
    void sendEvent(const std::string& name);
    eng::Routine destroyLater(eng::Ref<eng::GameObject> object, double seconds);

    // Race-outcome steps.
    void raceEndAudio(bool win);
    void stopRaceAudio();
    // Asks the ad placement service for a rewarded video paying out `kind`.
    void requestReward(const char* kind);
    void showMaxSpeed(const eng::Ref<eng::Text>& text) const;
    // Pays a race out: the coins, the earned-coins text, the top speed and the coin labels.
    void payRace(int coins, const eng::Ref<eng::Text>& earned, const eng::Ref<eng::Text>& topSpeed);
    void removeCar();
    void hideCarForLoad();
    void showInterstitial();
    void unlockMode(int mode);
    eng::Routine barsSoundLater();
    eng::Routine completePanelRoutine();
    eng::Routine failPanelRoutine();
    eng::Routine starSounds();
    eng::Routine popUpRoutine(double wait);
    eng::Routine modeUnlockHold();
    eng::Routine noThanksLater();
    eng::Routine loadSceneLater(std::string sceneName, bool listenerVolume);
    // Shows the loading panel and loads `sceneName` kLoadDelay later.
    void loadBehindPanel(const char* sceneName, bool listenerVolume = false);

    bool badCarReported_ = false;
    bool finishCrossed_ = false;
    bool decided_ = false; // completed or failed
    bool carHiddenForLoad_ = false;
    // A scene load is under way: further navigation presses are ignored, so a double tap on
    // Next cannot move the stored level on twice.
    bool leaving_ = false;
    bool gasWasHeld_ = false;
    bool nosWasHeld_ = false;
};
