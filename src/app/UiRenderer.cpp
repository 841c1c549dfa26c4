/*
 * Draws a scene's widgets through Dear ImGui's draw lists and turns pointer events into hover,
 * press, drag and drop-down choices. init() sets up the context and fonts and must succeed before
 * draw() shows anything. The pointer methods record what each finger or the mouse is over and has
 * pressed, and refreshFlags() copies that onto the widgets. draw() then paints the widgets in
 * order, with the focus ring, the open drop-down list and the notice above them. Input and drawing
 * share open_ and the same rectangle helpers, so a press lands on what is seen.
 */
#include "app/UiRenderer.h"

#include <imgui.h>
#include <imgui_impl_opengl3.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <filesystem>

#include "app/RendererTextures.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Dropdown.h"
#include "platform/ui/FocusNavigation.h"
#include "platform/ui/Image.h"
#include "platform/ui/Scrollbar.h"
#include "platform/ui/Selectable.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "platform/ui/Toggle.h"

namespace app {

namespace {

using eng::ScreenRect;
using eng::Vec2;
using eng::Vec4;

constexpr const char* kFontRegular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kFontBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
// Baked sizes; text between them is scaled down from the next larger one, which stays sharp.
constexpr float kBakedSizes[] = {16.0f, 32.0f, 64.0f};
constexpr float kPi = 3.14159265358979f;

ImU32 toU32(Vec4 c) {
    return ImGui::ColorConvertFloat4ToU32(ImVec4(std::clamp(c.r, 0.0f, 1.0f), std::clamp(c.g, 0.0f, 1.0f),
                                                 std::clamp(c.b, 0.0f, 1.0f), std::clamp(c.a, 0.0f, 1.0f)));
}

// ImGui's y runs down from the top; the widgets' rectangles run up from the bottom.
ImVec2 topLeft(const ScreenRect& r, float height) { return ImVec2(r.x, height - r.y - r.height); }
// With a height of 720, a rectangle at y = 100 that is 50 high runs from 570 (top) to 620 (bottom)
// in ImGui's pixels.
ImVec2 bottomRight(const ScreenRect& r, float height) { return ImVec2(r.x + r.width, height - r.y); }

// Where a ray from `c` at angle `a` (radians, y up) leaves the unit square.
Vec2 toEdge(Vec2 c, float a) {
    // Each test gives the distance to the wall the ray faces on that axis, and the nearest wall
    // wins. Components near zero are left out, as they would divide by almost nothing. From (0.5,
    // 0.5) at angle 0, t is 0.5 and the ray leaves at (1, 0.5).
    const Vec2 d{std::cos(a), std::sin(a)};
    float t = FLT_MAX;
    if (d.x > 1e-6f) t = std::min(t, (1.0f - c.x) / d.x);
    if (d.x < -1e-6f) t = std::min(t, -c.x / d.x);
    if (d.y > 1e-6f) t = std::min(t, (1.0f - c.y) / d.y);
    if (d.y < -1e-6f) t = std::min(t, -c.y / d.y);
    if (t == FLT_MAX) t = 0.0f;
    return glm::clamp(c + d * t, Vec2(0.0f), Vec2(1.0f));
}

// The walk goes on to the root and overwrites found, so the outermost of nested canvases wins;
// null when there is none.
const eng::Canvas* rootCanvasOf(const eng::GameObject& g) {
    const eng::Canvas* found = nullptr;
    for (const eng::GameObject* o = &g; o; o = o->parent())
        if (const auto* c = o->getComponent<eng::Canvas>()) found = c;
    return found;
}

// Drop-downs have no font size of their own: their text fills about half their height.
float dropdownTextSize(const ScreenRect& r, float scale) { return std::max(std::min(r.height * 0.45f, 40.0f * scale), 9.0f); }

bool hasTextBelow(const eng::GameObject& g) { return g.getComponentInChildren<eng::Text>() != nullptr; }

// The picture a control is drawn with: an enabled image on its own object.
const eng::Image* pictureOf(const eng::GameObject& g) {
    // Goes through all the components, so a disabled image does not hide an enabled one that comes
    // after it.
    for (const auto& c : g.components())
        if (const auto* i = dynamic_cast<const eng::Image*>(c.get()); i && i->alive() && i->enabled()) return i;
    return nullptr;
}

} // namespace

// The ImGui backend deletes its GL objects in shutdown(), so the GL context must still be current
// here.
UiRenderer::~UiRenderer() { shutdown(); }

// Starts from a clean state, so it may be called again. The textures are only pointed to, not
// owned, and must outlive the drawing done with them.
bool UiRenderer::init(RendererTextures& textures, std::string& error) {
    shutdown();
    textures_ = &textures;
    IMGUI_CHECKVERSION();
    context_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr; // nothing of ImGui's own is kept between runs
    io.LogFilename = nullptr;
    io.DisplaySize = ImVec2(1280, 720);

    // Pairs of first and last character, both included, ended by 0; a single character is a pair
    // of equals. The array is static because ImGui keeps the pointer until it builds the font
    // atlas.
    static const ImWchar ranges[] = {0x0020, 0x00FF, 0x2010, 0x2027, 0x20AC, 0x20AC, 0x2190, 0x2193, 0x2713, 0x2713, 0};
    std::error_code ec;
    const bool haveRegular = std::filesystem::is_regular_file(kFontRegular, ec);
    const bool haveBold = std::filesystem::is_regular_file(kFontBold, ec);
    // The bold file is used only beside the regular one; with the regular file missing, the
    // built-in font serves for both.
    if (haveRegular) {
        for (float size : kBakedSizes) {
            for (int bold = 0; bold < 2; ++bold) {
                if (bold && !haveBold) continue;
                ImFontConfig cfg;
                // Oversampling widens each glyph in the atlas, so only the 16 px bake pays for it.
                cfg.OversampleH = size < 30.0f ? 2 : 1;
                cfg.OversampleV = 1;
                cfg.PixelSnapH = true;
                if (ImFont* f = io.Fonts->AddFontFromFileTTF(bold ? kFontBold : kFontRegular, size, &cfg, ranges))
                    fonts_.push_back({f, size, bold != 0});
            }
        }
    }
    if (fonts_.empty()) {
        eng::Log::warning(std::string("font ") + kFontRegular + " not found (package fonts-dejavu-core); using the built-in font");
        ImFontConfig cfg;
        cfg.SizePixels = 13.0f;
        // A single entry that is not bold: fontFor() falls back to it for bold requests as well.
        fonts_.push_back({io.Fonts->AddFontDefault(&cfg), 13.0f, false});
    }
    if (!ImGui_ImplOpenGL3_Init("#version 330 core")) {
        error = "the widget renderer cannot start on this OpenGL driver";
        shutdown();
        return false;
    }
    return true;
}

// Does nothing without a context, so repeated calls are harmless. The backend works on the current
// ImGui context, which is why ours is made current first, and it must go before the context that
// holds its state. The fonts belong to that context, so their pointers are dropped with it.
void UiRenderer::shutdown() {
    if (!context_) return;
    ImGui::SetCurrentContext(context_);
    ImGui_ImplOpenGL3_Shutdown();
    ImGui::DestroyContext(context_);
    context_ = nullptr;
    fonts_.clear();
    cancelPointers();
    open_.reset();
}

// A size fits when it is at least 0.9 of the wanted one. For 17 px the limit is 15.3 and the 16 px
// bake is used, slightly enlarged; 20 px needs 18 and takes the 32 px bake; for 100 px nothing
// fits and the 64 px bake is stretched.
ImFont* UiRenderer::fontFor(float pixelSize, bool bold) const {
    ImFont* best = nullptr;
    float bestSize = 0.0f;
    for (const auto& f : fonts_) {
        if (f.bold != bold) continue;
        // The smallest baked size that is not much smaller than wanted, else the largest.
        const bool fits = f.size >= pixelSize * 0.9f;
        const bool bestFits = best && bestSize >= pixelSize * 0.9f;
        if (!best || (fits && (!bestFits || f.size < bestSize)) || (!fits && !bestFits && f.size > bestSize)) {
            best = f.font;
            bestSize = f.size;
        }
    }
    // Without a bold face the regular one is returned; the second call has bold off, so it goes no
    // deeper.
    if (!best && bold) return fontFor(pixelSize, false);
    return best;
}

// Pixels per unit of font size for this widget: the canvas factor times the vertical scales from
// the widget up to, but not including, the canvas object. A factor of 1.5 under a parent scaled by
// 2 gives 3, so size 20 text is drawn at 60 px.
float UiRenderer::pixelScale(const eng::Widget& widget, Vec2 screen) {
    const eng::Canvas* canvas = rootCanvasOf(widget.gameObject());
    float s = canvas ? canvas->scaleFor(screen) : 1.0f;
    // The absolute value keeps sizes positive for a mirrored object.
    for (const eng::GameObject* o = &widget.gameObject(); o && (!canvas || o != &canvas->gameObject()); o = o->parent())
        s *= std::fabs(o->transform().localScale().y);
    return s;
}

// Drops the known tags and keeps their contents; the styles they ask for are not applied.
// "<color=red>Go</color> <3" becomes "Go <3": the last "<" has no ">" after it, so it stays as
// text.
void UiRenderer::stripTags(const std::string& in, std::string& out) {
    out.clear();
    static constexpr std::string_view known[] = {"b", "/b", "i", "/i", "color", "/color", "size", "/size", "material", "/material"};
    for (std::size_t i = 0; i < in.size();) {
        if (in[i] == '<') {
            const std::size_t close = in.find('>', i);
            if (close != std::string::npos) {
                std::string_view tag(in.data() + i + 1, close - i - 1);
                const std::size_t eq = tag.find('=');
                // Without "=", eq is npos and substr() takes the whole tag. The comparison is
                // exact, so "<B>" or "< b>" is kept as text.
                const std::string_view name = tag.substr(0, eq);
                if (std::find(std::begin(known), std::end(known), name) != std::end(known)) {
                    i = close + 1;
                    continue;
                }
            }
        }
        out.push_back(in[i++]);
    }
}

// Gives the filled part of the unit square, y up, as a triangle fan: the hub first, then the rim
// in order. A full shape repeats its first corner to close the rim. The result is empty when
// nothing is filled.
void UiRenderer::fillPolygon(const eng::Image& image, std::vector<Vec2>& out) {
    out.clear();
    const float f = image.type == eng::Image::Type::Filled ? image.fillAmount() : 1.0f;
    if (f <= 0.0f) return;
    const int origin = static_cast<int>(image.fillOrigin);
    if (image.type != eng::Image::Type::Filled || f >= 1.0f) {
        out.assign({{0.5f, 0.5f}, {0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}});
        return;
    }
    using M = eng::Image::FillMethod;
    if (image.fillMethod == M::Horizontal || image.fillMethod == M::Vertical) {
        // Origin 1 fills from the right or top, anything else from the left or bottom: with f =
        // 0.25, origin 1 covers 0.75 to 1.
        float lo = origin == 1 ? 1.0f - f : 0.0f, hi = origin == 1 ? 1.0f : f;
        if (image.fillMethod == M::Horizontal)
            out.assign({{(lo + hi) * 0.5f, 0.5f}, {lo, 0}, {hi, 0}, {hi, 1}, {lo, 1}, {lo, 0}});
        else
            out.assign({{0.5f, (lo + hi) * 0.5f}, {0, lo}, {1, lo}, {1, hi}, {0, hi}, {0, lo}});
        return;
    }
    // Radial fills: a sweep about a centre, starting at the origin side and turning clockwise or
    // anticlockwise as seen on screen.
    Vec2 c{0.5f, 0.5f};
    float start = 0.0f, range = 2.0f * kPi; // radians, y up
    const float dir = image.fillClockwise ? -1.0f : 1.0f;
    if (image.fillMethod == M::Radial360) {
        static constexpr float towards[4] = {-90.0f, 180.0f, 90.0f, 0.0f}; // bottom, left, top, right
        // The mask keeps the index within the four entries whatever origin is stored.
        start = towards[origin & 3] * kPi / 180.0f;
    } else if (image.fillMethod == M::Radial180) {
        static constexpr Vec2 centres[4] = {{0.5f, 0.0f}, {0.0f, 0.5f}, {0.5f, 1.0f}, {1.0f, 0.5f}};
        static constexpr float inward[4] = {90.0f, 0.0f, -90.0f, 180.0f};
        c = centres[origin & 3];
        range = kPi;
        // The half turn is centred on the inward direction, so it starts 90 degrees before it.
        // From the bottom, clockwise, that is 90 + 90 = 180 degrees, running down to 0; half
        // filled, it stops at 90 and covers the left half.
        start = (inward[origin & 3] - dir * 90.0f) * kPi / 180.0f;
    } else {
        static constexpr Vec2 corners[4] = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}};
        static constexpr float diagonal[4] = {45.0f, -45.0f, -135.0f, 135.0f};
        c = corners[origin & 3];
        range = kPi * 0.5f;
        // The same for a quarter turn about the diagonal: from the lower left corner, clockwise,
        // it starts at 45 + 45 = 90 degrees and ends at 0.
        start = (diagonal[origin & 3] - dir * 45.0f) * kPi / 180.0f;
    }
    const float sweep = f * range;
    out.push_back(c);
    out.push_back(toEdge(c, start));
    // The square's corners inside the sweep, in sweep order.
    float rel[4];
    int order[4], n = 0;
    static constexpr Vec2 square[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
        const Vec2 d = square[i] - c;
        // In a corner fill the hub is itself a corner, which has no direction from itself.
        if (glm::dot(d, d) < 1e-8f) continue;
        // The corner's angle past the start, measured in the sweep's direction and brought into 0
        // to 360 degrees; fmod() keeps the sign, hence the extra turn below. For a full circle
        // from the bottom (-90), clockwise, half filled, the lower left corner (-135) comes at 45
        // and the upper left (135) at 135. Both lie within the 180 degree sweep; the right-hand
        // corners come at 225 and 315 and are dropped.
        float r = dir * (std::atan2(d.y, d.x) - start);
        r = std::fmod(r, 2.0f * kPi);
        if (r < 0.0f) r += 2.0f * kPi;
        // The margin leaves out corners lying on the first or last ray, which toEdge() already
        // supplies.
        if (r > 1e-5f && r < sweep - 1e-5f) {
            rel[n] = r;
            order[n++] = i;
        }
    }
    // The rim must run in sweep order or the fan's triangles would overlap. At most four entries,
    // so a plain exchange sort does; both arrays are swapped together to keep angle and corner
    // paired.
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            if (rel[j] < rel[i]) {
                std::swap(rel[i], rel[j]);
                std::swap(order[i], order[j]);
            }
    for (int i = 0; i < n; ++i) out.push_back(square[order[i]]);
    out.push_back(toEdge(c, start + dir * sweep));
}

