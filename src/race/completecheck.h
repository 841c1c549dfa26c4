#pragma once
#include <cstdint>
#include <vector>

#include "platform/anim/Animation.h"
#include "platform/anim/AnimationClip.h"
#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Ref.h"
#include "platform/core/Routine.h"
#include "platform/core/TypeRegistry.h"

// The finish line of a level-based race (a trigger tagged "Complete"). When the player's car
// crosses it the screen fades to the victory cut-scene (a cheering character, effects, a display
// copy of the player's car and one of three stage cameras), and the race outcome takes over:
//
//   crossing t=0  gameplay panel hidden
//            t=0.5  screen fades out
//            t=1.5  race camera and car hidden, cut-scene shown, screen fades in
//            t=5.5  modes 1-3: GameManager.levelComplete(); mode 4: GameManager.showPositions()
//                   (which completes the level 3 s later)
//
// In mode 4 every opponent that crosses before the player moves the player's finishing place
// down by one; each crossing opponent is stopped (control and engine off). Key Y (released)
// finishes the race at once, without touching the place count: a developer's shortcut, on only
// when the game runs with --debug-keys. A race finishes once: after it is over neither the line
// nor the key starts the finish again.
//
// The finish line comes with the level set as a prefab, and a prefab cannot point at scene
// objects: every cut-scene field left empty is copied on the first frame from the scene's
// cutSceneSet (the holder on the stage root), and the race camera is taken from
// GameManager.torvan_Camera.
class completecheck : public eng::Component {
    ENG_TYPE(completecheck)
public:
    static constexpr double kFadeOutAfter = 0.5;    // crossing to fade-out
    static constexpr double kCutSceneAfter = 1.0;   // fade-out to the cut-scene
    static constexpr double kOutcomeAfter = 4.0;    // cut-scene to the race outcome
    static constexpr double kCharacterStep = 1.0;   // between the character's clip changes
    static constexpr float kCrossFade = 0.2f;
    static constexpr float kCheerMusicVolume = 0.5f;
    static constexpr const char* kVictoryClip = "VictoryIdle";
    static constexpr int kOpponentMode = 4;

    // The first finish line of the scene.
    static eng::Ref<completecheck> instance;
    // Which character celebrates: flips on the first frame of every finish line, so races
    // alternate, also across restarts; false when the game starts.
    static bool isChar1;

    eng::Ref<eng::GameObject> particleEffects;
    eng::Ref<eng::GameObject> winChar1, winChar2;
    std::vector<eng::Ref<eng::AnimationClip>> girlAnimClip; // element 0: winChar1's idle clip
    eng::Ref<eng::Animation> girlAnim;                        // winChar1's, taken on the first frame
    std::vector<eng::Ref<eng::GameObject>> cutScenePlayer;   // display copy of each car, by car index
    std::vector<eng::Ref<eng::GameObject>> cutSceneCamera;   // one chosen at random
    eng::Ref<eng::GameObject> playerCar;                      // the car that crossed
    eng::Ref<eng::GameObject> torvanCamera;                   // the race camera
    bool once = false;               // the finish has fired
    bool stopPlayerPosCount = true;  // opponents crossing now are ahead of the player
    int playerPosNo = 0;             // the player's finishing place, 1 = first (mode 4)

    void start() override;
    void update() override;
    void onTriggerEnter(eng::Collider& other) override;

    // The timed finish: fade-out, cut-scene, race outcome (game time).
    eng::Routine finishSequence();

    // The car a collider belongs to: the object of its rigid body, else of the vehicle
    // controller above it, else the collider's own object.
    static eng::GameObject& carOf(eng::Collider& collider);

private:
    void takeStageFromScene();
    void finish(eng::GameObject* car);
    void showCutScene();
    eng::Routine girlCelebration();
    void stopOpponent(eng::GameObject& car);
    static void hideGameplayPanel();
    // The race was already finished, completed or failed: the line decides nothing more.
    static bool raceOver();

    std::vector<std::uint64_t> crossedOpponents_; // each opponent counts once, whatever its colliders
};
