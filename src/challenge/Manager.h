#pragma once
#include <string>
#include <vector>

#include "camera/RaceCamera.h"
#include "challenge/CashCountUp.h"
#include "platform/anim/ParticleSystem.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Ref.h"
#include "platform/core/Routine.h"
#include "platform/core/TypeRegistry.h"
#include "platform/physics/Rigidbody.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "platform/vehicle/VehicleButtonInput.h"
#include "platform/vehicle/VehicleController.h"
#include "state/Keys.h"

// The controller of the free-drive challenge world. Driving into an objective point shows that
// challenge's panel with the reward of its next level; the panel's start button begins the course:
//
//   mode 1 parkour     reach the finish line; a respawn button returns to the last checkpoint
//   mode 2 street-X    break yellow boxes, avoid red ones, before the countdown runs out
//   mode 3 time trial  drive through every checkpoint before the countdown runs out
//
// Each challenge has ten courses played in order, wrapping to the first after the tenth; the next
// one is stored per challenge (parkourLevel, streetXlLevel, timeTrailLevel). A completion pays the
// level's cash (into `cash`) after a 3 s victory effect and shows the completion panel, which
// counts the reward up and offers to double it; a failure shows the failure panel after 3 s.
// Both delays run in game time, so a pause holds them. Next advances the stored level, retry
// plays the same course again, leave returns to free drive with the level kept.
//
// Stored values that cannot be a level (below 0, 10 and up, or not a number) read as level 0
// with a warning and are rewritten as 0 when that challenge starts; a cash balance below 0 or not
// a number reads as 0 with a warning and is rewritten only by the next payment.
class Manager : public eng::Component {
    ENG_TYPE(Manager)
public:
    static eng::Ref<Manager> instance; // set on creation (the last one wins)

    static constexpr int kFreeDrive = 0, kParkour = 1, kStreetX = 2, kTimeTrail = 3;
    static constexpr int kLevels = 10;
    static constexpr double kOutcomeDelay = 3.0; // s of game time from the course's end to its panel
    static constexpr float kNitroTopSpeed = 400.0f, kPlainTopSpeed = 60.0f; // km/h
    static constexpr const char* kHomeScene = "mainmenu";

    // The reward of a level index: the amount the panels show and the amount paid. Level 6 shows
    // 2500 and pays 3000. Outside 0 to 9: an empty text and 0.
    static std::string shownReward(int level);
    static int paidReward(int level);
    static int shownAmount(int level);
    // The stored key of a challenge mode (1 to 3), or null.
    static const state::IntKey* levelKey(int mode);
    // The stored next level of a challenge, 0 to 9 (see the class comment for bad values).
    static int storedLevel(int mode);
    // The stored cash balance, 0 or more (see the class comment).
    int cashBalance();

    // Scene data.
    eng::Ref<eng::GameObject> parkourObjectivePanel, parkourParent, respawnButton;
    std::vector<eng::Ref<eng::GameObject>> LevelsParkOur;
    std::vector<eng::Ref<eng::Text>> rewardedTextObjective;
    eng::Ref<eng::Text> rewardedTextComplete;
    eng::Ref<eng::GameObject> streetObjectivePanel, streetParent;
    eng::Ref<eng::ParticleSystem> explodsParticles, explodsParticlesRed, explodsEffect;
    eng::Ref<eng::AudioSource> boxBreaking, ExplodsSound;
    eng::Ref<eng::Image> fillBar;
    std::vector<eng::Ref<eng::GameObject>> LevelsStreetX;
    eng::Ref<eng::GameObject> timeTrailObjectivePanel, timeTrailParent;
    std::vector<eng::Ref<eng::GameObject>> LevelsTimeTrail;
    eng::Ref<eng::GameObject> objectivePoints;
    std::vector<eng::Ref<eng::GameObject>> player; // the player cars, by car index
    eng::Ref<eng::GameObject> completePanel, failedPanel, loadingPanel, objectivePOPUP;
    eng::Ref<eng::ParticleSystem> winninfEffect;
    eng::Ref<eng::AudioSource> audioSource;
    eng::Ref<eng::AudioClip> pickCheckPointSound;
    eng::Ref<RaceCamera> torvan_cam;
    eng::Ref<eng::CanvasGroup> NOSEffect;
    bool isFailed = false;
    bool isComplete = false;
    eng::Ref<eng::AudioSource> NOSSound;
    eng::Ref<eng::GameObject> Traffic, Controls;
    eng::Ref<eng::AudioSource> winSource, faiedSource, hornSource;
    eng::Ref<eng::Text> objectiveText, TitleText;
    eng::Ref<CashCountUp> countAnimation;
    eng::Ref<eng::GameObject> leaveButton, victoryEffect, failedEffect, doublePopupShow, doubleButton, continueButton,
        NoThhanksButton;
    eng::Ref<eng::Text> noThanksText;
    int mode = kFreeDrive;
    eng::Ref<eng::Rigidbody> playerRigid;
    eng::Ref<eng::VehicleController> torvan_controls;
    bool isOnce = true;
    // The world's own additions: the cash read-out of the HUD, the pause menu (Escape opens and
    // closes it as its buttons do) and the held nitro button (held: NOS, released: NOSEND).
    eng::Ref<eng::Text> cashText;
    eng::Ref<eng::GameObject> pausePanel;
    eng::Ref<eng::VehicleButtonInput> nitroButton;

    // Start buttons of the objective panels.
    void selectParkourObjectiveButton();
    void selectStreetXObjectiveButton();
    void selectTimeTrailObjectiveButton();
    // Dismissal of the objective pop-up: starts the street-X or time-trial countdown.
    void PopPupObjective();
    // Panel and pause-menu buttons.
    void onNext();
    void onRetry();
    void onLeave();
    void onPause();
    void onResume();
    void onHome();
    void Respawn();
    void NOS();
    void NOSEND();
    void showDoublePOpup();
    void doubleRewad();
    void checkRewardedVideoAvailable() {}

    // Called by the courses and the car's contact dispatcher.
    void Complete();
    void Failed();
    void RewardedTextsByLevel(int level);
    void RewardedCash(int level);

    // The player's car object (the element of `player` in use), or null before the first frame.
    eng::GameObject* playerCar() const;
    // The course object of a challenge level, or null.
    eng::GameObject* course(int mode, int level) const;

    void awake() override;
    void start() override;
    void update() override;
    void onApplicationPause(bool paused) override;
    void onApplicationFocus(bool focused) override;

private:
    void selectedLevel();
    void selectedLevelStreetX();
    void selectedLevelTimeTrail();
    // Shared steps of the three start buttons.
    void beginChallenge(int newMode, eng::GameObject* root, const char* objective, const char* title);
    int selectLevel(int mode, const std::vector<eng::Ref<eng::GameObject>>& courses, bool deactivateAll);
    void stopBody();
    void setControl(bool on);
    void stopOutcomeDelays();
    // The steps next and leave share: panels away, free drive's objects back, flags cleared.
    void backToFreeDrive();
    // The count-up label ready to count again.
    void rearmCount();
    eng::Routine completedelay();
    eng::Routine faildelay();
    eng::Routine showCameraNextFrame();

    int playerIndex_ = -1;
    bool nitroHeld_ = false;
    bool doubled_ = false;         // the double-reward offer was taken for this completion
    bool cashWarned_ = false;
    eng::RoutineId completeDelay_, failDelay_;
};
