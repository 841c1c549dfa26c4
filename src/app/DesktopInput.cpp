/*
 * Turns the keyboard and game controllers into the engine's named keys, and publishes the
 * controllers' analog values in GamepadAxes. Keyboard input comes in event by event, while
 * controllers are read together once per update and merged into one set of controls. Both paths
 * meet in one function that remembers which source holds a key, so the engine hears only changes
 * of the combined state. Focus loss and closing release whatever is still held.
 */
#include "app/DesktopInput.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/core/Log.h"
#include "platform/input/Input.h"

namespace app {

namespace {

// The order matters: keyName() expects the letters at 0 to 25 and the digits at 26 to 35, and
// held_ uses the same index. New names belong after those.
constexpr const char* kNames[DesktopInput::kKeyCount] = {
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R",
    "S", "T", "U", "V", "W", "X", "Y", "Z", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9",
    "Space", "Escape", "Return", "LeftShift", "RightShift", "LeftArrow", "RightArrow", "UpArrow", "DownArrow",
    "Tab", "F11",
    // The controller's menu keys: A (submit), B (back) and the four directions.
    "PadA", "PadB", "PadUp", "PadDown", "PadLeft", "PadRight"};

// Comparing pointers first is a shortcut for names that come from the table; strcmp catches equal
// text stored elsewhere.
int indexOf(const char* name) {
    for (int i = 0; i < DesktopInput::kKeyCount; ++i)
        if (kNames[i] == name || std::strcmp(kNames[i], name) == 0) return i;
    return -1;
}

// Swaps a literal for the table's own pointer, so a key is known by one address.
const char* named(const char* literal) {
    const int i = indexOf(literal);
    return i >= 0 ? kNames[i] : nullptr;
}

// Shares of full travel below which a trigger or stick counts as at rest.
constexpr float kStickDeadZone = 0.15f;
constexpr float kTriggerDeadZone = 0.05f;
// Applied to values already rescaled by stickValue() and triggerValue(): a stick counts as pressed
// beyond 0.5 * 0.85 + 0.15 = 0.575 of its travel.
constexpr float kDigitalThreshold = 0.5f;

} // namespace

DesktopInput::~DesktopInput() { close(); }

const char* const* DesktopInput::keyNames() { return kNames; }

// SDL's codes for letters and for digits are consecutive, so the offset gives the index: SDLK_c is
// 2, "C", and SDLK_7 is 26 + 7 = 33, "7". Keys the game does not know yield null, which handle()
// ignores.
const char* DesktopInput::keyName(std::int32_t code) {
    if (code >= SDLK_a && code <= SDLK_z) return kNames[code - SDLK_a];
    if (code >= SDLK_0 && code <= SDLK_9) return kNames[26 + (code - SDLK_0)];
    switch (code) {
    case SDLK_SPACE: return named("Space");
    case SDLK_ESCAPE: return named("Escape");
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return named("Return");
    case SDLK_LSHIFT: return named("LeftShift");
    case SDLK_RSHIFT: return named("RightShift");
    case SDLK_LEFT: return named("LeftArrow");
    case SDLK_RIGHT: return named("RightArrow");
    case SDLK_UP: return named("UpArrow");
    case SDLK_DOWN: return named("DownArrow");
    case SDLK_TAB: return named("Tab");
    case SDLK_F11: return named("F11");
    default: return nullptr;
    }
}

// What lies beyond the dead zone is stretched back to 0 to 1, so the value starts without a jump.
// Half travel gives (0.5 - 0.05) / 0.95, about 0.47.
float DesktopInput::triggerValue(int raw) {
    const float v = std::clamp(static_cast<float>(raw) / 32767.0f, 0.0f, 1.0f);
    return v < kTriggerDeadZone ? 0.0f : (v - kTriggerDeadZone) / (1.0f - kTriggerDeadZone);
}

// Works on the magnitude and puts the sign back: half travel to the left gives about -0.41. The
// clamp matters for a raw -32768, which would fall just below -1.
float DesktopInput::stickValue(int raw) {
    const float v = std::clamp(static_cast<float>(raw) / 32767.0f, -1.0f, 1.0f);
    const float a = std::fabs(v);
    if (a < kStickDeadZone) return 0.0f;
    return std::copysign((a - kStickDeadZone) / (1.0f - kStickDeadZone), v);
}

void DesktopInput::open() {
    if (started_) return;
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        eng::Log::warning(std::string("game controllers are not available: ") + SDL_GetError());
        return;
    }
    // Set only on success, so a failed open() can be tried again and close() does not quit a
    // subsystem it never started.
    started_ = true;
    // Devices attached at start arrive as "device added" events too; opening is idempotent.
    for (int i = 0; i < SDL_NumJoysticks(); ++i) addController(i);
}

