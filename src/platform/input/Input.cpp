/*
 * Turns key and button reports into a state that stays fixed for a frame. The setters write to a
 * pending side; beginFrame() compares it with the current side, derives the press and release
 * edges, then copies it over. The key and button getters read only what beginFrame() left.
 */
#include "platform/input/Input.h"

#include <set>
#include <string>

namespace eng {
namespace {
struct State {
    // The transparent std::less<> lets a string_view be looked up without building a std::string.
    std::set<std::string, std::less<>> held, pressed, released, next;
    bool mouseHeld[3] = {}, mouseNext[3] = {}, mousePressed[3] = {}, mouseReleased[3] = {};
    Vec2 mouse{0, 0};
};
State& st() {
    static State s;
    return s;
}
bool validButton(int b) { return b >= 0 && b < 3; }
} // namespace

bool Input::getKey(std::string_view key) { return st().held.count(key) > 0; }
bool Input::getKeyDown(std::string_view key) { return st().pressed.count(key) > 0; }
bool Input::getKeyUp(std::string_view key) { return st().released.count(key) > 0; }
bool Input::getMouseButton(int b) { return validButton(b) && st().mouseHeld[b]; }
bool Input::getMouseButtonDown(int b) { return validButton(b) && st().mousePressed[b]; }
bool Input::getMouseButtonUp(int b) { return validButton(b) && st().mouseReleased[b]; }
Vec2 Input::mousePosition() { return st().mouse; }
bool Input::anyKey() { return !st().held.empty(); }

void Input::setKey(std::string_view key, bool down) {
    if (down) st().next.emplace(key);
    else if (auto it = st().next.find(key); it != st().next.end()) st().next.erase(it);
}
void Input::setMouseButton(int b, bool down) {
    if (validButton(b)) st().mouseNext[b] = down;
}
void Input::setMousePosition(Vec2 p) { st().mouse = p; }
void Input::releaseAll() {
    // Only the pending side is cleared, so held keys still show up as released at the next
    // beginFrame().
    st().next.clear();
    for (bool& b : st().mouseNext) b = false;
}

void Input::beginFrame() {
    State& s = st();
    s.pressed.clear();
    s.released.clear();
    for (const auto& k : s.next)
        if (!s.held.count(k)) s.pressed.insert(k);
    for (const auto& k : s.held)
        if (!s.next.count(k)) s.released.insert(k);
    // Must follow both loops, which need the previous held set: with held {A} and next {A, D},
    // only D is pressed.
    s.held = s.next;
    for (int b = 0; b < 3; ++b) {
        s.mousePressed[b] = s.mouseNext[b] && !s.mouseHeld[b];
        s.mouseReleased[b] = !s.mouseNext[b] && s.mouseHeld[b];
        s.mouseHeld[b] = s.mouseNext[b];
    }
}

} // namespace eng