// ---------------------------------------------------------------------------------------------
// Pointers

UiRenderer::Pointer& UiRenderer::pointer(int id) {
    // An unknown id gets a fresh record. The reference must not be used after pointers_ changes,
    // which includes the erasing at the end of refreshFlags().
    for (auto& p : pointers_)
        if (p.id == id) return p;
    pointers_.push_back(Pointer{});
    pointers_.back().id = id;
    return pointers_.back();
}

eng::Selectable* UiRenderer::hit(const eng::Scene& scene, Vec2 p, Vec2 screen) const {
    eng::Widget* w = eng::Widget::raycast(scene, p, screen);
    // A press on a button's picture or label reaches the button above it.
    return w ? w->gameObject().getComponentInParent<eng::Selectable>() : nullptr;
}

// Rows are as high as the drop-down, at least 8 px, with option 0 on top. For a drop-down at y =
// 100, 30 high, with three options, the list needs 90 px and fits below: row 0 starts at y = 70,
// row 2 at 10. At y = 50 it does not fit, so it goes above and row 0 starts at 140. When neither
// side has room it stays below.
ScreenRect UiRenderer::optionRect(int index, Vec2 screen) const {
    const eng::Dropdown* d = open_.get();
    if (!d) return {};
    const ScreenRect r = d->screenRect(screen);
    const float rowH = std::max(r.height, 8.0f);
    const float listH = rowH * static_cast<float>(d->options.size());
    // Below the drop-down when it fits, else above.
    const bool below = r.y - listH >= 0.0f || r.y + r.height + listH > screen.y;
    const float top = below ? r.y : r.y + r.height + listH;
    return ScreenRect{r.x, top - rowH * static_cast<float>(index + 1), r.width, rowH};
}

