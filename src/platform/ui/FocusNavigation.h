#pragma once
#include <string_view>
#include <vector>

#include "platform/core/Math.h"

namespace eng {

class Scene;
class Selectable;
class FocusScope;

// Keyboard and controller focus over a screen's widgets. Within the topmost active FocusScope,
// the usable selectables (active, enabled, interactable) can hold the focus:
//   arrows (or the controller's d-pad and stick) move it to the nearest selectable that way;
//   Tab moves it on in reading order, Shift+Tab back (both wrap);
//   Return (the controller's A) presses the focused button or toggle, or steps a drop-down on;
//   Left/Right on a focused slider change its value instead of moving;
//   Escape (the controller's B) runs the scope's onBack.
// The focus is shown (ringVisible) from the first of these keys until the pointer is used; a key
// that only makes it visible does nothing else, so a stray Return never presses a hidden focus.
class FocusNavigation {
public:
    // One navigation step for the scene; runs at most once per frame (scopes call it).
    static void step(Scene& scene);

    // The focused selectable, or null (no scope open, or nothing usable in it).
    static Selectable* focused();
    static bool ringVisible();
    // The window reports a pointer press (on `pressed`, or on nothing): the ring hides until the
    // next navigation key, and a press on a focusable selectable moves the focus there.
    static void pointerPressed(const Scene& scene, Selectable* pressed);
    // Moves the focus (and shows it); false when `s` is not focusable now.
    static bool focus(Scene& scene, Selectable& s);

    // The topmost active scope, or null.
    static FocusScope* topScope(const Scene& scene);
    // The selectables that can take the focus under `scope`, in drawing order.
    static std::vector<Selectable*> candidates(const Scene& scene, const FocusScope& scope);
    // The best of `candidates` from `from` in direction `dir` (screen pixels, y up), or null.
    static Selectable* nearestInDirection(const std::vector<Selectable*>& candidates, const Selectable& from, Vec2 dir,
                                          Vec2 screen);

    // The engine key names read here, for back ends that report them.
    static constexpr std::string_view kPadSubmit = "PadA";
    static constexpr std::string_view kPadBack = "PadB";
    static constexpr std::string_view kPadUp = "PadUp";
    static constexpr std::string_view kPadDown = "PadDown";
    static constexpr std::string_view kPadLeft = "PadLeft";
    static constexpr std::string_view kPadRight = "PadRight";

    // Forgets the focus (engine start).
    static void reset();
};

} // namespace eng
