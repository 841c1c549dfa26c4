#pragma once
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Ref.h"
#include "platform/core/Routine.h"
#include "platform/core/TypeRegistry.h"
#include "platform/ui/FocusScope.h"
#include "platform/ui/Text.h"

// The level selection screen "LevelsSelection": the level list of the stored mode with its lock,
// completed and highlight marks (modes 1 to 4), or the highway's type panel and then its scenery
// panel (mode 5). A choice is stored and the car selection opens 1 s of game time later.
class LevelsManager : public eng::Component {
    ENG_TYPE(LevelsManager)
public:
    // The first one that starts.
    static eng::Ref<LevelsManager> instance;
    static constexpr int kHighwayMode = 5;
    // Seconds of game time between a level (or scenery) choice and the car selection.
    static constexpr double kLoadDelay = 1.0;
    // Levels per mode 1 to 4 (the race's own count; 0 for any other mode); the lock key at this
    // index marks the mode's last level completed.
    static int levelCount(int mode);

    // Per mode 1 to 4: managed list?, playable levels, level buttons in play order, level panel.
    bool hasLevels_1 = true, hasLevels_2 = true, hasLevels_3 = true, hasLevels_4 = true;
    int noOfLevels_1 = 20, noOfLevels_2 = 20, noOfLevels_3 = 20, noOfLevels_4 = 10;
    std::vector<eng::Ref<eng::GameObject>> levels_1, levels_2, levels_3, levels_4;
    eng::Ref<eng::GameObject> levelsM1, levelsM2, levelsM3, levelsM4;
    eng::Ref<eng::GameObject> levelsM5Type, levelM5Envronment; // mode 5: type, then scenery
    eng::Ref<eng::GameObject> loadingPanel;
    eng::Ref<eng::Text> CoinsValue;
    int highlighterNum = 0;
    std::string ad1Url, ad2Url, ad3Url; // store pages of the promoted games
    // The screen's keyboard and controller focus: it starts on the highlighted level (mode 5: on
    // the first choice of the open panel).
    eng::Ref<eng::FocusScope> focusScope;

    void awake() override;
    void start() override;

    void InitializeLevels();
    void activeLevel_1();
    void activeLevel_2();
    void activeLevel_3();
    void checkLocks1();
    void checkLocks2();
    void checkLocks3();
    void checkLocks4();

    void loadLevel_(int index);
    void loadMode5Type(int modeIs);
    void loadMode5Environment(int EnvrnmntIs);
    void backBtnClick();
    void backBtnClickSound();
    void gotogarage();
    void iconAD1();
    void iconAD2();
    void iconAD3();

    // The mode this screen shows: "ModeIs" when it holds 1 to 5, else mode 1 (with a warning).
    int shownMode() const { return mode_; }

private:
    struct ModeList {
        bool managed;
        int count;
        std::vector<eng::Ref<eng::GameObject>>* buttons;
    };
    ModeList list(int mode);
    void activeLevels(int mode);
    void checkLocks(int mode);
    eng::Routine loadCarSelection();
    void middleSceneInterstitial();
    bool leave();
    void focusFirst(eng::GameObject* button);

    int mode_ = 1;
    bool modeStored_ = true; // false: "ModeIs" held no mode; a level choice stores the shown one
    bool leaving_ = false;
};