// Tests the same rectangles that drawDropdownList() paints; -1 means no open list or a point
// outside its rows.
int UiRenderer::optionAt(Vec2 p, Vec2 screen) const {
    const eng::Dropdown* d = open_.get();
    if (!d) return -1;
    for (int i = 0; i < static_cast<int>(d->options.size()); ++i)
        if (optionRect(i, screen).contains(p)) return i;
    return -1;
}

ScreenRect UiRenderer::scrollbarHandle(const eng::Scrollbar& bar, const ScreenRect& r) {
    using D = eng::Scrollbar::Direction;
    const bool vertical = bar.direction == D::BottomToTop || bar.direction == D::TopToBottom;
    const bool reversed = bar.direction == D::RightToLeft || bar.direction == D::TopToBottom;
    const float length = vertical ? r.height : r.width;
    // The handle is kept at least 8 px long so it can be seen and gripped, but never longer than
    // the bar.
    const float handle = std::max(length * bar.size(), std::min(length, 8.0f));
    float t = bar.value();
    if (reversed) t = 1.0f - t;
    // Only the length the handle leaves free is travelled: a 200 px bar of size 0.25 has a 50 px
    // handle, and value 0.5 puts its start at 150 * 0.5 = 75.
    const float at = (length - handle) * t;
    return vertical ? ScreenRect{r.x, r.y + at, r.width, handle} : ScreenRect{r.x + at, r.y, handle, r.height};
}

