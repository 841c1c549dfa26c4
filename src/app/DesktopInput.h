#pragma once
#include <cstdint>
#include <vector>

union SDL_Event;
struct _SDL_GameController;

namespace app {

// What the game controller in use reports, in the terms the driving code wants. Updated by the
// window once per frame before the game runs; all zero while no controller is plugged in. Free of
// engine and SDL types so that the game's control code can read it directly.
struct GamepadAxes {
    bool connected = false;
    float throttle = 0.0f; // right trigger, 0..1
    float brake = 0.0f;    // left trigger, 0..1
    float steer = 0.0f;    // left stick, -1 (left) .. 1 (right), with a dead zone
    bool nitro = false;    // south face button (A / cross)
    bool handbrake = false; // east face button (B / circle)
    bool pause = false;    // start
    bool camera = false;   // north face button (Y / triangle): next camera
    bool lookBack = false; // west face button (X / square)
    // Menu directions: d-pad or left stick pushed past half way.
    bool up = false, down = false, left = false, right = false;

    static GamepadAxes& current() {
        static GamepadAxes state;
        return state;
    }
};

// Turns SDL keyboard and controller events into the engine's named keys, and keeps the
// controllers that are plugged in (also while the game runs).
class DesktopInput {
public:
    DesktopInput() = default;
    ~DesktopInput();
    DesktopInput(const DesktopInput&) = delete;
    DesktopInput& operator=(const DesktopInput&) = delete;

    // Starts SDL's controller support and opens the controllers already attached.
    void open();
    void close();

    // Keyboard and controller events; true when the event was one of them.
    bool handle(const SDL_Event& event);
    // Reads the controller axes into GamepadAxes::current() and mirrors the buttons onto keys.
    void update();
    // Lets go of every key and button (focus lost: no key may stay stuck down).
    void releaseAll();

    // The engine's name for an SDL key code, or null when the game has no use for the key.
    static const char* keyName(std::int32_t sdlKeycode);
    // Trigger and stick values from raw controller readings (-32768..32767).
    static float triggerValue(int raw);
    static float stickValue(int raw);

    int controllerCount() const { return static_cast<int>(controllers_.size()); }

    // The engine key names this back end reports, in a fixed order.
    static constexpr int kKeyCount = 53;
    static const char* const* keyNames();

private:
    enum Source : std::uint8_t { Keyboard = 1, Pad = 2 };
    void setKey(const char* name, Source source, bool down);
    void addController(int deviceIndex);
    void removeController(std::int32_t instanceId);

    struct Controller {
        _SDL_GameController* handle;
        std::int32_t instanceId;
    };
    std::vector<Controller> controllers_;
    bool started_ = false;
    // Which source holds each key down: a key stays down while the keyboard or the controller
    // holds it, so the controller's buttons never release a key the player still presses.
    std::uint8_t held_[kKeyCount] = {};
};

} // namespace app
