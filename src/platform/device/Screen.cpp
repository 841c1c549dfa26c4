/*
 * Stores the screen's size, density and sleep setting in one shared object. The size and density
 * setters correct unusable input, so readers can divide by these values without checking; the
 * sleep value is kept as given.
 */
#include "platform/device/Screen.h"

#include <cmath>

namespace eng {

namespace {
struct ScreenState {
    int width = 1280;
    int height = 720;
    float dpi = 96.0f;
    int sleepTimeout = SleepTimeout::SystemSetting;
};
ScreenState& state() {
    static ScreenState s;
    return s;
}
} // namespace

int Screen::width() { return state().width; }
int Screen::height() { return state().height; }
float Screen::dpi() { return state().dpi; }

void Screen::setSize(int width, int height) {
    // Layout divides by the screen size: never let it reach zero.
    state().width = width < 1 ? 1 : width;
    state().height = height < 1 ? 1 : height;
}

// NaN, infinity, zero and negative densities all become 96.
void Screen::setDpi(float dpi) { state().dpi = std::isfinite(dpi) && dpi > 0.0f ? dpi : 96.0f; }

int Screen::sleepTimeout() { return state().sleepTimeout; }
void Screen::setSleepTimeout(int value) { state().sleepTimeout = value; }

void Screen::reset() { state() = ScreenState{}; }

} // namespace eng