// The inverse of scrollbarHandle(), so both must work out the handle length alike. grab is how far
// from the handle's centre the press took hold; subtracting it keeps the handle from jumping. On
// the bar above, a pointer 100 px along with no grab gives (100 - 25) / 150 = 0.5.
float UiRenderer::scrollbarValueAt(const eng::Scrollbar& bar, const ScreenRect& r, Vec2 p, float grab) {
    using D = eng::Scrollbar::Direction;
    const bool vertical = bar.direction == D::BottomToTop || bar.direction == D::TopToBottom;
    const bool reversed = bar.direction == D::RightToLeft || bar.direction == D::TopToBottom;
    const float length = vertical ? r.height : r.width;
    const float handle = std::max(length * bar.size(), std::min(length, 8.0f));
    const float free = length - handle;
    // The handle fills the bar and cannot move; keeping the value also avoids dividing by zero.
    if (free <= 0.0f) return bar.value();
    const float along = (vertical ? p.y - r.y : p.x - r.x) - grab - handle * 0.5f;
    float t = std::clamp(along / free, 0.0f, 1.0f);
    return reversed ? 1.0f - t : t;
}

// Runs from left to right, held to the ends when the pointer is outside. With a range of 0 to 10
// and a width of 200, a pointer 50 px in gives 2.5; an empty rectangle gives the minimum.
float UiRenderer::sliderValueAt(const eng::Slider& s, const ScreenRect& r, Vec2 p) {
    const float t = r.width > 0.0f ? std::clamp((p.x - r.x) / r.width, 0.0f, 1.0f) : 0.0f;
    return s.minValue + (s.maxValue - s.minValue) * t;
}

// Works on the widget that took the press, not the one under the pointer, so a drag goes on after
// the pointer slides off the bar. Other kinds of widget are left alone.
void UiRenderer::drag(Pointer& ptr, Vec2 screen) {
    eng::Selectable* s = ptr.target.get();
    if (!s || !s->isUsable()) return;
    if (auto* bar = dynamic_cast<eng::Scrollbar*>(s)) {
        bar->setValue(scrollbarValueAt(*bar, bar->screenRect(screen), ptr.position, ptr.grab));
    } else if (auto* slider = dynamic_cast<eng::Slider*>(s)) {
        slider->setValue(sliderValueAt(*slider, slider->screenRect(screen), ptr.position));
    }
}

void UiRenderer::pointerDown(const eng::Scene& scene, int id, Vec2 p, Vec2 screen) {
    eng::FocusNavigation::pointerPressed(scene, nullptr); // the keyboard's ring gives way to the pointer
    Pointer& ptr = pointer(id);
    ptr.down = true;
    ptr.position = p;
    ptr.option = -1;
    ptr.consumed = false;
    ptr.target.reset();
    if (open_) {
        // An open list takes the press: a row picks, anywhere else closes it.
        ptr.option = optionAt(p, screen);
        // The press that closes the list gets no target, so its release does not also press the
        // button that lies there.
        if (ptr.option < 0) {
            open_.reset();
            ptr.consumed = true;
        }
        refreshFlags();
        return;
    }
    eng::Selectable* s = hit(scene, p, screen);
    // The keys go on from what was pressed.
    if (s) eng::FocusNavigation::pointerPressed(scene, s);
    // Set here as well as in pointerMove(), because a finger may touch down without having moved
    // first.
    ptr.over = s;
    ptr.target = s;
    ptr.grab = 0.0f;
    if (auto* bar = dynamic_cast<eng::Scrollbar*>(s)) {
        const ScreenRect r = bar->screenRect(screen);
        const ScreenRect h = scrollbarHandle(*bar, r);
        using D = eng::Scrollbar::Direction;
        const bool vertical = bar->direction == D::BottomToTop || bar->direction == D::TopToBottom;
        // Only a press on the handle itself has a grab. A press on the bare track leaves it 0,
        // which brings the handle's centre under the pointer.
        if (h.contains(p)) ptr.grab = vertical ? p.y - h.center().y : p.x - h.center().x;
    }
    // Applied at once, so a slider jumps to the press without waiting for a move; grab must be set
    // before this.
    drag(ptr, screen);
    refreshFlags();
}

