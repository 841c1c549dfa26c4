/*
 * Opens the SDL window with its OpenGL context, presents frames, and closes both again. Opening
 * begins by closing whatever was there, and a failure after video has started goes back through
 * close(), so a half-built window is not left behind. The windowed size is remembered apart from
 * the window's real size, because fullscreen changes the latter and leaving it has to restore the
 * former. The other methods accept a closed window: they do nothing or return a neutral value.
 */
#include "app/Window.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdlib>

namespace app {

namespace {

// A variable that is set but empty counts as unset, so DISPLAY="" reads as no display.
bool envSet(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

} // namespace

Window::~Window() { close(); }

std::string Window::missingDisplayReason() {
    // A chosen video driver (offscreen, kmsdrm) is the user's call; let SDL try it.
    if (envSet("SDL_VIDEODRIVER")) return {};
    if (envSet("DISPLAY") || envSet("WAYLAND_DISPLAY")) return {};
    return "no display found (DISPLAY/WAYLAND_DISPLAY unset) — run `skyramp --headless` for the headless driver";
}

bool Window::open(const Config& config, std::string& error) {
    // This also clears fullscreen_; otherwise setFullscreen(true) at the end could take the new
    // window for one already switched.
    close();
    if (std::string why = missingDisplayReason(); !why.empty()) {
        error = why;
        return false;
    }
    // Touch screens report fingers; the game wants them as fingers, not as a second mouse.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    // Keep the compositor running for other windows; the game stops its own screen saver when asked.
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = std::string("cannot open the display: ") + SDL_GetError();
        return false;
    }
    // SDL counts subsystem starts, so this flag records that exactly one quit is owed. It is still
    // false on the failure path above, where there is nothing to undo.
    sdlStarted_ = true;
    // SDL reads these attributes while creating the window and the context, so they have to be set
    // before both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    // The scene and widgets are drawn off screen; the window only receives the finished picture.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);

    // A request for 100 × 100 becomes 320 × 240, the same floor given to SDL as the window's
    // minimum size below.
    windowedWidth_ = std::clamp(config.width, 320, 16384);
    windowedHeight_ = std::clamp(config.height, 240, 16384);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    flags |= config.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
    window_ = SDL_CreateWindow(config.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, windowedWidth_,
                               windowedHeight_, flags);
    if (!window_) {
        // The message is taken before close(), whose own SDL calls may replace SDL's last error.
        error = std::string("cannot open a window: ") + SDL_GetError();
        close();
        return false;
    }
    SDL_SetWindowMinimumSize(window_, 320, 240);
    context_ = SDL_GL_CreateContext(window_);
    if (!context_) {
        error = std::string("no OpenGL 3.3 core context: ") + SDL_GetError();
        close();
        return false;
    }
    SDL_GL_MakeCurrent(window_, context_);
    // epoxy reports ten times the major version plus the minor one, from the current context: 3.1
    // gives 31, which the message splits back into "3.1".
    if (epoxy_gl_version() < 33) {
        error = "the OpenGL driver offers version " + std::to_string(epoxy_gl_version() / 10) + "." +
                std::to_string(epoxy_gl_version() % 10) + "; skyramp needs 3.3";
        close();
        return false;
    }
    if (const auto* r = glGetString(GL_RENDERER)) rendererName_ = reinterpret_cast<const char*>(r);
    // The swap interval belongs to the current context, so this cannot move above
    // SDL_GL_MakeCurrent.
    setVsync(config.vsync);
    if (config.fullscreen) setFullscreen(true);
    return true;
}

// Releases in reverse order of creation: context, window, video subsystem. Each step is guarded
// and resets its member, so a second call or a partly finished open() is handled.
void Window::close() {
    if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    context_ = nullptr;
    if (window_) SDL_DestroyWindow(window_);
    window_ = nullptr;
    if (sdlStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    sdlStarted_ = false;
    fullscreen_ = false;
}

unsigned Window::id() const { return window_ ? SDL_GetWindowID(window_) : 0; }

void Window::setFullscreen(bool on) {
    if (!window_ || on == fullscreen_) return;
    // The flag follows only a switch that SDL accepted, so fullscreen() keeps telling the real
    // state after a refusal.
    if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0) fullscreen_ = on;
    // Picks up a size that setWindowedSize() stored during fullscreen.
    if (!fullscreen_) SDL_SetWindowSize(window_, windowedWidth_, windowedHeight_);
}

bool Window::setVsync(bool on) {
    if (!window_) return false;
    // Adaptive sync first (tears instead of halving the rate on a missed frame), then plain.
    if (on) vsync_ = SDL_GL_SetSwapInterval(-1) == 0 || SDL_GL_SetSwapInterval(1) == 0;
    else vsync_ = SDL_GL_SetSwapInterval(0) != 0; // a driver that insists on sync keeps it
    return vsync_;
}

void Window::setTitle(const std::string& title) {
    if (window_) SDL_SetWindowTitle(window_, title.c_str());
}

// Neither result is below 1, even with no window, so callers may divide by them.
void Window::pixelSize(int& width, int& height) const {
    width = height = 1;
    if (window_) SDL_GL_GetDrawableSize(window_, &width, &height);
    width = std::max(width, 1);
    height = std::max(height, 1);
}

// Taken from the widths alone: 2560 pixels across 1280 points gives 2.
float Window::pixelRatio() const {
    if (!window_) return 1.0f;
    int w = 1, h = 1, pw = 1, ph = 1;
    SDL_GetWindowSize(window_, &w, &h);
    pixelSize(pw, ph);
    return w > 0 ? static_cast<float>(pw) / static_cast<float>(w) : 1.0f;
}

// A failed query or a reading of 1 or less falls back to 96, which becomes 192 at a pixel ratio of
// 2.
float Window::dpi() const {
    float ddpi = 0, hdpi = 0, vdpi = 0;
    if (window_ && SDL_GetDisplayDPI(SDL_GetWindowDisplayIndex(window_), &ddpi, &hdpi, &vdpi) == 0 && ddpi > 1.0f)
        return ddpi * pixelRatio();
    return 96.0f * pixelRatio();
}

// Fullscreen, maximized and minimized sizes are ignored, so the last ordinary size survives for
// restoring and for the settings.
void Window::sizeChanged(int width, int height) {
    if (fullscreen_ || !window_) return;
    if (SDL_GetWindowFlags(window_) & (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED)) return;
    windowedWidth_ = width;
    windowedHeight_ = height;
}

void Window::swap() {
    if (window_) SDL_GL_SwapWindow(window_);
}

void Window::setWindowedSize(int width, int height) {
    windowedWidth_ = std::clamp(width, 320, 16384);
    windowedHeight_ = std::clamp(height, 240, 16384);
    if (window_ && !fullscreen_) SDL_SetWindowSize(window_, windowedWidth_, windowedHeight_);
}

} // namespace app
