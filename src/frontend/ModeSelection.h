#pragma once
#include <string>

#include "platform/anim/Animation.h"
#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Ref.h"
#include "platform/core/Routine.h"
#include "platform/core/TypeRegistry.h"
#include "platform/ui/Text.h"

// The mode selection screen "ModeSelection": five modes, the coin balance, the menu music and
// three promoted games. A mode button stores "ModeIs" and opens the level selection at once.
// Every visit opens modes 2 to 5, so the buttons' locks only matter for a store written by hand.
class ModeSelection : public eng::Component {
    ENG_TYPE(ModeSelection)
public:
    // The first one that starts.
    static eng::Ref<ModeSelection> instance;
    static constexpr int kModeCount = 5;
    // Seconds of real time before the buttons' entrance animation is switched off.
    static constexpr double kEntranceSeconds = 2.0;

    eng::Ref<eng::GameObject> loadingPanel;
    eng::Ref<eng::GameObject> mode1, mode2, mode3, mode4; // buttons of modes 1 to 4
    eng::Ref<eng::Text> CoinsValue;
    eng::Ref<eng::Animation> modeSelAnim;
    std::string ad1Url, ad2Url, ad3Url; // store pages of the promoted games

    void awake() override;
    void start() override;

    void checkLock();
    eng::Routine disableModeSelAnim();
    void gotoLevels(int num);
    void backBtnClick();
    void iconAD1();
    void iconAD2();
    void iconAD3();

private:
    bool leaving_ = false;
};