void UiRenderer::pointerMove(const eng::Scene& scene, int id, Vec2 p, Vec2 screen) {
    Pointer& ptr = pointer(id);
    ptr.position = p;
    // While a list is open the widgets behind it do not light up.
    ptr.over = open_ ? nullptr : hit(scene, p, screen);
    if (ptr.down) drag(ptr, screen);
    refreshFlags();
}

void UiRenderer::pointerUp(const eng::Scene& scene, int id, Vec2 p, Vec2 screen) {
    Pointer& ptr = pointer(id);
    ptr.position = p;
    // A release with no press on record, as after cancelPointers(), presses nothing.
    if (!ptr.down) return;
    ptr.down = false;
    if (ptr.consumed) {
        ptr.consumed = false;
        ptr.over = hit(scene, p, screen);
        refreshFlags();
        return;
    }
    if (open_) {
        const int row = optionAt(p, screen);
        // The release must be on the row that was pressed; sliding to another row picks nothing
        // and leaves the list open.
        if (row >= 0 && row == ptr.option) {
            // The drop-down is held in a local reference and the list closed before the value is
            // set, so whatever setValue() sets off finds no list open.
            eng::Ref<eng::Dropdown> d = open_;
            open_.reset();
            if (d && d->isUsable()) d->setValue(row);
        }
        ptr.option = -1;
        ptr.over = nullptr;
        refreshFlags();
        return;
    }
    eng::Selectable* under = hit(scene, p, screen);
    eng::Selectable* target = ptr.target.get();
    // The press is ended and the flags are updated before the widget acts, so its calls see it
    // released. ptr is not used after refreshFlags(), which may erase a finger's record.
    ptr.target.reset();
    ptr.over = under;
    refreshFlags();
    // Sliding off before letting go cancels the press. Sliders and scrollbars match no case below,
    // as drag() has already set their value.
    if (!target || target != under) return;
    // The press runs the widget's calls, which may change the scene: nothing of it is used after.
    if (auto* b = dynamic_cast<eng::Button*>(target)) {
        b->press();
    } else if (auto* t = dynamic_cast<eng::Toggle*>(target)) {
        t->press();
    } else if (auto* d = dynamic_cast<eng::Dropdown*>(target)) {
        // The list opens on release, so the press that opens it cannot pick a row too. An empty
        // list stays shut.
        if (d->isUsable() && !d->options.empty()) open_ = d;
    }
    refreshFlags();
}

// Ends the hover only: down and target stay, so a drag goes on and the release is still matched to
// its press.
void UiRenderer::pointerLeft(int id) {
    for (auto& p : pointers_)
        if (p.id == id) p.over.reset();
    refreshFlags();
}

// Drops the presses without acting on them; an open list stays open.
void UiRenderer::cancelPointers() {
    for (auto& p : pointers_) {
        p.down = false;
        p.over.reset();
        p.target.reset();
    }
    refreshFlags();
}

// Clears every flag set last time before setting new ones from all pointers. Doing it pointer by
// pointer would let one finger clear the flag of a widget another still holds. Widgets that have
// gone since then read as null and are skipped.
void UiRenderer::refreshFlags() {
    for (auto& r : flagged_)
        if (eng::Selectable* s = r.get()) s->pointerInside = s->pressed = false;
    flagged_.clear();
    for (auto& p : pointers_) {
        // Fingers hover only while they touch; the mouse hovers whenever it is over.
        if (eng::Selectable* s = p.over.get(); s && (p.down || p.id == kMouse)) {
            s->pointerInside = true;
            flagged_.emplace_back(s);
        }
        if (eng::Selectable* s = p.target.get(); s && p.down) {
            s->pressed = true;
            flagged_.emplace_back(s);
        }
    }
    // Fingers that are up are forgotten.
    std::erase_if(pointers_, [](const Pointer& p) { return !p.down && p.id != kMouse; });
}

// ---------------------------------------------------------------------------------------------
// Drawing