// Handles are closed before the subsystem they belong to. Resetting the axes keeps the last stick
// position from steering on.
void DesktopInput::close() {
    releaseAll();
    for (auto& c : controllers_) SDL_GameControllerClose(c.handle);
    controllers_.clear();
    GamepadAxes::current() = GamepadAxes{};
    if (started_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    started_ = false;
}

void DesktopInput::addController(int deviceIndex) {
    if (!SDL_IsGameController(deviceIndex)) return;
    // Device indices shift as controllers come and go, whereas the instance id stays with one
    // connection, so duplicates are found by the id.
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    for (const auto& c : controllers_)
        if (c.instanceId == id) return;
    SDL_GameController* pad = SDL_GameControllerOpen(deviceIndex);
    if (!pad) {
        eng::Log::warning(std::string("game controller not opened: ") + SDL_GetError());
        return;
    }
    controllers_.push_back({pad, SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad))});
    const char* name = SDL_GameControllerName(pad);
    eng::Log::info(std::string("game controller connected: ") + (name ? name : "unnamed"));
}

// Takes an instance id, which is what SDL sends on removal, unlike the device index sent on
// arrival. Controls held on the lost controller are released by the next update(), since it no
// longer adds to them.
void DesktopInput::removeController(std::int32_t instanceId) {
    auto it = std::find_if(controllers_.begin(), controllers_.end(),
                           [instanceId](const Controller& c) { return c.instanceId == instanceId; });
    if (it == controllers_.end()) return;
    SDL_GameControllerClose(it->handle);
    controllers_.erase(it);
    eng::Log::info("game controller disconnected");
}

// Each source has its own bit. If Space is held on the keyboard and by the controller's B button,
// letting go of one leaves the other's bit set, and the engine sees the release only when both are
// gone.
void DesktopInput::setKey(const char* name, Source source, bool down) {
    const int i = indexOf(name);
    if (i < 0) return;
    const bool before = held_[i] != 0;
    if (down) held_[i] = static_cast<std::uint8_t>(held_[i] | source);
    else held_[i] = static_cast<std::uint8_t>(held_[i] & ~source);
    const bool after = held_[i] != 0;
    if (before != after) eng::Input::setKey(kNames[i], after);
}

// Returns true for the event kinds dealt with here, even when the key has no name in the table.
bool DesktopInput::handle(const SDL_Event& e) {
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        if (e.key.repeat) return true;
        const bool down = e.type == SDL_KEYDOWN;
        // Alt+Enter toggles fullscreen; the game should not also see Return (which skips the
        // start intro). The window's refocus after the switch replays the keys still held, Return
        // before Alt and so without Alt in the event's own modifiers: the keyboard's present state
        // has Alt by the time the event is read.
        if (down && ((e.key.keysym.mod | SDL_GetModState()) & KMOD_ALT) &&
            (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER))
            return true;
        // Only the press of Alt+Enter is dropped above. Releases get through whatever Alt does, so
        // Return cannot stay held.
        if (const char* name = keyName(e.key.keysym.sym)) setKey(name, Keyboard, down);
        return true;
    }
    case SDL_CONTROLLERDEVICEADDED:
        addController(e.cdevice.which);
        return true;
    case SDL_CONTROLLERDEVICEREMOVED:
        removeController(e.cdevice.which);
        return true;
    case SDL_CONTROLLERAXISMOTION:
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        return true; // read in update(), all together
    default:
        return false;
    }
}

