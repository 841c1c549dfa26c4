#pragma once

namespace eng {

// Values for Screen::sleepTimeout.
struct SleepTimeout {
    static constexpr int NeverSleep = -1;    // keep the display awake while the game runs
    static constexpr int SystemSetting = -2; // the desktop's own screen saver rules
};

// The game's screen: size and density as the window (or the headless driver) reports them, and
// whether the display may dim. The window applies sleepTimeout (screen saver on or off).
class Screen {
public:
    static int width();
    static int height();
    static float dpi();
    static void setSize(int width, int height); // sizes below 1 become 1
    static void setDpi(float dpi);

    // SleepTimeout::NeverSleep, SleepTimeout::SystemSetting, or seconds.
    static int sleepTimeout();
    static void setSleepTimeout(int value);
    static bool neverSleeps() { return sleepTimeout() == SleepTimeout::NeverSleep; }

    // Back to 1280x720 at 96 dpi, system sleep setting (tests, driver start).
    static void reset();
};

} // namespace eng
