#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/AudioOutput.h"
#include "app/DesktopInput.h"
#include "app/PlayerSettings.h"
#include "app/Renderer.h"
#include "app/RendererTextures.h"
#include "app/UiRenderer.h"
#include "app/Window.h"
#include "platform/device/DisplaySettings.h"

namespace eng {
class Engine;
}

namespace app {

// How the windowed game starts. The player settings file, when it holds a value, wins over the
// width/height/fullscreen/vsync given here unless a value here differs from its default (so a
// size or fullscreen asked for on the command line still applies).
struct DesktopOptions {
    int width = 1280, height = 720;
    bool fullscreen = false;
    bool vsync = true;
    std::filesystem::path settingsFile; // player settings json (window size, fullscreen, vsync, master volume)
};

// The windowed game: an SDL window with an OpenGL 3.3 core context, the scene and widget
// renderers, keyboard, mouse, touch and controller input, and sound output, driving one engine.
//
// F11 and Alt+Enter toggle fullscreen. Losing focus (or being minimised) tells the engine
// (application focus, then pause), lets go of every key and pointer, silences the sound and stops
// stepping the game until focus comes back; the window keeps being redrawn.
class DesktopApp {
public:
    DesktopApp();
    ~DesktopApp();
    DesktopApp(const DesktopApp&) = delete;
    DesktopApp& operator=(const DesktopApp&) = delete;

    // Opens the window; false with a plain message in `error` when there is no display ("no
    // display found (DISPLAY/WAYLAND_DISPLAY unset) — run `skyramp --headless` for the headless
    // driver") or no usable OpenGL 3.3 driver. A missing sound device is only warned about.
    bool open(eng::Engine& engine, const DesktopOptions& options, std::string& error);
    // One frame: poll events (input, focus, resize, quit), engine.frame(dt), render, swap.
    // Returns false when the window closed (or the game asked to quit).
    bool frame(double dt);
    // Runs until quit with real frame times; returns the exit code (0).
    int runLoop();
    // Saves what the window shows (the last finished frame, widgets included) as PNG. False with
    // the reason in `error`.
    bool screenshot(const std::filesystem::path& file, std::string& error);
    // Saves the player settings and closes everything; the engine is left as it is.
    void close();

    bool isOpen() const { return window_.isOpen(); }
    bool focused() const { return focused_; }

    // Benchmarks and tests: frames that skip drawing (the game still runs).
    void setRenderingEnabled(bool on) { renderingEnabled_ = on; }
    bool renderingEnabled() const { return renderingEnabled_; }
    // Scripted runs and tests: with false, the window system's focus and minimise events are
    // ignored (other windows coming and going must not pause a script); focusChanged() still works.
    void setFollowWindowFocus(bool on) { followWindowFocus_ = on; }
    // The same switch under the name the script runner uses: false keeps a script going unfocused.
    void setPauseWhenUnfocused(bool on) { setFollowWindowFocus(on); }

    // Window state and the player's settings.
    void setFullscreen(bool on);
    void toggleFullscreen() { setFullscreen(!window_.fullscreen()); }
    void setVsync(bool on);
    void setMasterVolume(float volume);
    const PlayerSettings& playerSettings() const { return settings_; }
    // The drawable size in pixels (what the game's screen is).
    int pixelWidth() const { return pixelWidth_; }
    int pixelHeight() const { return pixelHeight_; }

    Window& window() { return window_; }
    Renderer& renderer() { return renderer_; }
    RendererTextures& sceneTextures() { return textures_; }
    UiRenderer& ui() { return ui_; }
    DesktopInput& input() { return input_; }
    AudioOutput& audio() { return audio_; }

    // Shown while progress cannot be saved.
    static constexpr const char* kUnsavedNotice = "Progress could not be saved - retrying";

    // Focus changes as the window system reports them (public so tests can play them through).
    void focusChanged(bool focused);

private:
    void handleEvent(const void* sdlEvent);
    void updateScreenSize();
    void draw(double dt, bool forScreenshot = false);
    void present();
    void saveSettings();
    void warnWhileUnsaved();
    void applyDisplaySettings(const eng::DisplaySettings::Values& v);
    void reportDisplay();
    eng::Vec2 toPixels(float windowX, float windowY) const;
    int fingerPointer(std::int64_t fingerId, bool create);

    eng::Engine* engine_ = nullptr;
    Window window_;
    RendererTextures textures_{true};
    RendererTextures uiTextures_{false};
    Renderer renderer_;
    UiRenderer ui_;
    DesktopInput input_;
    AudioOutput audio_;
    PlayerSettings settings_;
    std::filesystem::path settingsFile_;
    std::shared_ptr<bool> live_; // the engine's hooks hold a weak copy: they do nothing once closed

    bool opened_ = false; // open() finished: only then are the settings written back
    bool focused_ = true;
    bool minimised_ = false;
    bool quit_ = false;
    bool renderingEnabled_ = true;
    bool followWindowFocus_ = true;
    bool drewThisFrame_ = false;
    bool haveFrame_ = false;
    bool screenSaverOff_ = false;
    double frameDt_ = 0.0;
    int pixelWidth_ = 1, pixelHeight_ = 1;
    struct Finger {
        std::int64_t id;
        int pointer;
    };
    std::vector<Finger> fingers_;
    std::int64_t primaryFinger_ = -1; // the finger that also acts as the mouse
};

} // namespace app
