#pragma once
#include <functional>

namespace eng {

// The machine-side settings a game screen may show and change: window size, fullscreen, vertical
// sync and master volume. The window reports what it has and installs the handler that applies a
// request (and keeps it in its own settings file); without a window (headless) a request is just
// taken as the new state, so the screens behave the same.
class DisplaySettings {
public:
    struct Values {
        int width = 1280, height = 720; // windowed size
        bool fullscreen = false;
        bool vsync = true;
        float masterVolume = 1.0f;      // 0..1
        bool operator==(const Values&) const = default;
    };

    static const Values& current();
    // The window's own state (no handler runs).
    static void report(const Values& v);
    // A change asked for by the game: the handler applies it, else it is simply taken.
    static void request(const Values& v);
    static void setHandler(std::function<void(const Values&)> handler);
    // Requests made so far (tests).
    static int requestCount();

    static void reset();
};

} // namespace eng
