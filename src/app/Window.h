#pragma once
#include <string>

struct SDL_Window;

namespace app {

// The game's one SDL window with its OpenGL 3.3 core context.
class Window {
public:
    struct Config {
        std::string title = "skyramp";
        int width = 1280, height = 720; // windowed size in screen points
        bool fullscreen = false;        // borderless, at the desktop's resolution
        bool vsync = true;
        bool hidden = false;            // benchmarks and tests may render without showing the window
    };

    Window() = default;
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Starts SDL video, opens the window and makes its context current. False with a plain
    // message when there is no display or the driver offers no OpenGL 3.3 core context.
    bool open(const Config& config, std::string& error);
    void close();
    bool isOpen() const { return window_ != nullptr; }

    // Why no window can be opened here, or "" when a display is there to try.
    static std::string missingDisplayReason();

    SDL_Window* handle() const { return window_; }
    unsigned id() const;

    void setFullscreen(bool on);
    void toggleFullscreen() { setFullscreen(!fullscreen_); }
    bool fullscreen() const { return fullscreen_; }
    // Falls back to no sync when the driver refuses; returns what is in effect.
    bool setVsync(bool on);
    bool vsync() const { return vsync_; }
    void setTitle(const std::string& title);

    // The window's size in screen points while windowed (what the player settings keep), and
    // the drawable size in pixels (what is rendered).
    int windowedWidth() const { return windowedWidth_; }
    // Sets the windowed size (applied at once while windowed, else on leaving fullscreen).
    void setWindowedSize(int width, int height);
    int windowedHeight() const { return windowedHeight_; }
    void pixelSize(int& width, int& height) const;
    // Drawable pixels per screen point (2 on a HiDPI display).
    float pixelRatio() const;
    float dpi() const;

    // Notes a size change reported by the window system (kept while windowed).
    void sizeChanged(int width, int height);

    void swap();
    // The renderer string of the context ("llvmpipe (LLVM 15.0.6, 256 bits)").
    const std::string& rendererName() const { return rendererName_; }

private:
    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    bool fullscreen_ = false;
    bool vsync_ = false;
    bool sdlStarted_ = false;
    int windowedWidth_ = 1280, windowedHeight_ = 720;
    std::string rendererName_;
};

} // namespace app