void UiRenderer::draw(const eng::Scene& scene, int width, int height, double dt) {
    if (!context_) return;
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(static_cast<float>(width), static_cast<float>(height));
    // Width and height are already in pixels, so one ImGui unit is one pixel.
    io.DisplayFramebufferScale = ImVec2(1.0f, 1.0f);
    // ImGui demands a positive time step, which a paused frame would not give.
    io.DeltaTime = dt > 0.0 ? static_cast<float>(dt) : 1.0f / 60.0f;
    ImGui_ImplOpenGL3_NewFrame();
    ImGui::NewFrame();
    // No ImGui window is opened: widgets go on the background list, and whatever must cover them
    // goes on the foreground list below.
    ImDrawList& list = *ImGui::GetBackgroundDrawList();
    const Vec2 screen{static_cast<float>(width), static_cast<float>(height)};
    if (open_ && !open_->isUsable()) open_.reset();
    for (eng::Widget* w : eng::Widget::drawOrder(scene)) drawWidget(list, *w, screen);
    ImDrawList& top = *ImGui::GetForegroundDrawList();
    if (eng::FocusNavigation::ringVisible()) drawFocusRing(top, *eng::FocusNavigation::focused(), screen);
    if (open_) drawDropdownList(top, screen);
    if (noticeLeft_ > 0.0) {
        // Counted down before drawing, so the last frame can see a value just below zero; toU32()
        // clamps the fade this gives.
        noticeLeft_ -= dt;
        drawNotice(top, screen);
    }
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

// A new notice replaces the one showing. Its time runs on the dt given to draw(), not on a clock.
void UiRenderer::showNotice(std::string text, double seconds) {
    notice_ = std::move(text);
    noticeLeft_ = seconds;
}

void UiRenderer::drawWidget(ImDrawList& list, eng::Widget& w, Vec2 screen) {
    const float alpha = eng::CanvasGroup::effectiveAlpha(w.gameObject());
    if (alpha <= 0.0f) return;
    const ScreenRect r = w.screenRect(screen);
    // Written as negated comparisons so that a NaN size is turned away along with zero and
    // negative ones.
    if (!(r.width > 0.0f) || !(r.height > 0.0f)) return;
    const float H = screen.y;
    const float scale = pixelScale(w, screen);
    const eng::GameObject& g = w.gameObject();

    if (auto* text = dynamic_cast<eng::Text*>(&w)) {
        drawText(list, *text, r, alpha, scale, H);
        return;
    }
    auto* selectable = dynamic_cast<eng::Selectable*>(&w);
    // An image on a control takes the control's current colour. Only the first enabled image goes
    // on to the marks below, so a control with several images gets its arrow, handle or tick once.
    if (auto* image = dynamic_cast<eng::Image*>(&w)) {
        Vec4 tint{1.0f, 1.0f, 1.0f, alpha};
        const auto* owner = g.getComponent<eng::Selectable>();
        if (owner) tint *= owner->currentColor();
        drawImage(list, *image, r, tint, H);
        // A control's own marks go right over its (first) picture.
        if (owner && owner->isActiveAndEnabled() && pictureOf(g) == image) selectable = const_cast<eng::Selectable*>(owner);
        else return;
    } else if (selectable && pictureOf(g)) {
        return; // drawn with its picture
    }
    if (!selectable) return;

    const bool hasPicture = pictureOf(g) != nullptr;
    const Vec4 tint = selectable->currentColor() * Vec4(1, 1, 1, alpha);
    const float round = 4.0f * scale;
    const ImVec2 a = topLeft(r, H), b = bottomRight(r, H);
    const bool track = dynamic_cast<eng::Scrollbar*>(selectable) || dynamic_cast<eng::Slider*>(selectable);
    // Without a picture a control gets a light plate to be seen by; bars and sliders draw their
    // own track instead.
    if (!hasPicture && !track) list.AddRectFilled(a, b, toU32(Vec4(0.96f, 0.96f, 0.96f, 1.0f) * tint), round);

    const Vec4 ink{0.2f, 0.2f, 0.2f, alpha * (selectable->isInteractable() ? 1.0f : 0.5f)};
    if (auto* d = dynamic_cast<eng::Dropdown*>(selectable)) {
        // A text widget below is drawn in its own turn, and a caption drawn here as well would
        // overlap it.
        if (!hasTextBelow(g)) {
            scratch_ = d->captionText();
            // The text ends 25 units from the right edge. The arrow is centred at 15 and reaches
            // at most 8 to either side, so the two stay apart.
            ScreenRect inner{r.x + 10.0f * scale, r.y, r.width - 35.0f * scale, r.height};
            drawTextBlock(list, scratch_.c_str(), dropdownTextSize(r, scale), false,
                          static_cast<int>(eng::Text::Alignment::MiddleLeft), inner, toU32(ink), H);
        }
        // The arrow that says "a list opens here".
        const float s = std::min(r.height * 0.25f, 8.0f * scale);
        const ImVec2 c(b.x - 15.0f * scale, (a.y + b.y) * 0.5f);
        list.AddTriangleFilled(ImVec2(c.x - s, c.y - s * 0.5f), ImVec2(c.x + s, c.y - s * 0.5f), ImVec2(c.x, c.y + s * 0.6f),
                               toU32(ink));
    } else if (auto* bar = dynamic_cast<eng::Scrollbar*>(selectable)) {
        if (!hasPicture) list.AddRectFilled(a, b, toU32(Vec4(0.1f, 0.1f, 0.1f, 0.55f * alpha)), round);
        const ScreenRect h = scrollbarHandle(*bar, r);
        list.AddRectFilled(topLeft(h, H), bottomRight(h, H), toU32(Vec4(0.95f, 0.95f, 0.95f, 1.0f) * tint), round);
    } else if (auto* slider = dynamic_cast<eng::Slider*>(selectable)) {
        const float t = slider->normalizedValue();
        // th is half the track's thickness: at a height of 30 the track is 12 px thick and the
        // knob's radius is 13.5.
        const float mid = (a.y + b.y) * 0.5f, th = std::max(2.0f, r.height * 0.2f);
        list.AddRectFilled(ImVec2(a.x, mid - th), ImVec2(b.x, mid + th), toU32(Vec4(0.0f, 0.0f, 0.0f, 0.3f * alpha)), th);
        list.AddRectFilled(ImVec2(a.x, mid - th), ImVec2(a.x + r.width * t, mid + th),
                           toU32(Vec4(0.3f, 0.6f, 1.0f, 1.0f) * tint), th);
        list.AddCircleFilled(ImVec2(a.x + r.width * t, mid), std::max(th * 2.0f, r.height * 0.45f),
                             toU32(Vec4(1, 1, 1, 1) * tint), 20);
    } else if (auto* toggle = dynamic_cast<eng::Toggle*>(selectable)) {
        if (toggle->isOn()) {
            const float s = std::min(r.width, r.height);
            const ImVec2 c((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f);
            // y runs down here, so the tick goes down to its middle point and then up to the
            // right.
            list.AddPolyline(std::array<ImVec2, 3>{ImVec2(c.x - s * 0.3f, c.y), ImVec2(c.x - s * 0.08f, c.y + s * 0.22f),
                                                   ImVec2(c.x + s * 0.32f, c.y - s * 0.25f)}
                                 .data(),
                             3, toU32(ink), 0, std::max(2.0f, s * 0.12f));
        }
    }
}

void UiRenderer::drawImage(ImDrawList& list, const eng::Image& image, const ScreenRect& rect, Vec4 tint, float H) {
    const Vec4 color = image.color * tint;
    if (color.a <= 0.0f) return;
    // A picture that cannot be had leaves tex null, and the shape is then filled with the plain
    // colour.
    const gl::Texture* tex = textures_ ? textures_->get(image.sprite) : nullptr;
    ScreenRect r = rect;
    // Shrinks the longer side and centres the result: a square picture in a 200 by 100 rectangle
    // becomes 100 wide and moves 50 to the right. The height tests guard the divisions.
    if (tex && image.preserveAspect && tex->height() > 0 && r.height > 0.0f) {
        const float aspect = static_cast<float>(tex->width()) / static_cast<float>(tex->height());
        if (r.width / r.height > aspect) {
            const float w = r.height * aspect;
            r.x += (r.width - w) * 0.5f;
            r.width = w;
        } else {
            const float h = r.width / aspect;
            r.y += (r.height - h) * 0.5f;
            r.height = h;
        }
    }
    const ImU32 col = toU32(color);
    const bool filled = image.type == eng::Image::Type::Filled && image.fillAmount() < 1.0f;
    if (!filled) {
        if (tex) list.AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(tex->id())), topLeft(r, H), bottomRight(r, H),
                               ImVec2(0, 0), ImVec2(1, 1), col);
        else list.AddRectFilled(topLeft(r, H), bottomRight(r, H), col);
        return;
    }
    fillPolygon(image, polygon_);
    if (polygon_.size() < 3) return;
    if (tex) list.PushTextureID(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(tex->id())));
    // ImGui's atlas has a white pixel for shapes without a picture: sampling it leaves the vertex
    // colour unchanged, with the atlas still bound.
    const ImVec2 white = ImGui::GetFontTexUvWhitePixel();
    const int n = static_cast<int>(polygon_.size());
    // A fan of n points has n - 2 triangles: the closed square's 6 points need 12 indices. Exactly
    // what is reserved must be written below.
    list.PrimReserve((n - 2) * 3, n);
    // Read after PrimReserve(), which may restart the numbering, and before the vertices, since
    // writing each one advances the counter.
    const auto base = static_cast<ImDrawIdx>(list._VtxCurrentIdx);
    for (const Vec2& u : polygon_) {
        const ImVec2 pos(r.x + u.x * r.width, H - (r.y + u.y * r.height));
        // v runs down the picture while the polygon's y runs up, hence the flip; this matches the
        // plain quad above.
        list.PrimWriteVtx(pos, tex ? ImVec2(u.x, 1.0f - u.y) : white, col);
    }
    for (int i = 1; i + 1 < n; ++i) {
        list.PrimWriteIdx(base);
        list.PrimWriteIdx(static_cast<ImDrawIdx>(base + i));
        list.PrimWriteIdx(static_cast<ImDrawIdx>(base + i + 1));
    }
    if (tex) list.PopTextureID();
}

