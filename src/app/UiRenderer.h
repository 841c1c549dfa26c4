#pragma once
#include <string>
#include <vector>

#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/ui/Widget.h"

struct ImDrawList;
struct ImFont;
struct ImGuiContext;

namespace eng {
class Scene;
class Selectable;
class Dropdown;
class Image;
class Text;
class Scrollbar;
class Slider;
class Toggle;
class Button;
} // namespace eng

namespace app {

class RendererTextures;

// Draws the scene's screen widgets with Dear ImGui's draw lists at their anchored rectangles
// (scaled with the window through their canvases), and routes mouse and finger presses to them.
//
// Pointer positions are pixels from the bottom-left corner of the drawable (the engine's
// convention), and every pointer acts as a finger would: the selectable under a pointer going
// down is pressed while the pointer stays down, and a button, toggle or drop-down acts when the
// pointer comes up over the same selectable. Several fingers may hold several buttons at once.
class UiRenderer {
public:
    static constexpr int kMouse = 0; // pointer id of the mouse; fingers use 1 and up

    UiRenderer() = default;
    ~UiRenderer();
    UiRenderer(const UiRenderer&) = delete;
    UiRenderer& operator=(const UiRenderer&) = delete;

    // Needs the window's GL context current. Fonts: DejaVu Sans (regular and bold) from the
    // system's fonts-dejavu-core when present, else ImGui's built-in font.
    bool init(RendererTextures& textures, std::string& error);
    void shutdown();
    bool ready() const { return context_ != nullptr; }

    // Draws every widget into the bound framebuffer of width × height pixels.
    void draw(const eng::Scene& scene, int width, int height, double dt);

    void pointerDown(const eng::Scene& scene, int pointer, eng::Vec2 position, eng::Vec2 screen);
    void pointerMove(const eng::Scene& scene, int pointer, eng::Vec2 position, eng::Vec2 screen);
    void pointerUp(const eng::Scene& scene, int pointer, eng::Vec2 position, eng::Vec2 screen);
    // A pointer that leaves the window (the mouse) stops hovering.
    void pointerLeft(int pointer);
    // Lets go of every pointer without clicking (focus lost, scene change).
    void cancelPointers();

    // A short message over the game (the share sheet), for `seconds` of real time.
    void showNotice(std::string text, double seconds = 4.0);
    // The notice on screen now, or "".
    std::string visibleNotice() const { return noticeLeft_ > 0.0 ? notice_ : std::string(); }

    // The drop-down whose list is open, or null, and where its option rows lie.
    const eng::Dropdown* openDropdown() const { return open_.get(); }
    eng::ScreenRect optionRect(int index, eng::Vec2 screen) const;

    // Where a scroll bar's handle lies inside its rectangle.
    static eng::ScreenRect scrollbarHandle(const eng::Scrollbar& bar, const eng::ScreenRect& rect);
    // The value a pointer at `p` gives a scroll bar (grabbing its handle `grab` pixels off centre).
    static float scrollbarValueAt(const eng::Scrollbar& bar, const eng::ScreenRect& rect, eng::Vec2 p, float grab);
    static float sliderValueAt(const eng::Slider& slider, const eng::ScreenRect& rect, eng::Vec2 p);

    // Screen pixels per canvas unit for a widget (its root canvas's scale times the local scales
    // on the way down).
    static float pixelScale(const eng::Widget& widget, eng::Vec2 screen);

    // The points (unit square, y up) of the visible part of a filled image, as a fan around the
    // first point. Empty when nothing shows.
    static void fillPolygon(const eng::Image& image, std::vector<eng::Vec2>& out);

    // A text with rich-text tags (<b>, <i>, <color=...>, <size=...>) taken out.
    static void stripTags(const std::string& in, std::string& out);

private:
    struct Pointer {
        int id = 0;
        bool down = false;
        eng::Vec2 position{0.0f};
        eng::Ref<eng::Selectable> over;    // under the pointer
        eng::Ref<eng::Selectable> target;  // went down on it
        int option = -1;                   // went down on this row of the open drop-down
        float grab = 0.0f;                 // scroll bar: pixels off the handle's centre
        bool consumed = false;             // the press only closed a drop-down list
    };
    Pointer& pointer(int id);
    eng::Selectable* hit(const eng::Scene& scene, eng::Vec2 p, eng::Vec2 screen) const;
    int optionAt(eng::Vec2 p, eng::Vec2 screen) const;
    void drag(Pointer& ptr, eng::Vec2 screen);
    void refreshFlags();

    void drawWidget(ImDrawList& list, eng::Widget& w, eng::Vec2 screen);
    void drawImage(ImDrawList& list, const eng::Image& image, const eng::ScreenRect& r, eng::Vec4 tint, float height);
    void drawText(ImDrawList& list, const eng::Text& text, const eng::ScreenRect& r, float alpha, float scale, float height);
    void drawTextBlock(ImDrawList& list, const char* text, float pixelSize, bool bold, int alignment,
                       const eng::ScreenRect& r, unsigned color, float height);
    void drawDropdownList(ImDrawList& list, eng::Vec2 screen);
    void drawNotice(ImDrawList& list, eng::Vec2 screen);
    // Where the keyboard or controller focus is.
    void drawFocusRing(ImDrawList& list, const eng::Selectable& s, eng::Vec2 screen);
    ImFont* fontFor(float pixelSize, bool bold) const;

    ImGuiContext* context_ = nullptr;
    RendererTextures* textures_ = nullptr;
    struct BakedFont {
        ImFont* font;
        float size;
        bool bold;
    };
    std::vector<BakedFont> fonts_;
    std::vector<Pointer> pointers_;
    std::vector<eng::Ref<eng::Selectable>> flagged_;
    eng::Ref<eng::Dropdown> open_;
    std::string notice_;
    double noticeLeft_ = 0.0;
    // Scratch kept between frames so that drawing does not allocate once warmed up.
    std::string scratch_;
    std::vector<eng::Vec2> polygon_;
    struct Line {
        const char* begin;
        const char* end;
        float width;
    };
    std::vector<Line> lines_;
};

} // namespace app
