#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

enum class RuntimePlatform { LinuxPlayer, WindowsPlayer, OSXPlayer, Android, IPhonePlayer };

// The running application as the game sees it: outside links, the share sheet, quitting, focus,
// the platform it runs on and the wanted frame rate. Main thread only.
class Application {
public:
    // Hands a web address to the desktop's browser. Only http and https addresses with a host
    // are opened; anything else (other schemes, whitespace, control or non-ASCII bytes) is refused
    // with a warning and false. The browser is started without a shell (`xdg-open` with the
    // address as its single argument); headless runs only record the address.
    static bool openURL(const std::string& url);
    // The check openURL applies; `why` (optional) says what is wrong.
    static bool isOpenableURL(std::string_view url, std::string* why = nullptr);
    // Accepted addresses, oldest first (headless and window alike).
    static const std::vector<std::string>& openedURLs();
    static std::string lastOpenedURL(); // "" when none

    // The share sheet for one text message: recorded, then handed to the share handler if the
    // front end installed one (the window shows it; headless runs just record).
    static void share(const std::string& text);
    static const std::vector<std::string>& sharedTexts();
    static std::string lastSharedText();
    static void setShareHandler(std::function<void(const std::string&)> handler);

    // Asks the running engine to stop after this frame.
    static void quit();
    static bool isFocused();

    static RuntimePlatform platform();
    static void setPlatform(RuntimePlatform p);
    static const char* platformName(RuntimePlatform p);
    static std::string version();

    // -1: no cap (the window's own pacing). The window reads it.
    static int targetFrameRate();
    static void setTargetFrameRate(int fps);

    // Headless runs never start other programs. Until set, follows the running engine's
    // configuration (headless when there is none).
    static bool headless();
    static void setHeadless(bool headless);

    // Clears the records, handler and settings (tests, driver start).
    static void reset();
};

} // namespace eng
