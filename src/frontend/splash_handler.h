#pragma once
#include <string>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Ref.h"
#include "platform/core/Routine.h"
#include "platform/core/TypeRegistry.h"

// The start-up scene's controller. Once per installation it asks for consent to the privacy
// policy (nothing loads until the player agrees) and picks the first graphics preset from the
// machine's memory and graphics renderer; then it shows the loading screen while the start-up
// interstitial gets a bounded time to load, and opens the main menu. All its waits are real time.
class splash_handler : public eng::Component {
    ENG_TYPE(splash_handler)
public:
    static constexpr const char* kMenuScene = "MainMenu";

    int loadingwait = 5;                  // the most one-second polls spent waiting for the ad
    eng::Ref<eng::GameObject> policyData; // the consent panel
    eng::Ref<eng::GameObject> loadingObj; // the loading screen
    bool stopWait = false;
    std::string privacyUrl;               // the privacy policy page (a setting)

    void awake() override;
    void start() override;

    void iAgreeBtn();
    void gotoPrivacy();
    void checkMemory();
    void GfxQualityCheck(int i);
    eng::Routine loadmenu();

    // The first-run preset for a machine with `memoryMB` of memory and this graphics renderer (or
    // device model); `stored` is the preset held so far. Memory of 2048 MB or less, a "J610F"
    // model or a software renderer (llvmpipe, softpipe) give 0; 3072 MB or more give 2; in
    // between the stored preset stays.
    static int firstRunPreset(int memoryMB, const std::string& model, int stored);
};