void UiRenderer::drawText(ImDrawList& list, const eng::Text& text, const ScreenRect& r, float alpha, float scale, float H) {
    if (text.text.empty() || text.color.a * alpha <= 0.0f) return;
    // The laid out lines point into scratch_, so it must stay unchanged until drawTextBlock()
    // returns.
    stripTags(text.text, scratch_);
    const float px = std::max(1.0f, static_cast<float>(text.fontSize) * scale);
    drawTextBlock(list, scratch_.c_str(), px, text.bold, static_cast<int>(text.alignment), r,
                  toU32(text.color * Vec4(1, 1, 1, alpha)), H);
}

// Splits the text into lines that fit the width, then places the block by row and each line by
// column. Nothing is clipped: text too tall for its box runs over the edge.
void UiRenderer::drawTextBlock(ImDrawList& list, const char* text, float px, bool bold, int alignment,
                               const ScreenRect& r, unsigned color, float H) {
    ImFont* font = fontFor(px, bold);
    if (!font || !*text) return;
    // The same font for both weights means there is no bold face, so each line is drawn twice, one
    // pixel apart.
    const bool fakeBold = bold && fontFor(px, true) == fontFor(px, false);
    const float fontScale = px / font->FontSize;
    lines_.clear();
    const char* end = text + std::char_traits<char>::length(text);
    // Each newline ends a paragraph, and an empty paragraph keeps its line: "a\n\nb" gives three
    // lines, while a newline at the very end adds none.
    for (const char* s = text; s < end;) {
        const char* para = std::find(s, end, '\n');
        if (s == para) lines_.push_back({s, s, 0.0f});
        while (s < para) {
            const char* e = r.width > 0.0f ? font->CalcWordWrapPositionA(fontScale, s, para, r.width) : para;
            if (e <= s) { // one glyph wider than the box: place it anyway
                // At least one character must be taken or the loop would never end. The bytes of a
                // UTF-8 character after its first have the form 10xxxxxx and are taken with it.
                e = s + 1;
                while (e < para && (static_cast<unsigned char>(*e) & 0xC0) == 0x80) ++e;
            }
            // Blanks at the end of a line are not measured, so they do not push centred or
            // right-aligned text aside.
            const char* trimmed = e;
            while (trimmed > s && (trimmed[-1] == ' ' || trimmed[-1] == '\t')) --trimmed;
            lines_.push_back({s, trimmed, font->CalcTextSizeA(px, FLT_MAX, 0.0f, s, trimmed).x});
            s = e;
            while (s < para && (*s == ' ' || *s == '\t')) ++s;
        }
        s = para < end ? para + 1 : end;
    }
    const float lineH = px * 1.15f;
    const float blockH = lineH * static_cast<float>(lines_.size());
    // Alignment counts along the rows: 5 gives column 2 and row 1, right and middle.
    const int column = alignment % 3, row = alignment / 3; // left/centre/right, upper/middle/lower
    const float top = H - (r.y + r.height); // in ImGui's y-down pixels
    float y = row == 0 ? top : row == 1 ? top + (r.height - blockH) * 0.5f : top + r.height - blockH;
    for (const Line& l : lines_) {
        const float x = column == 0 ? r.x : column == 1 ? r.x + (r.width - l.width) * 0.5f : r.x + r.width - l.width;
        const float pad = (lineH - px) * 0.5f;
        // Whole pixels keep the glyphs from blurring.
        list.AddText(font, px, ImVec2(std::floor(x), std::floor(y + pad)), color, l.begin, l.end);
        if (fakeBold) list.AddText(font, px, ImVec2(std::floor(x) + 1.0f, std::floor(y + pad)), color, l.begin, l.end);
        y += lineH;
    }
}

