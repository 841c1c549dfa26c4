#pragma once
#include <vector>

#include "platform/audio/AudioClip.h"
#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Ref.h"
#include "platform/core/Routine.h"
#include "platform/core/TypeRegistry.h"
#include "platform/ui/Dropdown.h"
#include "platform/ui/Text.h"

// The highway run's controller (mode 5): the scenery's sky, the run's coin counter, the stored
// control scheme, music and sound switches and graphics preset, pause and resume (the II button,
// Escape or a controller's Start; B resumes), and the ways out (restart or the level selection,
// behind the loading panel, some with an interstitial). It hands the race's car to the highway
// package, rigged as the rotating vehicle the rotate button rolls, and hears from it when the run
// starts and ends.
class Lanex_Manager : public eng::Component {
    ENG_TYPE(Lanex_Manager)
public:
    static eng::Ref<Lanex_Manager> instance; // set on the first frame
    static int coins;                        // coins of the current run

    bool isOver = false;
    std::vector<eng::Ref<eng::GameObject>> cntrlSel, cntrlHighlight; // 0 buttons, 1 wheel, 2 tilt
    eng::Ref<eng::GameObject> GamePlayPanel, PausePanel, LoadingPanel;
    eng::Ref<eng::Dropdown> qualityDropDown;
    eng::Ref<eng::GameObject> musicOnBtn, musicOffBtn, soundOnBtn, soundOffBtn;
    eng::Ref<eng::GameObject> countDownSound;
    eng::Ref<eng::Text> pauseCoins;
    eng::Ref<eng::AudioClip> nitroClipEnd; // handed to the car's pickup handler

    // Sky materials by scenery index.
    static const char* skyFor(int scenery);
    static constexpr double kLeaveDelay = 0.5;
    // The rotating vehicle: the pivot made on the player's car and the roll it plays.
    static constexpr const char* kRollPivot = "RollPivot";
    static constexpr const char* kRollClipPath = "Anim/Highway/RollLeft";
    static constexpr float kRollHeight = 0.55f; // m above the car's origin, about the body's middle

    void awake() override;
    void start() override;
    void update() override;
    void onDestroy() override;

    void playMusic(bool isPlayMusic);
    void changeSong();
    void setControls();
    void ButtonsSelected();
    void SteerSelected();
    void TiltSelected();
    void checkQuality(int index);
    void GfxQualityChanged(int i);
    void hidePanels();
    void OnPause();
    void OnResume();
    void OnMenu();
    void Pause_OnMenu();
    void OnRestart();
    void Pause_OnRestart();
    void showCompAds();
    void MusicOn();
    void MusicOff();
    void SoundOn();
    void SoundOff();

private:
    void selectScheme(int element, int scheme, const char* name);
    void clearMarks();
    void leaveFirst();
    void runOver();
    eng::Routine menuLater();
    eng::Routine restartLater();
    int startedListener_ = 0, overListener_ = 0;
};
