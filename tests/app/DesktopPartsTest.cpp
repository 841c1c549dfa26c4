// The window's parts that work without a display: player settings, key names, controller
// readings, pointer routing to widgets, filled-image shapes, the world bend and the sound fill.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include <sys/stat.h>

#include "app/AudioOutput.h"
#include "app/DesktopApp.h"
#include "app/DesktopInput.h"
#include "app/PlayerSettings.h"
#include "app/RendererMath.h"
#include "app/UiRenderer.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioListener.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/AudioSystem.h"
#include "platform/core/Log.h"
#include "platform/input/Input.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Dropdown.h"
#include "platform/ui/Image.h"
#include "platform/ui/Scrollbar.h"
#include "platform/ui/Text.h"
#include "support/EngineFixture.h"

using namespace enginetest;
using eng::GameObject;
using eng::Vec2;
using eng::Vec3;

namespace {

// The process id keeps parallel runs apart, and the removal clears leftovers from an earlier
// process with the same id. A second call with the same name in one run wipes the first directory,
// so each test passes its own name.
std::filesystem::path freshDir(const std::string& name) {
    auto dir = std::filesystem::temp_directory_path() / ("skyramp-app-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// Replaces the whole file. The temporary stream closes at the end of the statement, so a read on
// the next line sees the full text. Parent directories are not created here.
void write(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

// A file that can't be opened reads as an empty string, not as an error. Binary mode keeps the
// bytes exact for the comparison with what was written.
std::string read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// ---------------------------------------------------------------------------------------------

TEST(PlayerSettingsTest, RoundTripKeepsValuesAndUnknownKeys) {
    const auto dir = freshDir("settings");
    // The "sub" directory does not exist yet, so the save below also has to create the parent
    // directory.
    const auto file = dir / "sub" / "settings.json";
    app::PlayerSettings s;
    std::string error;
    // A missing file has its own result, apart from a malformed one, and leaves the `present`
    // flags false.
    EXPECT_EQ(s.load(file, error), app::PlayerSettings::LoadResult::Missing);
    EXPECT_FALSE(s.present.width);
    s.width = 1600;
    s.height = 900;
    s.fullscreen = true;
    s.vsync = false;
    s.masterVolume = 0.25f;
    ASSERT_TRUE(s.save(file, error)) << error;
    // No temporary file may be left beside the settings once a save has succeeded.
    EXPECT_FALSE(std::filesystem::exists(dir / "sub" / "settings.json.tmp"));

    // A key from a newer version survives a load and save by this one.
    auto j = nlohmann::json::parse(read(file));
    j["language"] = "de";
    write(file, j.dump());
    app::PlayerSettings back;
    ASSERT_EQ(back.load(file, error), app::PlayerSettings::LoadResult::Loaded) << error;
    EXPECT_EQ(back.width, 1600);
    EXPECT_EQ(back.height, 900);
    EXPECT_TRUE(back.fullscreen);
    EXPECT_FALSE(back.vsync);
    EXPECT_FLOAT_EQ(back.masterVolume, 0.25f);
    EXPECT_TRUE(back.present.width && back.present.masterVolume);
    // The added key has no field in PlayerSettings, so it can only reach the file again if load
    // kept it aside and save merged it back.
    ASSERT_TRUE(back.save(file, error));
    EXPECT_EQ(nlohmann::json::parse(read(file)).value("language", ""), "de");
}

TEST(PlayerSettingsTest, BadFilesAreReportedByNameAndKeepGoodValues) {
    const auto dir = freshDir("badsettings");
    // The brackets balance, so this is well-formed JSON and only the depth limit can refuse it.
    // The string must outlive `cases`, which keeps a pointer into it.
    const std::string deep = "{\"later\": " + std::string(100000, '[') + std::string(100000, ']') + "}";
    struct Case {
        const char* text;
        app::PlayerSettings::LoadResult result;
        const char* mentions;
    };
    // Malformed means nothing in the file is used, Partial means one value was refused and the
    // others still count. A width of 100000 is an ordinary number outside the allowed range, so it
    // is Partial, while 1e400 does not fit a double, so the parser itself fails and the good
    // height beside it is lost too.
    const Case cases[] = {
        {"{\"width\": 1024,", app::PlayerSettings::LoadResult::Malformed, "not valid JSON"},
        {"[1, 2]", app::PlayerSettings::LoadResult::Malformed, "expected an object"},
        {"{\"width\": \"big\", \"height\": 600}", app::PlayerSettings::LoadResult::Partial, "\"width\""},
        {"{\"width\": 100000, \"height\": 600}", app::PlayerSettings::LoadResult::Partial, "between"},
        {"{\"height\": 600, \"fullscreen\": 1}", app::PlayerSettings::LoadResult::Partial, "\"fullscreen\""},
        {"{\"height\": 600, \"masterVolume\": 3}", app::PlayerSettings::LoadResult::Partial, "\"masterVolume\""},
        {"{\"height\": 600, \"masterVolume\": 1e400}", app::PlayerSettings::LoadResult::Malformed, "number overflow"},
        // Unknown keys are kept and written back: a deep one must be refused before it is copied.
        {deep.c_str(), app::PlayerSettings::LoadResult::Malformed, "nested deeper than 256"},
    };
    for (const Case& c : cases) {
        // Cut to 60 characters so that a failure in the deeply nested case does not print 200000
        // brackets.
        SCOPED_TRACE(std::string(c.text).substr(0, 60));
        const auto file = dir / "settings.json";
        write(file, c.text);
        app::PlayerSettings s;
        std::string error;
        EXPECT_EQ(s.load(file, error), c.result);
        // The message has to name the file as well as the fault, so both are looked for
        // separately.
        EXPECT_NE(error.find(file.string()), std::string::npos) << error;
        EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
        EXPECT_EQ(s.width, 1280); // a bad or absent value keeps the default
        // Only Partial promises the good values. The 1e400 case also holds a height of 600, but
        // its file is rejected whole.
        if (c.result == app::PlayerSettings::LoadResult::Partial) {
            EXPECT_EQ(s.height, 600);
        }
        EXPECT_EQ(read(file), c.text); // reading never rewrites
    }
}

TEST(PlayerSettingsTest, AFifoInPlaceOfTheFileIsRefusedWithoutWaiting) {
    const auto file = freshDir("fifosettings") / "settings.json";
    // Opening a FIFO for reading normally blocks until a writer appears. None ever does here, so a
    // load that simply opened the path would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
    app::PlayerSettings s;
    std::string error;
    EXPECT_EQ(s.load(file, error), app::PlayerSettings::LoadResult::Malformed);
    EXPECT_NE(error.find("a FIFO"), std::string::npos) << error;
}

TEST(DesktopAppNoDisplayTest, OpenSaysWhatToDoWhenThereIsNoDisplay) {
    // Only variables that were set are remembered, so the restore at the end leaves the others
    // unset. SDL_VIDEODRIVER is cleared as well because it can select a driver that needs no
    // display.
    std::map<std::string, std::string> saved;
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
        if (const char* s = std::getenv(v)) saved[v] = s;
        unsetenv(v);
    }
    eng::Engine engine;
    app::DesktopApp desktop;
    std::string error;
    // These checks are EXPECT and not ASSERT: an early return would skip the restore below and
    // leave later tests in this process without their display variables.
    EXPECT_FALSE(desktop.open(engine, {}, error));
    EXPECT_EQ(error, "no display found (DISPLAY/WAYLAND_DISPLAY unset) — run `skyramp --headless` for the headless driver");
    EXPECT_FALSE(desktop.isOpen());
    // A frame on a window that never opened reports false, the same answer that ends a loop, and
    // must not touch the engine.
    EXPECT_FALSE(desktop.frame(1.0 / 60));
    for (const auto& [k, v] : saved) setenv(k.c_str(), v.c_str(), 1);
}

// ---------------------------------------------------------------------------------------------

TEST(DesktopInputTest, KeysMapToTheEngineNames) {
    // Several keys may share one engine name: both Return and the keypad's Enter give "Return".
    // The left and right Shift keys stay distinct.
    const std::pair<SDL_Keycode, const char*> table[] = {
        {SDLK_a, "A"},          {SDLK_w, "W"},           {SDLK_z, "Z"},          {SDLK_0, "0"},
        {SDLK_9, "9"},          {SDLK_SPACE, "Space"},   {SDLK_ESCAPE, "Escape"}, {SDLK_RETURN, "Return"},
        {SDLK_KP_ENTER, "Return"}, {SDLK_LSHIFT, "LeftShift"}, {SDLK_RSHIFT, "RightShift"},
        {SDLK_LEFT, "LeftArrow"}, {SDLK_RIGHT, "RightArrow"}, {SDLK_UP, "UpArrow"}, {SDLK_DOWN, "DownArrow"},
        {SDLK_TAB, "Tab"},      {SDLK_F11, "F11"},
    };
    for (const auto& [code, name] : table) {
        const char* got = app::DesktopInput::keyName(code);
        ASSERT_NE(got, nullptr) << name;
        EXPECT_STREQ(got, name);
    }
    // A key the engine has no name for gives a null pointer, which callers must check before using
    // it as a string.
    EXPECT_EQ(app::DesktopInput::keyName(SDLK_F1), nullptr);
    EXPECT_EQ(app::DesktopInput::keyName(SDLK_LCTRL), nullptr);
    // A set drops repeats, so its size equals kKeyCount only when all names differ. The names are
    // copied into std::string so that the text is compared and not the pointers.
    std::set<std::string> names(app::DesktopInput::keyNames(), app::DesktopInput::keyNames() + app::DesktopInput::kKeyCount);
    EXPECT_EQ(names.size(), static_cast<std::size_t>(app::DesktopInput::kKeyCount));
}

TEST(DesktopInputTest, ControllerReadingsHaveDeadZonesAndFullRange) {
    EXPECT_EQ(app::DesktopInput::triggerValue(0), 0.0f);
    EXPECT_EQ(app::DesktopInput::triggerValue(1000), 0.0f); // resting noise
    EXPECT_FLOAT_EQ(app::DesktopInput::triggerValue(32767), 1.0f);
    // 16000 of 32767 is about 0.49. The looser bound of 0.4 leaves room for the dead zone being
    // subtracted and the rest rescaled.
    EXPECT_GT(app::DesktopInput::triggerValue(16000), 0.4f);
    EXPECT_EQ(app::DesktopInput::stickValue(3000), 0.0f);
    EXPECT_EQ(app::DesktopInput::stickValue(-3000), 0.0f);
    EXPECT_FLOAT_EQ(app::DesktopInput::stickValue(32767), 1.0f);
    // The axis range is lopsided: -32768 / 32767 is about -1.00003, too far from -1 for
    // EXPECT_FLOAT_EQ, so the negative end has to be scaled or clamped to land on -1.
    EXPECT_FLOAT_EQ(app::DesktopInput::stickValue(-32768), -1.0f);
    EXPECT_LT(app::DesktopInput::stickValue(-20000), -0.5f);
}

// Key edges such as getKeyDown are seen per frame, so these tests need a fixture that can step
// frames.
class DesktopInputEngineTest : public EngineTest {};

TEST_F(DesktopInputEngineTest, KeyEventsReachInputAndAltEnterIsNotReturn) {
    app::DesktopInput input;
    // Feeds one synthetic key event. handle must report it as taken even when it yields no engine
    // key, as with Alt+Enter.
    auto key = [&input](SDL_Keycode sym, bool down, Uint16 mod = KMOD_NONE) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.sym = sym;
        e.key.keysym.mod = mod;
        EXPECT_TRUE(input.handle(e));
    };
    key(SDLK_w, true);
    key(SDLK_LSHIFT, true);
    key(SDLK_RETURN, true, KMOD_LALT);
    // The events above wait until a frame runs, and only then do the Input queries show them.
    frames(1);
    EXPECT_TRUE(eng::Input::getKeyDown("W"));
    EXPECT_TRUE(eng::Input::getKey("LeftShift"));
    EXPECT_FALSE(eng::Input::getKey("Return"));
    key(SDLK_RETURN, false);
    // The refocus after the fullscreen switch replays Return without Alt in the event, while
    // the keyboard holds Alt: still no Return.
    SDL_SetModState(KMOD_LALT);
    key(SDLK_RETURN, true);
    key(SDLK_w, false);
    frames(1);
    EXPECT_FALSE(eng::Input::getKey("Return"));
    EXPECT_TRUE(eng::Input::getKeyUp("W"));
    // The modifier state belongs to SDL and not to `input`, so it has to be cleared before the
    // plain Enter. Otherwise that press would still count as Alt+Enter, and the state would leak
    // into later tests.
    key(SDLK_RETURN, false);
    SDL_SetModState(KMOD_NONE);
    key(SDLK_RETURN, true); // a plain Enter is Return
    frames(1);
    EXPECT_TRUE(eng::Input::getKeyDown("Return"));
    key(SDLK_RETURN, false);
    // LeftShift has been down since the first frame with no key-up sent, so it is the key that
    // releaseAll has to let go.
    EXPECT_TRUE(eng::Input::getKey("LeftShift"));
    input.releaseAll(); // focus lost: nothing stays down
    frames(1);
    EXPECT_FALSE(eng::Input::getKey("LeftShift"));
}

// ---------------------------------------------------------------------------------------------

// Widgets on a canvas of constant pixel size on a 1280 × 720 screen, so rectangles are in pixels.
class UiPointerTest : public EngineTest {
protected:
    const Vec2 screen{1280, 720};
    // Creates the canvas on first use, so all parentless widgets of a test share one and overlap
    // in a known order.
    GameObject& canvas() {
        if (!canvas_) {
            canvas_ = &scene().createObject("Canvas");
            auto* c = canvas_->addComponent<eng::Canvas>();
            c->scaleMode = eng::Canvas::ScaleMode::ConstantPixelSize;
        }
        return *canvas_;
    }
    // A widget of type T centred at `centre` with the given size.
    template <class T>
    T* widget(const std::string& name, Vec2 centre, Vec2 size, GameObject* parent = nullptr) {
        // Without a parent the anchor is the canvas's bottom-left corner, so `centre` is in screen
        // pixels with y up. With a parent the anchor is the parent's middle and `centre` is an
        // offset from it: {0, 0} puts the child in the centre.
        GameObject& g = scene().createObject(name, &(parent ? *parent : canvas()).transform());
        T* w = g.template addComponent<T>();
        w->anchorMin = w->anchorMax = Vec2(0, 0);
        if (parent) w->anchorMin = w->anchorMax = Vec2(0.5f, 0.5f);
        w->anchoredPosition = centre;
        w->sizeDelta = size;
        return w;
    }
    // The size is fixed at 200 × 80, so a button at {300, 300} covers x 200 to 400 and y 260 to
    // 340. The press reaches the recorder through its component and method names, and `count`
    // tells how often it did.
    eng::Button* button(const std::string& name, Vec2 centre, Recorder& target) {
        auto* b = widget<eng::Button>(name, centre, {200, 80});
        eng::BoundCall c;
        c.target = &target.gameObject();
        c.component = "Recorder";
        c.method = "ping";
        b->onClick.push_back(c);
        return b;
    }
    // Down and up at one point with no frame between them: routing acts at once and does not wait
    // for an update.
    void click(Vec2 at, int pointer = app::UiRenderer::kMouse) {
        ui.pointerDown(scene(), pointer, at, screen);
        ui.pointerUp(scene(), pointer, at, screen);
    }
    app::UiRenderer ui; // pointer routing needs no GL context
    GameObject* canvas_ = nullptr;
};

TEST_F(UiPointerTest, AButtonActsWhenThePointerComesUpOverIt) {
    Recorder& rec = recorder(scene().createObject("GM"), "gm");
    eng::Button* b = button("Go", {300, 300}, rec);
    frames(1);
    click({300, 300});
    EXPECT_EQ(rec.count, 1);
    // Down on it and up elsewhere (the finger slid off): no press.
    ui.pointerDown(scene(), app::UiRenderer::kMouse, {300, 300}, screen);
    // `pressed` says a pointer holds the button, `pointerInside` says it is over it. Moving to x
    // 700, past the right edge at 400, clears only the second, and the release then needs both to
    // count as a press.
    EXPECT_TRUE(b->pressed);
    ui.pointerMove(scene(), app::UiRenderer::kMouse, {700, 300}, screen);
    EXPECT_TRUE(b->pressed) << "a held button stays held while the finger is down";
    EXPECT_FALSE(b->pointerInside);
    ui.pointerUp(scene(), app::UiRenderer::kMouse, {700, 300}, screen);
    EXPECT_FALSE(b->pressed);
    // Down elsewhere and up on it: no press either.
    ui.pointerDown(scene(), app::UiRenderer::kMouse, {700, 300}, screen);
    ui.pointerUp(scene(), app::UiRenderer::kMouse, {300, 300}, screen);
    EXPECT_EQ(rec.count, 1);
    // A press on the button's label reaches the button.
    auto* label = widget<eng::Text>("Label", {0, 0}, {180, 60}, &b->gameObject());
    // The label covers x 210 to 390 and y 270 to 330, so it lies over the button at the point
    // pressed next. The press has to climb from the label to its parent.
    label->text = "Go";
    click({300, 300});
    EXPECT_EQ(rec.count, 2);
    // Switched off for input: no press.
    b->interactable = false;
    click({300, 300});
    EXPECT_EQ(rec.count, 2);
}

TEST_F(UiPointerTest, FingersHoldButtonsSeparatelyAndMouseHovers) {
    Recorder& rec = recorder(scene().createObject("GM"), "gm");
    eng::Button* gas = button("Gas", {1100, 150}, rec);
    eng::Button* brake = button("Brake", {180, 150}, rec);
    frames(1);
    // Pointers 1 and 2 stand for two fingers, each with its own held button, so lifting one leaves
    // the other's button down.
    ui.pointerDown(scene(), 1, {1100, 150}, screen);
    ui.pointerDown(scene(), 2, {180, 150}, screen);
    EXPECT_TRUE(gas->pressed);
    EXPECT_TRUE(brake->pressed);
    EXPECT_EQ(gas->currentColor(), gas->pressedColor);
    ui.pointerUp(scene(), 2, {180, 150}, screen);
    EXPECT_TRUE(gas->pressed);
    EXPECT_FALSE(brake->pressed);
    // Both buttons report to the same recorder, so a count of 1 means only the released brake
    // fired.
    EXPECT_EQ(rec.count, 1);
    ui.cancelPointers(); // focus lost: let go without a press
    EXPECT_FALSE(gas->pressed);
    EXPECT_EQ(rec.count, 1);
    // The mouse hovers without a press; a finger that is up does not.
    ui.pointerMove(scene(), app::UiRenderer::kMouse, {180, 150}, screen);
    EXPECT_TRUE(brake->pointerInside);
    EXPECT_EQ(brake->currentColor(), brake->highlightedColor);
    ui.pointerLeft(app::UiRenderer::kMouse);
    EXPECT_FALSE(brake->pointerInside);
}

TEST_F(UiPointerTest, CanvasGroupsThatLetRaycastsThroughPassThePress) {
    Recorder& rec = recorder(scene().createObject("GM"), "gm");
    Recorder& top = recorder(scene().createObject("Top"), "top");
    button("Under", {300, 300}, rec);
    eng::Button* over = button("Over", {300, 300}, top);
    auto* group = over->gameObject().addComponent<eng::CanvasGroup>();
    frames(1);
    // Both buttons fill the same rectangle. The one created later lies on top and takes the press
    // alone, so the one beneath sees nothing.
    click({300, 300});
    EXPECT_EQ(top.count, 1);
    EXPECT_EQ(rec.count, 0);
    group->blocksRaycasts = false;
    click({300, 300});
    EXPECT_EQ(top.count, 1);
    EXPECT_EQ(rec.count, 1);
}

TEST_F(UiPointerTest, DropdownOpensAListAndAPickSetsTheValue) {
    Recorder& rec = recorder(scene().createObject("GM"), "gm");
    auto* dd = widget<eng::Dropdown>("Quality", {640, 500}, {300, 40});
    dd->options = {"Low", "Medium", "High"};
    eng::BoundCall c;
    c.target = &rec.gameObject();
    c.component = "Recorder";
    c.method = "add";
    dd->onValueChanged.push_back(c);
    frames(1);
    click({640, 500});
    // An ASSERT, because optionRect below is only meaningful while a list is open.
    ASSERT_EQ(ui.openDropdown(), dd);
    const eng::ScreenRect row2 = ui.optionRect(2, screen);
    // The dropdown is 40 high around y 500, so its lower edge is at 480. With y pointing up, a row
    // below it has a smaller y.
    EXPECT_LT(row2.y, 480.0f) << "the list opens below when there is room";
    click(row2.center());
    EXPECT_EQ(ui.openDropdown(), nullptr);
    EXPECT_EQ(dd->value(), 2);
    EXPECT_EQ(rec.count, 2); // the handler got the new index
    // Open, then a press outside closes the list and changes nothing.
    click({640, 500});
    ASSERT_EQ(ui.openDropdown(), dd);
    // This point is outside both the widget and its list. A second handler call would have changed
    // the count, so the unchanged 2 shows that none was made.
    click({100, 100});
    EXPECT_EQ(ui.openDropdown(), nullptr);
    EXPECT_EQ(dd->value(), 2);
    EXPECT_EQ(rec.count, 2);
}

TEST_F(UiPointerTest, DraggingAScrollbarMovesItsValueAlongItsDirection) {
    auto* bar = widget<eng::Scrollbar>("Bar", {640, 100}, {400, 30});
    bar->setSize(0.25f);
    auto* vertical = widget<eng::Scrollbar>("Side", {1200, 360}, {30, 400});
    vertical->direction = eng::Scrollbar::Direction::TopToBottom;
    frames(1);
    // Grab the handle at the left end and drag it to the right end.
    const eng::ScreenRect r = bar->screenRect(screen);
    const eng::ScreenRect h = app::UiRenderer::scrollbarHandle(*bar, r);
    // The bar is 400 wide, from x 440 to 840, and a size of 0.25 makes the handle 100 wide. That
    // leaves 300 pixels of travel, so dragging by 150 gives 0.5.
    EXPECT_NEAR(h.width, 100.0f, 0.01f);
    ui.pointerDown(scene(), app::UiRenderer::kMouse, h.center(), screen);
    // Grabbing the handle must not move it. The drag then follows the pointer relative to the
    // grabbed point, and going far past the end clamps to 1.
    EXPECT_NEAR(bar->value(), 0.0f, 1e-4f);
    ui.pointerMove(scene(), app::UiRenderer::kMouse, {h.center().x + 150, 100}, screen);
    EXPECT_NEAR(bar->value(), 0.5f, 1e-3f);
    ui.pointerMove(scene(), app::UiRenderer::kMouse, {5000, 100}, screen);
    EXPECT_FLOAT_EQ(bar->value(), 1.0f);
    ui.pointerUp(scene(), app::UiRenderer::kMouse, {5000, 100}, screen);
    // Top to bottom: a press near the top is the start.
    const eng::ScreenRect vr = vertical->screenRect(screen);
    // The bar covers y 160 to 560 with y up, so 558 is just inside its top and 162 just inside its
    // bottom. The 2 pixel margin keeps both presses on the bar.
    click({1200, vr.y + vr.height - 2});
    EXPECT_NEAR(vertical->value(), 0.0f, 1e-3f);
    click({1200, vr.y + 2});
    EXPECT_NEAR(vertical->value(), 1.0f, 1e-3f);
}

// ---------------------------------------------------------------------------------------------

double polygonArea(const std::vector<Vec2>& p) {
    // Splits the polygon into triangles that share the first point and adds their absolute areas,
    // so either winding works. Triangles that overlap are counted twice, so a folded shape gives
    // too large an area. Fewer than three points give 0, and writing `i + 1 < size` avoids
    // wrapping below zero on an empty list.
    double a = 0;
    for (std::size_t i = 1; i + 1 < p.size(); ++i) {
        const Vec2 u = p[i] - p[0], v = p[i + 1] - p[0];
        a += 0.5 * std::fabs(static_cast<double>(u.x) * v.y - static_cast<double>(u.y) * v.x);
    }
    return a;
}

// Uses the same triangles as polygonArea. A point is in a triangle when it is not on different
// sides of its edges, so either winding works, and a zero, meaning a point on an edge, counts as
// inside.
bool insideFan(const std::vector<Vec2>& p, Vec2 q) {
    for (std::size_t i = 1; i + 1 < p.size(); ++i) {
        const Vec2 a = p[0], b = p[i], c = p[i + 1];
        auto cross = [](Vec2 o, Vec2 x, Vec2 y) { return (x.x - o.x) * (y.y - o.y) - (x.y - o.y) * (y.x - o.x); };
        const float d1 = cross(a, b, q), d2 = cross(b, c, q), d3 = cross(c, a, q);
        const bool neg = d1 < 0 || d2 < 0 || d3 < 0, pos = d1 > 0 || d2 > 0 || d3 > 0;
        if (!(neg && pos)) return true;
    }
    return false;
}

TEST(FilledImageTest, TheVisiblePartMatchesMethodOriginAndAmount) {
    using M = eng::Image::FillMethod;
    using O = eng::Image::FillOrigin;
    // Coordinates are in the unit square with y up, so `area` is a share of the whole image.
    // `shown` must lie in the filled part and `hidden` outside it, which tells apart shapes of
    // equal area.
    struct Case {
        M method;
        O origin;
        bool clockwise;
        float amount;
        double area;
        Vec2 shown, hidden;
    };
    // Radial amounts are shares of the angle, not of the area. The two agree here because each
    // sweep ends on an axis or a diagonal: an eighth turn from the top covers the triangle (0.5,
    // 0.5), (0.5, 1), (1, 1), which is 0.125. Another amount, such as 0.1, would need its own
    // computed area.
    const Case cases[] = {
        {M::Horizontal, O::Origin0, true, 0.3f, 0.3, {0.1f, 0.5f}, {0.5f, 0.5f}},
        {M::Horizontal, O::Origin1, true, 0.3f, 0.3, {0.9f, 0.5f}, {0.5f, 0.5f}},
        {M::Vertical, O::Origin0, true, 0.25f, 0.25, {0.5f, 0.1f}, {0.5f, 0.5f}},
        {M::Vertical, O::Origin1, true, 0.25f, 0.25, {0.5f, 0.9f}, {0.5f, 0.5f}},
        // From the bottom, clockwise on screen: the lower-left quarter first.
        {M::Radial360, O::Origin0, true, 0.25f, 0.25, {0.2f, 0.2f}, {0.8f, 0.2f}},
        {M::Radial360, O::Origin0, false, 0.25f, 0.25, {0.8f, 0.2f}, {0.2f, 0.2f}},
        {M::Radial360, O::Origin2, true, 0.125f, 0.125, {0.6f, 0.95f}, {0.4f, 0.95f}},
        {M::Radial360, O::Origin0, true, 0.75f, 0.75, {0.8f, 0.8f}, {0.8f, 0.2f}},
        // About the bottom-left corner, clockwise: from the left edge over to the bottom edge.
        {M::Radial90, O::Origin0, true, 0.5f, 0.5, {0.1f, 0.8f}, {0.8f, 0.1f}},
        {M::Radial180, O::Origin0, true, 0.5f, 0.5, {0.2f, 0.6f}, {0.8f, 0.6f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "method " << static_cast<int>(c.method) << " origin "
                                        << static_cast<int>(c.origin) << " cw " << c.clockwise << " amount " << c.amount);
        eng::Image image;
        image.type = eng::Image::Type::Filled;
        image.fillMethod = c.method;
        image.fillOrigin = c.origin;
        image.fillClockwise = c.clockwise;
        image.setFillAmount(c.amount);
        std::vector<Vec2> poly;
        app::UiRenderer::fillPolygon(image, poly);
        EXPECT_NEAR(polygonArea(poly), c.area, 1e-4);
        EXPECT_TRUE(insideFan(poly, c.shown));
        EXPECT_FALSE(insideFan(poly, c.hidden));
    }
    eng::Image empty;
    empty.type = eng::Image::Type::Filled;
    // Nothing filled must give no points at all, not a polygon of zero area.
    empty.setFillAmount(0.0f);
    std::vector<Vec2> poly;
    app::UiRenderer::fillPolygon(empty, poly);
    EXPECT_TRUE(poly.empty());
}

TEST(RichTextTest, TagsAreTakenOutAndOtherAngleBracketsKept) {
    std::string out;
    // Tags go with their attributes while the text between them stays. The last `<b x` never
    // closes, so it is kept as text.
    app::UiRenderer::stripTags("<b>Best</b> <color=#ff0>1,500</color> <size=20>m</size> a<b x", out);
    EXPECT_EQ(out, "Best 1,500 m a<b x");
    // Here a closing bracket does follow, yet `< 4 >` is not a tag and stays. The call must also
    // replace what `out` held from before, not append to it.
    app::UiRenderer::stripTags("3 < 4 > 2", out);
    EXPECT_EQ(out, "3 < 4 > 2");
}

// ---------------------------------------------------------------------------------------------

TEST(WorldBendTest, BendsWithTheSquareOfTheDistancePastTheStart) {
    // A camera at the origin looking along +z (the engine's forward) has view = scale(1, 1, -1).
    const eng::Mat4 view = glm::scale(eng::Mat4(1.0f), Vec3(1, 1, -1));
    app::WorldBend bend;
    // The two matrices are separate fields, so whoever changes the view must set its inverse too.
    // The bend is worked out in camera space and brought back with viewInv.
    bend.view = view;
    bend.viewInv = glm::inverse(view);
    EXPECT_TRUE(bend.flat());
    EXPECT_EQ(bend.apply({1, 2, 50}), Vec3(1, 2, 50));

    // The sideways shift is curvature times squared depth: 0.001 × 100² = 10, and at half the
    // depth 0.001 × 50² = 2.5, a quarter of it. Depth itself does not change.
    bend.curvature = {0, 0, 0.001f, 0};
    Vec3 p = bend.apply({0, 0, 100});
    EXPECT_NEAR(p.x, 10.0f, 1e-3f); // positive z: to the right
    EXPECT_NEAR(p.y, 0.0f, 1e-4f);
    EXPECT_NEAR(p.z, 100.0f, 1e-3f);
    EXPECT_NEAR(bend.apply({0, 0, 50}).x, 2.5f, 1e-3f);
    bend.curvature = {0, -0.001f, 0, 0};
    EXPECT_NEAR(bend.apply({0, 0, 100}).y, 10.0f, 1e-3f); // negative y: up
    bend.curvature = {0, 0.001f, -0.001f, 0};
    // Only depth past the start counts: 100 - 40 = 60, and 0.001 × 60² = 3.6. With the signs
    // flipped from the checks above, both shifts turn negative.
    bend.distance = 40;
    p = bend.apply({0, 0, 100});
    EXPECT_NEAR(p.x, -3.6f, 1e-3f);
    EXPECT_NEAR(p.y, -3.6f, 1e-3f);
    // Depth short of the start has to be cut to zero before squaring. Otherwise 30 - 40 = -10
    // would square to 100 and shift the point by 0.1, and points behind the camera would move even
    // further.
    EXPECT_EQ(bend.apply({3, 1, 30}), Vec3(3, 1, 30)) << "nearer than the start: untouched";
    EXPECT_EQ(bend.apply({3, 1, -30}), Vec3(3, 1, -30)) << "behind the camera: untouched";
}

TEST(FrustumTest, SpheresOutsideAreRejected) {
    const eng::Mat4 view = glm::scale(eng::Mat4(1.0f), Vec3(1, 1, -1));
    // glm's projection looks along -z, so the flip in `view` is what puts +z in front. The planes
    // are taken from the product of both, which places them in world space.
    const eng::Mat4 proj = glm::perspective(glm::radians(60.0f), 16.0f / 9.0f, 0.3f, 100.0f);
    const app::Frustum f = app::Frustum::fromViewProj(proj * view);
    EXPECT_TRUE(f.intersectsSphere({0, 0, 10}, 1));
    EXPECT_FALSE(f.intersectsSphere({0, 0, -10}, 1));
    EXPECT_FALSE(f.intersectsSphere({0, 0, 150}, 1));
    // The centre is half a unit past the far plane at 100, but a radius of 1 reaches back to 99.5,
    // so the sphere still counts as visible.
    EXPECT_TRUE(f.intersectsSphere({0, 0, 100.5f}, 1));
    // At depth 10 the half height is 10 × tan 30° ≈ 5.8 and the half width 16/9 of that, about
    // 10.3, so x = 60 is far outside.
    EXPECT_FALSE(f.intersectsSphere({60, 0, 10}, 1));
}

// ---------------------------------------------------------------------------------------------

class AudioOutputTest : public EngineTest {
protected:
    // AudioSystem is static and outlives a single test, so it is reset here, before the base class
    // tears down the engine.
    void TearDown() override {
        eng::AudioSystem::reset();
        EngineTest::TearDown();
    }
};

TEST_F(AudioOutputTest, TheBufferIsTheMixTimesTheMasterVolume) {
    // The source keeps a pointer to this local clip, so the clip has to stay alive through all
    // fill calls below.
    eng::AudioClip clip;
    // One second of a constant 0.5 at the output's own rate: every mixed sample has the same
    // value, so the checks can look at any index and need not know the playback position.
    clip.setSamples(std::vector<float>(48000, 0.5f), 1, 48000);
    GameObject& g = scene().createObject("Speaker");
    g.addComponent<eng::AudioListener>();
    auto* source = g.addComponent<eng::AudioSource>();
    source->clip = &clip;
    source->loop = true;
    source->play();
    frames(2);
    // The mix can't produce 9, so a leftover or added-to value would show. Samples are
    // interleaved: index 100 is the left channel of frame 50 and 101 the right, so the mono clip
    // is checked on both sides.
    std::vector<float> out(256 * 2, 9.0f);
    app::AudioOutput::fill(out.data(), 256, 2, 48000, 1.0f);
    EXPECT_NEAR(out[100], 0.5f, 1e-4f);
    app::AudioOutput::fill(out.data(), 256, 2, 48000, 0.5f);
    EXPECT_NEAR(out[101], 0.25f, 1e-4f);
    eng::AudioListener::setVolume(0.5f); // the game's own volume comes on top
    // All three factors multiply: 0.5 in the clip, 0.5 for the listener and 0.5 for the master
    // volume give 0.125.
    app::AudioOutput::fill(out.data(), 256, 2, 48000, 0.5f);
    EXPECT_NEAR(out[7], 0.125f, 1e-4f);
    app::AudioOutput::fill(out.data(), 256, 2, 48000, 0.0f);
    EXPECT_EQ(out[7], 0.0f);
}

} // namespace
