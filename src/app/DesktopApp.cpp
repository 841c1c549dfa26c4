/*
 * Runs the game in an SDL window, tying the window, renderers, input and sound to one engine that
 * it does not own. Each pass of the frame loop drains the events, steps the engine, lets the
 * engine's render hook draw the scene and widgets, and then swaps the picture to the window.
 * Settings travel both ways: the file and the start options shape the window, and the state the
 * window really has is read back before saving. Callbacks given to the engine and platform share a
 * token that expires on closing, so they go quiet even if they outlive the window.
 */
#include "app/DesktopApp.h"

#include <SDL.h>
#include <epoxy/gl.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <system_error>

#include "platform/audio/AudioSystem.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/device/Application.h"
#include "platform/device/Device.h"
#include "platform/device/DisplaySettings.h"
#include "platform/device/Screen.h"
#include "platform/input/Input.h"
#include "platform/render/Camera.h"
#include "platform/render/RenderSettings.h"
#include "platform/store/KeyValueStore.h"

namespace app {

namespace {

// The yardstick for "was this asked for?" in open(). An option equal to its default counts as not
// asked for: with a saved width of 1920, passing 1280 still opens at 1920, while passing 1600
// wins.
const DesktopOptions kDefaults{};

} // namespace

DesktopApp::DesktopApp() = default;
// The engine must still exist at this point if the window is open, since close() may call it.
DesktopApp::~DesktopApp() { close(); }

bool DesktopApp::open(eng::Engine& engine, const DesktopOptions& options, std::string& error) {
    // Opening again first closes the earlier window. That also writes its settings, which has to
    // happen before settingsFile_ changes and the file is loaded below.
    close();
    error.clear();
    engine_ = &engine;
    settingsFile_ = options.settingsFile;
    settings_ = PlayerSettings{};
    if (!settingsFile_.empty()) {
        std::string problem;
        switch (settings_.load(settingsFile_, problem)) {
        case PlayerSettings::LoadResult::Loaded:
        case PlayerSettings::LoadResult::Missing: break;
        case PlayerSettings::LoadResult::Partial:
            eng::Log::warning("player settings: " + problem + " (defaults used for those)");
            break;
        case PlayerSettings::LoadResult::Malformed: {
            // Keep what was there for the player to look at; the next save writes a fresh file.
            std::filesystem::path keep = settingsFile_;
            keep += ".corrupt";
            std::error_code ec;
            // Passing ec keeps a failed copy from throwing; the warning then just leaves out the
            // kept file. An older .corrupt file is overwritten, so only the latest one remains.
            std::filesystem::copy_file(settingsFile_, keep, std::filesystem::copy_options::overwrite_existing, ec);
            eng::Log::warning("player settings: " + problem + "; defaults used" +
                              (ec ? std::string() : ", the old file is kept as " + keep.string()));
            // Drops whatever load() may have filled in before it gave up.
            settings_ = PlayerSettings{};
            break;
        }
        }
    }
    // Values asked for explicitly (not the defaults) win over saved ones.
    if (options.width != kDefaults.width || !settings_.present.width) settings_.width = options.width;
    if (options.height != kDefaults.height || !settings_.present.height) settings_.height = options.height;
    if (options.fullscreen != kDefaults.fullscreen || !settings_.present.fullscreen) settings_.fullscreen = options.fullscreen;
    if (options.vsync != kDefaults.vsync || !settings_.present.vsync) settings_.vsync = options.vsync;
    // Clamping follows the merge, so a saved size and a requested one meet the same limits.
    settings_.width = std::clamp(settings_.width, PlayerSettings::kMinWidth, PlayerSettings::kMaxSize);
    settings_.height = std::clamp(settings_.height, PlayerSettings::kMinHeight, PlayerSettings::kMaxSize);

    Window::Config wc;
    wc.width = settings_.width;
    wc.height = settings_.height;
    wc.fullscreen = settings_.fullscreen;
    wc.vsync = settings_.vsync;
    // Only the engine pointer needs undoing on failure here, since no hook, renderer or device has
    // been set up yet.
    if (!window_.open(wc, error)) {
        engine_ = nullptr;
        return false;
    }
    textures_.setRoot(engine.resources().root());
    uiTextures_.setRoot(engine.resources().root());
    // The renderers need the window's GL context, so they come after window_.open(). If either
    // fails, opened_ is still false and close() tears down without writing the settings file.
    if (!renderer_.init(textures_, error) || !ui_.init(uiTextures_, error)) {
        close();
        return false;
    }
    input_.open();
    std::string audioProblem;
    if (!audio_.open(audioProblem)) eng::Log::warning(audioProblem + "; the game plays silent");
    audio_.setMasterVolume(settings_.masterVolume);

    // Each open() makes a new token. Nothing here removes the hook from the engine, so one left
    // from an earlier open() still runs, but finds its own token expired.
    live_ = std::make_shared<bool>(true);
    std::weak_ptr<bool> live = live_;
    // Drawing happens in the engine's render step, after the late pass and before destruction.
    engine.addHook(eng::Engine::Hook::Render, [this, live] {
        // The token is tested first because the object behind "this" may be gone by then. The
        // second test keeps the scene from being drawn twice within one frame().
        if (live.expired() || drewThisFrame_) return;
        draw(frameDt_);
    });
    eng::RenderSettings::attach(engine);
    eng::AudioSystem::attach(engine);
    // This handler and the next are also cleared in close(), unlike the render hook, which relies
    // on the token alone.
    eng::Application::setShareHandler([this, live](const std::string& text) {
        if (!live.expired()) ui_.showNotice(text);
    });
    // The game's settings panel shows and changes the window's settings through the platform.
    eng::DisplaySettings::setHandler([this, live](const eng::DisplaySettings::Values& v) {
        if (!live.expired()) applyDisplaySettings(v);
    });
    // On the desktop the "device model" the game's first-run preset reads is the GL renderer:
    // a software renderer (llvmpipe, softpipe) there means the lightest preset.
    if (!window_.rendererName().empty()) eng::Device::setDeviceModel(window_.rendererName());
    // A reopened window must not inherit the quit request, lost focus or finished picture of the
    // one before.
    focused_ = true;
    quit_ = false;
    haveFrame_ = false;
    updateScreenSize();
    // updateScreenSize() sets the DPI only when the pixel size changed, so it is set here for a
    // window that happens to match the old size.
    eng::Screen::setDpi(window_.dpi());
    // From here on saveSettings() may write the file.
    opened_ = true;
    reportDisplay();
    eng::Log::info("window open: " + std::to_string(pixelWidth_) + "x" + std::to_string(pixelHeight_) + " pixels, " +
                   window_.rendererName());
    return true;
}

// Can be called repeatedly: without an open window it only forgets the engine. The order below
// matters, as each step relies on what is closed after it.
void DesktopApp::close() {
    if (!window_.isOpen()) {
        engine_ = nullptr;
        return;
    }
    // Saving reads the size from window_ and the volume from audio_, so it has to come before both
    // are closed.
    if (opened_) saveSettings();
    opened_ = false;
    // Expires the token before the teardown, so a callback arriving from now on does nothing.
    live_.reset();
    eng::Application::setShareHandler(nullptr);
    eng::DisplaySettings::setHandler(nullptr);
    if (screenSaverOff_) SDL_EnableScreenSaver();
    screenSaverOff_ = false;
    // GL objects can be deleted only while their context exists, so renderers and textures go
    // before window_.close().
    ui_.shutdown();
    renderer_.shutdown();
    textures_.clear();
    uiTextures_.clear();
    input_.close();
    audio_.close();
    window_.close();
    fingers_.clear();
    primaryFinger_ = -1;
    // focusChanged(false) paused the engine. That is undone here, or the engine would stay paused
    // for whoever uses it next.
    if (engine_ && !focused_) {
        engine_->setApplicationPaused(false);
        engine_->setApplicationFocus(true);
    }
    focused_ = true;
    engine_ = nullptr;
}

// Copies the state from the window and the sound output instead of trusting settings_, so a value
// they adjusted is kept as it really is. The report goes out even when nothing is written, which
// is the case without a settings file or before open() has finished.
void DesktopApp::saveSettings() {
    settings_.width = window_.windowedWidth();
    settings_.height = window_.windowedHeight();
    settings_.fullscreen = window_.fullscreen();
    settings_.vsync = window_.vsync();
    settings_.masterVolume = audio_.masterVolume();
    reportDisplay();
    if (settingsFile_.empty() || !opened_) return;
    std::string error;
    if (!settings_.save(settingsFile_, error)) eng::Log::warning("player settings not saved: " + error);
}

// The pixel size is read again at once, without waiting for the size event.
void DesktopApp::setFullscreen(bool on) {
    window_.setFullscreen(on);
    updateScreenSize();
    saveSettings();
}

void DesktopApp::setVsync(bool on) {
    window_.setVsync(on);
    saveSettings();
}

// Reads the volume back from the output and leaves the file alone; the next saveSettings() stores
// it.
void DesktopApp::setMasterVolume(float volume) {
    audio_.setMasterVolume(volume);
    settings_.masterVolume = audio_.masterVolume();
}

void DesktopApp::reportDisplay() {
    // The values are positional and must stay in the order of the fields of Values.
    eng::DisplaySettings::report({window_.windowedWidth(), window_.windowedHeight(), window_.fullscreen(), window_.vsync(),
                                  audio_.masterVolume()});
}

// Compares each value with the window's present one, so a panel that sends its whole set again
// causes no needless mode switch or file write.
void DesktopApp::applyDisplaySettings(const eng::DisplaySettings::Values& v) {
    bool windowChanged = false;
    if (v.width != window_.windowedWidth() || v.height != window_.windowedHeight()) {
        window_.setWindowedSize(v.width, v.height);
        windowChanged = true;
    }
    if (v.fullscreen != window_.fullscreen()) {
        window_.setFullscreen(v.fullscreen);
        windowChanged = true;
    }
    if (v.vsync != window_.vsync()) {
        window_.setVsync(v.vsync);
        windowChanged = true;
    }
    if (windowChanged) updateScreenSize();
    setMasterVolume(v.masterVolume);
    // A volume slider moves every frame while dragged: that is written when the window closes.
    if (windowChanged) saveSettings(); // also reports back what the window really took
    else reportDisplay();
}

// Refreshes the size that pointer conversion and drawing use. Screen and Camera are compared
// separately because either may have been changed without the other.
void DesktopApp::updateScreenSize() {
    window_.pixelSize(pixelWidth_, pixelHeight_);
    // Another window (a test, the driver) may have set the screen in between: compare each time.
    if (eng::Screen::width() != pixelWidth_ || eng::Screen::height() != pixelHeight_) {
        eng::Screen::setSize(pixelWidth_, pixelHeight_);
        eng::Screen::setDpi(window_.dpi());
    }
    if (eng::Camera::screenWidth() != pixelWidth_ || eng::Camera::screenHeight() != pixelHeight_)
        eng::Camera::setScreenSize(pixelWidth_, pixelHeight_);
}

// SDL counts window units down from the top, while the game counts pixels up from the bottom. With
// a ratio of 2 and a height of 1440 pixels, (100, 50) becomes (200, 1340).
eng::Vec2 DesktopApp::toPixels(float x, float y) const {
    const float ratio = window_.pixelRatio();
    return {x * ratio, static_cast<float>(pixelHeight_) - y * ratio};
}

// Gives a new finger the lowest free number from 1 up: with 1 and 2 down, lifting the first lets
// the next finger be 1 again. Without create an unknown finger yields -1, for example one that was
// down when focusChanged() emptied the list.
int DesktopApp::fingerPointer(std::int64_t id, bool create) {
    for (const auto& f : fingers_)
        if (f.id == id) return f.pointer;
    if (!create) return -1;
    int pointer = 1;
    while (std::any_of(fingers_.begin(), fingers_.end(), [pointer](const Finger& f) { return f.pointer == pointer; }))
        ++pointer;
    fingers_.push_back({id, pointer});
    return pointer;
}

// Minimising can bring both a minimise and a focus event; the second finds the state already
// changed and stops at the first line.
void DesktopApp::focusChanged(bool focused) {
    if (focused == focused_ || !engine_) return;
    focused_ = focused;
    if (!focused) {
        // Nothing may stay held while the player is away.
        input_.releaseAll();
        // releaseAll() covers named keys only, so the mouse buttons are let go separately.
        for (int b = 0; b < 3; ++b) eng::Input::setMouseButton(b, false);
        ui_.cancelPointers();
        fingers_.clear();
        primaryFinger_ = -1;
        engine_->setApplicationFocus(false);
        engine_->setApplicationPaused(true);
        audio_.setPaused(true);
    } else {
        // Coming back mirrors leaving: the pause is lifted before the focus is reported.
        engine_->setApplicationPaused(false);
        audio_.setPaused(false);
        engine_->setApplicationFocus(true);
    }
}

// Needs a non-null engine_, which frame() has checked. Whatever the window does not use itself
// goes on to input_.
void DesktopApp::handleEvent(const void* raw) {
    const SDL_Event& e = *static_cast<const SDL_Event*>(raw);
    const eng::Scene& scene = engine_->scene();
    const eng::Vec2 screen{static_cast<float>(pixelWidth_), static_cast<float>(pixelHeight_)};
    switch (e.type) {
    case SDL_QUIT: quit_ = true; return;
    case SDL_WINDOWEVENT:
        if (e.window.windowID != window_.id()) return;
        switch (e.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            if (followWindowFocus_ && !minimised_) focusChanged(true);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            if (followWindowFocus_) focusChanged(false);
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            minimised_ = true;
            if (followWindowFocus_) focusChanged(false);
            break;
        case SDL_WINDOWEVENT_RESTORED:
            minimised_ = false;
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            window_.sizeChanged(e.window.data1, e.window.data2);
            updateScreenSize();
            break;
        case SDL_WINDOWEVENT_LEAVE: ui_.pointerLeft(UiRenderer::kMouse); break;
        case SDL_WINDOWEVENT_CLOSE: quit_ = true; break;
        default: break;
        }
        return;
    case SDL_KEYDOWN:
        // Repeats are skipped so that holding the key toggles once. The event still reaches
        // input_, which swallows the Return of Alt+Enter but passes F11 on as a key.
        if (!e.key.repeat && (e.key.keysym.sym == SDLK_F11 ||
                              ((e.key.keysym.mod & KMOD_ALT) &&
                               (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER))))
            setFullscreen(!window_.fullscreen());
        input_.handle(e);
        return;
    case SDL_MOUSEMOTION: {
        // SDL also makes mouse events out of touches. The finger cases below already handle those,
        // so counting both would press everything twice.
        if (e.motion.which == SDL_TOUCH_MOUSEID) return;
        const eng::Vec2 p = toPixels(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
        eng::Input::setMousePosition(p);
        ui_.pointerMove(scene, UiRenderer::kMouse, p, screen);
        return;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        if (e.button.which == SDL_TOUCH_MOUSEID) return;
        const bool down = e.type == SDL_MOUSEBUTTONDOWN;
        const eng::Vec2 p = toPixels(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
        // The position is set before the button, so a click lands where it happened and not at the
        // last motion.
        eng::Input::setMousePosition(p);
        // The engine's order is left, right, middle, whereas SDL numbers the middle button before
        // the right one. Further buttons are dropped.
        const int button = e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_RIGHT ? 1
                                                             : e.button.button == SDL_BUTTON_MIDDLE   ? 2
                                                                                                      : -1;
        if (button < 0) return;
        eng::Input::setMouseButton(button, down);
        if (button == 0) {
            if (down) ui_.pointerDown(scene, UiRenderer::kMouse, p, screen);
            else ui_.pointerUp(scene, UiRenderer::kMouse, p, screen);
        }
        return;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
        // Finger positions run from 0 to 1 from the top left corner. On a 1280x720 screen (0.25,
        // 0.25) becomes (320, 540).
        const eng::Vec2 p{e.tfinger.x * screen.x, (1.0f - e.tfinger.y) * screen.y};
        const std::int64_t id = static_cast<std::int64_t>(e.tfinger.fingerId);
        const int pointer = fingerPointer(id, e.type == SDL_FINGERDOWN);
        if (pointer < 0) return;
        // The first finger down also works the pointer the game reads as the mouse.
        if (e.type == SDL_FINGERDOWN && primaryFinger_ < 0) primaryFinger_ = id;
        if (id == primaryFinger_) {
            eng::Input::setMousePosition(p);
            if (e.type != SDL_FINGERMOTION) eng::Input::setMouseButton(0, e.type == SDL_FINGERDOWN);
        }
        if (e.type == SDL_FINGERDOWN) ui_.pointerDown(scene, pointer, p, screen);
        else if (e.type == SDL_FINGERMOTION) ui_.pointerMove(scene, pointer, p, screen);
        else {
            // The widgets hear of the release before the pointer number is freed for another
            // finger.
            ui_.pointerUp(scene, pointer, p, screen);
            std::erase_if(fingers_, [id](const Finger& f) { return f.id == id; });
            // The mouse role is freed, not handed on: a finger still down stays a plain pointer,
            // and the next one to go down takes the role.
            if (id == primaryFinger_) primaryFinger_ = -1;
        }
        return;
    }
    default: input_.handle(e); return;
    }
}

// Marks the frame as drawn even when rendering is off, so frame() does not try again. The widgets
// go over the scene into the same frame, hence the order.
void DesktopApp::draw(double dt, bool forScreenshot) {
    drewThisFrame_ = true;
    if (!renderingEnabled_ || !engine_) return;
    updateScreenSize();
    // A screenshot reads the frame; a frame for the window goes straight there where it can.
    renderer_.renderScene(pixelWidth_, pixelHeight_, !forScreenshot);
    renderer_.bindFrame();
    ui_.draw(engine_->scene(), pixelWidth_, pixelHeight_, dt);
    haveFrame_ = true;
}

void DesktopApp::present() {
    renderer_.present(pixelWidth_, pixelHeight_);
    window_.swap();
}

// Events come first, so input reaches the very step that follows. The engine may close this window
// during its step, which is why the state is tested again afterwards.
bool DesktopApp::frame(double dt) {
    if (!window_.isOpen() || !engine_) return false;
    SDL_Event e;
    while (SDL_PollEvent(&e)) handleEvent(&e);
    if (quit_) return false;
    // Polling while unfocused would press the controller keys that focusChanged() has just
    // released.
    if (focused_) input_.update();
    const bool sleepless = eng::Screen::neverSleeps();
    // SDL is called only when the game's wish changes; screenSaverOff_ remembers the last state
    // set, and close() uses it to restore the screen saver.
    if (sleepless != screenSaverOff_) {
        if (sleepless) SDL_DisableScreenSaver();
        else SDL_EnableScreenSaver();
        screenSaverOff_ = sleepless;
    }
    updateScreenSize();
    // Both values must be set before the engine's step, because the render hook reads them during
    // it.
    frameDt_ = dt;
    drewThisFrame_ = false;
    if (focused_) engine_->frame(dt);
    if (!window_.isOpen()) return false; // closed from inside the frame
    warnWhileUnsaved();
    // A paused game (or an engine without the render step) is still drawn as it stands.
    if (!drewThisFrame_) draw(dt);
    if (renderingEnabled_) present();
    return !quit_ && !engine_->quitRequested();
}

// The store retries a failed save at the end of every frame, keeping the old file whole; until
// one succeeds the player is told (the log has the reason).
void DesktopApp::warnWhileUnsaved() {
    const eng::KeyValueStore& store = engine_->store();
    // Unsaved changes alone are no reason for a notice; a failed save must have left its message
    // as well.
    if (store.dirty() && !store.saveProblem().empty()) ui_.showNotice(kUnsavedNotice, 1.0);
}

// Returns 1 when no window is open. Time is measured from the start of one frame to the start of
// the next, so drawing, swapping and waiting all count towards dt.
int DesktopApp::runLoop() {
    if (!window_.isOpen()) return 1;
    const double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
    Uint64 last = SDL_GetPerformanceCounter();
    while (true) {
        if (!focused_) {
            // Nothing moves while away: wait for the window system instead of spinning.
            SDL_WaitEventTimeout(nullptr, 100);
            // Restarts the clock, so the time spent waiting is not fed to the game as one long
            // step.
            last = SDL_GetPerformanceCounter();
        }
        const Uint64 now = SDL_GetPerformanceCounter();
        const double dt = static_cast<double>(now - last) / frequency;
        last = now;
        if (!frame(dt)) break;
        const int target = eng::Application::targetFrameRate();
        // With vsync the swap already sets the pace. Otherwise the rest of the budget is slept
        // away: at a target of 60 with 5.2 ms spent, 16.67 - 5.2 leaves 11.47, cut to 11 ms. A
        // target of zero or less means no limit.
        if (target > 0 && !window_.vsync()) {
            const double budget = 1.0 / target;
            const double spent = static_cast<double>(SDL_GetPerformanceCounter() - now) / frequency;
            if (spent < budget) SDL_Delay(static_cast<Uint32>((budget - spent) * 1000.0));
        }
    }
    saveSettings();
    return 0;
}

bool DesktopApp::screenshot(const std::filesystem::path& file, std::string& error) {
    if (!window_.isOpen()) {
        error = "no window is open";
        return false;
    }
    if (!haveFrame_ || !renderingEnabled_ || renderer_.pictureInWindow()) {
        // Nothing drawn yet, or drawn into the window: draw the scene as it stands into the frame
        // (no time passes, so it is the picture the window shows).
        const bool was = renderingEnabled_;
        // draw() returns early while rendering is off, so it is switched on for this one picture
        // and then put back.
        renderingEnabled_ = true;
        draw(0.0, true);
        renderingEnabled_ = was;
    }
    std::vector<unsigned char> rgba;
    int w = 0, h = 0;
    if (!renderer_.readFrame(rgba, w, h)) {
        error = "the frame could not be read back";
        return false;
    }
    // The window shows the picture opaque, so the file does too.
    for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
    std::error_code ec;
    // A folder that cannot be made is not reported here; the write below then fails and gives the
    // message. A bare file name has no parent to create.
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    // Rows are packed without gaps at four bytes a pixel, so a width of 1280 gives a stride of
    // 5120.
    if (!stbi_write_png(file.string().c_str(), w, h, 4, rgba.data(), w * 4)) {
        error = file.string() + ": cannot be written";
        return false;
    }
    return true;
}

} // namespace app
