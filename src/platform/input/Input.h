#pragma once
#include <set>
#include <string>
#include <string_view>

#include "platform/core/Math.h"

namespace eng {

// Keyboard and pointer state, as of the start of the frame. Keys are named as players see them:
// "A".."Z", "0".."9", "Space", "Escape", "Return", "LeftShift", "RightShift", "LeftArrow",
// "RightArrow", "UpArrow", "DownArrow", "Tab", "F11". Pointer buttons: 0 left, 1 right, 2 middle.
class Input {
public:
    static bool getKey(std::string_view key);
    static bool getKeyDown(std::string_view key);
    static bool getKeyUp(std::string_view key);
    static bool getMouseButton(int button);
    static bool getMouseButtonDown(int button);
    static bool getMouseButtonUp(int button);
    static Vec2 mousePosition(); // pixels from the bottom-left corner of the screen
    static bool anyKey();

    // Back ends (window, driver) report changes; they take effect at the next frame start.
    static void setKey(std::string_view key, bool down);
    static void setMouseButton(int button, bool down);
    static void setMousePosition(Vec2 p);
    static void releaseAll();
    // Called by the engine in step 1 of the frame.
    static void beginFrame();
};

} // namespace eng