// Starts from empty axes on each call, so a control that is no longer pushed falls back without
// being tracked.
void DesktopInput::update() {
    GamepadAxes axes;
    for (const auto& c : controllers_) {
        SDL_GameController* p = c.handle;
        const float throttle = triggerValue(SDL_GameControllerGetAxis(p, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
        const float brake = triggerValue(SDL_GameControllerGetAxis(p, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
        const float steer = stickValue(SDL_GameControllerGetAxis(p, SDL_CONTROLLER_AXIS_LEFTX));
        const float stickY = stickValue(SDL_GameControllerGetAxis(p, SDL_CONTROLLER_AXIS_LEFTY)); // down is positive
        // With several controllers plugged in, whichever is pushed furthest drives.
        axes.connected = true;
        axes.throttle = std::max(axes.throttle, throttle);
        axes.brake = std::max(axes.brake, brake);
        // Compares sizes but keeps the sign: -0.8 from one controller beats 0.5 from another.
        if (std::fabs(steer) > std::fabs(axes.steer)) axes.steer = steer;
        auto button = [p](SDL_GameControllerButton b) { return SDL_GameControllerGetButton(p, b) != 0; };
        axes.nitro |= button(SDL_CONTROLLER_BUTTON_A);
        axes.handbrake |= button(SDL_CONTROLLER_BUTTON_B);
        axes.pause |= button(SDL_CONTROLLER_BUTTON_START);
        axes.camera |= button(SDL_CONTROLLER_BUTTON_Y);
        axes.lookBack |= button(SDL_CONTROLLER_BUTTON_X);
        axes.up |= button(SDL_CONTROLLER_BUTTON_DPAD_UP) || stickY < -kDigitalThreshold;
        axes.down |= button(SDL_CONTROLLER_BUTTON_DPAD_DOWN) || stickY > kDigitalThreshold;
        axes.left |= button(SDL_CONTROLLER_BUTTON_DPAD_LEFT) || steer < -kDigitalThreshold;
        axes.right |= button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT) || steer > kDigitalThreshold;
        // The directional pad comes after the merge and sets full deflection, overriding the
        // analog value. With left and right both down on one controller, right wins because it is
        // written last.
        if (button(SDL_CONTROLLER_BUTTON_DPAD_LEFT)) axes.steer = -1.0f;
        if (button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT)) axes.steer = 1.0f;
        if (button(SDL_CONTROLLER_BUTTON_DPAD_UP)) axes.throttle = 1.0f;
        if (button(SDL_CONTROLLER_BUTTON_DPAD_DOWN)) axes.brake = 1.0f;
    }
    GamepadAxes::current() = axes;
    // The same controls as keys, so that code reading only the keyboard (menus, pause, the
    // keyboard driving scheme) works from a controller as well.
    setKey("UpArrow", Pad, axes.throttle > kDigitalThreshold);
    setKey("DownArrow", Pad, axes.brake > kDigitalThreshold);
    setKey("LeftArrow", Pad, axes.steer < -kDigitalThreshold);
    setKey("RightArrow", Pad, axes.steer > kDigitalThreshold);
    setKey("LeftShift", Pad, axes.nitro);
    setKey("Space", Pad, axes.handbrake);
    setKey("Escape", Pad, axes.pause);
    setKey("C", Pad, axes.camera);
    setKey("B", Pad, axes.lookBack);
    // Menus read these (the driving keys above stay as they are in a race).
    setKey("PadA", Pad, axes.nitro);
    setKey("PadB", Pad, axes.handbrake);
    setKey("PadUp", Pad, axes.up);
    setKey("PadDown", Pad, axes.down);
    setKey("PadLeft", Pad, axes.left);
    setKey("PadRight", Pad, axes.right);
}

// Clears both sources at once. A controller button still held is pressed again by the next
// update(), while a keyboard key needs a new press event, as repeats are ignored.
void DesktopInput::releaseAll() {
    for (int i = 0; i < kKeyCount; ++i) {
        if (held_[i]) eng::Input::setKey(kNames[i], false);
        held_[i] = 0;
    }
}

} // namespace app