void UiRenderer::drawDropdownList(ImDrawList& list, Vec2 screen) {
    const eng::Dropdown* d = open_.get();
    const float H = screen.y;
    const float scale = pixelScale(*d, screen);
    const float alpha = eng::CanvasGroup::effectiveAlpha(d->gameObject());
    // Starts off the screen so that no row lights up without a pointer; the last pointer that
    // counts wins.
    Vec2 mouse{-1.0f};
    for (const auto& p : pointers_)
        if (p.id == kMouse || p.down) mouse = p.position;
    const int n = static_cast<int>(d->options.size());
    if (n == 0) return;
    const ScreenRect first = optionRect(0, screen), last = optionRect(n - 1, screen);
    // Option 0 lies highest, so the box spans from the last row's bottom to the first row's top:
    // rows at 70 and 10, each 30 high, give y = 10 and height 90.
    const ScreenRect all{first.x, std::min(first.y, last.y), first.width, std::fabs(first.y - last.y) + first.height};
    list.AddRectFilled(ImVec2(topLeft(all, H).x + 3, topLeft(all, H).y + 3),
                       ImVec2(bottomRight(all, H).x + 3, bottomRight(all, H).y + 3), toU32(Vec4(0, 0, 0, 0.25f * alpha)),
                       4.0f * scale);
    list.AddRectFilled(topLeft(all, H), bottomRight(all, H), toU32(Vec4(1, 1, 1, alpha)), 4.0f * scale);
    for (int i = 0; i < n; ++i) {
        const ScreenRect row = optionRect(i, screen);
        if (row.contains(mouse))
            list.AddRectFilled(topLeft(row, H), bottomRight(row, H), toU32(Vec4(0.85f, 0.9f, 1.0f, alpha)));
        const float px = dropdownTextSize(row, scale);
        if (i == d->value()) {
            const ImVec2 a = topLeft(row, H);
            list.AddCircleFilled(ImVec2(a.x + px * 0.8f, a.y + row.height * 0.5f), px * 0.22f,
                                 toU32(Vec4(0.2f, 0.2f, 0.2f, alpha)), 12);
        }
        // The text starts 1.6 sizes in, clear of the dot, which ends at about 1.02.
        ScreenRect inner{row.x + px * 1.6f, row.y, row.width - px * 2.0f, row.height};
        drawTextBlock(list, d->options[static_cast<std::size_t>(i)].c_str(), px, false,
                      static_cast<int>(eng::Text::Alignment::MiddleLeft), inner, toU32(Vec4(0.2f, 0.2f, 0.2f, alpha)), H);
    }
}

void UiRenderer::drawFocusRing(ImDrawList& list, const eng::Selectable& s, Vec2 screen) {
    const ScreenRect r = s.screenRect(screen);
    const float px = std::max(2.0f, screen.y / 240.0f);
    const float gap = px * 1.5f;
    const ImVec2 a = topLeft(r, screen.y), b = bottomRight(r, screen.y);
    const ImVec2 ra(a.x - gap, a.y - gap), rb(b.x + gap, b.y + gap);
    // A dark edge under a bright one, so the ring shows over light and dark pictures alike.
    list.AddRect(ra, rb, toU32(Vec4(0.05f, 0.05f, 0.1f, 0.9f)), gap * 2.0f, 0, px * 2.5f);
    list.AddRect(ra, rb, toU32(Vec4(1.0f, 0.82f, 0.1f, 1.0f)), gap * 2.0f, 0, px * 1.5f);
}

void UiRenderer::drawNotice(ImDrawList& list, Vec2 screen) {
    const float px = std::max(14.0f, screen.y / 36.0f);
    ImFont* font = fontFor(px, false);
    if (!font) return;
    const float maxW = screen.x * 0.7f;
    const ImVec2 size = font->CalcTextSizeA(px, FLT_MAX, maxW, notice_.c_str());
    // Full strength until the last 0.3 s, then fading: with 0.15 s left it is 0.5.
    const float fade = static_cast<float>(std::min(1.0, noticeLeft_ / 0.3));
    // The box is one text size wider than the text on either side and half a size above and below,
    // centred across the screen.
    const ImVec2 a((screen.x - size.x) * 0.5f - px, screen.y * 0.85f - size.y - px * 0.5f);
    const ImVec2 b(a.x + size.x + 2.0f * px, a.y + size.y + px);
    list.AddRectFilled(a, b, toU32(Vec4(0.1f, 0.1f, 0.1f, 0.85f * fade)), px * 0.4f);
    list.AddText(font, px, ImVec2(a.x + px, a.y + px * 0.5f), toU32(Vec4(1, 1, 1, fade)), notice_.c_str(), nullptr, maxW);
}

} // namespace app
