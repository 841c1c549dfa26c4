// The windowed game on a real (virtual) display: the CI script runs these under
// xvfb-run -a -s "-screen 0 1280x720x24"; without a display they are skipped.
#include <gtest/gtest.h>

#include <SDL.h>
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>

#include "app/DesktopApp.h"
#include "platform/device/DisplaySettings.h"
#include "app/Window.h"
#include "platform/anim/ParticleSystem.h"
#include "platform/core/Log.h"
#include "platform/core/TypeRegistry.h"
#include "platform/device/Screen.h"
#include "platform/input/Input.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/render/Material.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/QualitySettings.h"
#include "platform/render/RenderSettings.h"
#include "platform/render/Shader.h"
#include "platform/store/KeyValueStore.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Dropdown.h"
#include "platform/ui/Scrollbar.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "support/EngineFixture.h"

using namespace enginetest;
using eng::Color;
using eng::GameObject;
using eng::Vec3;

namespace {

// Records the application events the window sends.
class FocusProbe : public eng::Component {
    ENG_TYPE(FocusProbe)
public:
    // Kept in order of arrival; the focus test compares the whole list, so a swapped or doubled
    // event fails it.
    std::vector<std::string> events;
    void onApplicationFocus(bool f) override { events.push_back(f ? "focus" : "blur"); }
    void onApplicationPause(bool p) override { events.push_back(p ? "pause" : "resume"); }
};
// The probe has no fields to expose, but the type's reflect still needs a body.
void FocusProbe::reflect(eng::Fields<FocusProbe>&) {}
ENG_REGISTER_COMPONENT(FocusProbe)

struct Picture {
    // Pixels are stored top row first, four bytes each, with no padding between rows. A file that
    // cannot be decoded leaves rgba empty.
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;
    static Picture load(const std::filesystem::path& file) {
        Picture p;
        int n = 0;
        // The final 4 forces four channels whatever the file holds, which all the index arithmetic
        // below relies on; n receives the file's own channel count and is not used.
        unsigned char* data = stbi_load(file.string().c_str(), &p.width, &p.height, &n, 4);
        if (data) p.rgba.assign(data, data + static_cast<std::size_t>(p.width) * p.height * 4);
        stbi_image_free(data);
        return p;
    }
    // There is no bounds check, so x and y must lie inside the picture. In a picture 1280 wide,
    // pixel (10, 2) starts at byte (2 * 1280 + 10) * 4 = 10280.
    const unsigned char* at(int x, int y) const { return &rgba[(static_cast<std::size_t>(y) * width + x) * 4]; }
    // Counts the pixels whose red, green and blue satisfy pred; alpha is ignored. The sums are
    // added to and not reset, so callers start them at 0 and divide by the count to get a centre.
    // Even if all of a 1280 × 720 picture matches, the x sum is about 589 million and fits an int.
    template <class Pred>
    int count(Pred pred, int* sumX = nullptr, int* sumY = nullptr) const {
        int n = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (const unsigned char* p = at(x, y); pred(p[0], p[1], p[2])) {
                    ++n;
                    if (sumX) *sumX += x;
                    if (sumY) *sumY += y;
                }
        return n;
    }
    std::size_t distinctColours() const {
        std::set<unsigned> seen;
        // Packs the colour into one number without its alpha: (255, 128, 0) becomes 0xFF8000.
        for (std::size_t i = 0; i < rgba.size(); i += 4) seen.insert(rgba[i] << 16 | rgba[i + 1] << 8 | rgba[i + 2]);
        return seen.size();
    }
    double meanBrightness() const {
        double s = 0;
        for (std::size_t i = 0; i < rgba.size(); i += 4) s += rgba[i] + rgba[i + 1] + rgba[i + 2];
        // Size / 4 is the number of pixels, times 3 channels. A half black, half white picture
        // gives 127.5; an empty picture has no mean, so it must have loaded.
        return s / (rgba.size() / 4 * 3);
    }
};

// A range and not one colour, because light and shadow change the car's red, which is about (230,
// 20, 20) before shading.
bool carRed(int r, int g, int b) { return r > 140 && g < 70 && b < 70; }
// Ground in shadow: dark and grey (the unlit sides of the coloured shapes keep their hue).
bool shadowGrey(int r, int g, int b) {
    // (60, 62, 58) passes; (40, 60, 85) is as dark but fails, its channels being 20 and more
    // apart. The ground's own grey of 0.55 is about 140, well over the limit of 90.
    return std::max({r, g, b}) < 90 && std::abs(r - g) < 12 && std::abs(g - b) < 12 && std::abs(r - b) < 12;
}
// Blue has to stay low, which keeps white and light grey out. Letter edges blended with the
// background may miss the limits, so counts are lower bounds.
bool textYellow(int r, int g, int b) { return r > 200 && g > 200 && b < 80; }

// Runs the real window on the engine of EngineTest. A test builds objects, calls open(), advances
// with run() and reads the result back with shot() or the renderer's statistics, comparing pixels
// within tolerances. Each test has a temporary folder of its own for settings, pictures and data.
class DesktopAppTest : public EngineTest {
protected:
    void SetUp() override {
        // Tested before anything is created. GoogleTest calls TearDown even after a skip here, so
        // TearDown has to cope with a window that never opened and an empty dir_.
        if (std::string why = app::Window::missingDisplayReason(); !why.empty())
            GTEST_SKIP() << "needs a display (run under xvfb-run): " << why;
        EngineTest::SetUp();
        // Quality, shader globals and render settings are reached through static calls and not
        // through the engine, so without these resets a test could inherit the curvature or
        // quality level of the one before.
        eng::QualitySettings::reset();
        eng::Shader::clearGlobals();
        eng::RenderSettings::resetToDefaults();
        // The process id and the test's name keep parallel runs and different tests apart;
        // clearing the folder first removes what an earlier run with the same id left behind.
        dir_ = std::filesystem::temp_directory_path() /
               ("skyramp-window-" + std::to_string(::getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        // The window goes first, while the scene it draws still exists. The materials go after the
        // base class's teardown, because the scene's renderers were given plain pointers to them.
        desktop.close();
        eng::QualitySettings::reset();
        eng::Shader::clearGlobals();
        EngineTest::TearDown();
        materials_.clear();
        std::filesystem::remove_all(dir_);
    }

    void open(app::DesktopOptions options = {}) {
        // Keeps the tests away from a player's own settings. The path is the same for every open()
        // in a test, so a second open() finds what the first one saved.
        if (options.settingsFile.empty()) options.settingsFile = dir_ / "settings.json";
        // Frames need not wait for the display; game time comes from the step that run() passes.
        options.vsync = false;
        std::string error;
        ASSERT_TRUE(desktop.open(*engine, options, error)) << error;
        desktop.setFollowWindowFocus(false); // other test windows on the display take focus
    }

    // The fixture owns the material. Each is allocated separately, so the returned pointer stays
    // valid when the vector grows.
    eng::Material* material(Color c, const std::string& shader = "Standard") {
        materials_.push_back(std::make_unique<eng::Material>());
        materials_.back()->color = c;
        materials_.back()->shader = shader;
        return materials_.back().get();
    }
    GameObject& shape(const std::string& name, const std::string& primitive, Vec3 size, Vec3 at, Color c) {
        GameObject& g = scene().createObject(name);
        g.transform().setPosition(at);
        eng::MeshParams p;
        p.primitive = primitive;
        p.size = size;
        g.addComponent<eng::MeshFilter>()->setShape(p);
        g.addComponent<eng::MeshRenderer>()->setSharedMaterial(material(c));
        return g;
    }
    // Ground, a ramp, a red car, a camera behind it, a sun with shadows and a yellow title.
    void buildScene() {
        // Boxes are centred on their position: the ground, 1 thick at y -0.5, has its top at 0,
        // and the car, 1.2 high at y 0.6, stands on it and reaches from z 10 to 14.
        shape("Ground", "box", {40, 1, 200}, {0, -0.5f, 60}, {0.55f, 0.55f, 0.55f, 1});
        shape("Ramp", "wedge", {6, 2, 10}, {4, 1, 28}, {0.2f, 0.45f, 0.9f, 1});
        car = &shape("Car", "box", {2, 1.2f, 4}, {0, 0.6f, 12}, {0.9f, 0.08f, 0.08f, 1});
        GameObject& cam = scene().createObject("Main Camera");
        cam.setTag("MainCamera");
        cam.transform().setPosition({0, 4, 0});
        // Camera, target and car share x 0, so the car appears in the middle column of a flat
        // picture.
        cam.transform().lookAt({0, 0.5f, 14});
        camera = cam.addComponent<eng::Camera>();
        GameObject& sun = scene().createObject("Sun");
        sun.transform().setEulerAngles({50, -40, 0});
        light = sun.addComponent<eng::Light>();
        light->shadows = eng::LightShadows::Soft;
        GameObject& canvas = scene().createObject("Canvas");
        canvas.addComponent<eng::Canvas>();
        GameObject& title = scene().createObject("Title", &canvas.transform());
        auto* text = title.addComponent<eng::Text>();
        text->anchorMin = text->anchorMax = {0.5f, 1.0f};
        text->pivot = {0.5f, 1.0f};
        // Anchor and pivot are both at the top centre, so -20 puts the title's upper edge 20
        // layout units below the top of the screen.
        text->anchoredPosition = {0, -20};
        text->sizeDelta = {600, 80};
        text->fontSize = 48;
        text->bold = true;
        text->alignment = eng::Text::Alignment::MiddleCenter;
        text->color = {1, 1, 0, 1};
        text->text = "SKYRAMP";
    }
    // Goes through a PNG file, so the game's own screenshot path is tested along with the picture.
    Picture shot(const std::string& name) {
        const auto file = dir_ / (name + ".png");
        std::string error;
        EXPECT_TRUE(desktop.screenshot(file, error)) << error;
        // The temporary folder is deleted after each test; pointing this variable at an existing
        // folder keeps copies to look at. A later shot of the same name replaces the earlier one.
        if (const char* keep = std::getenv("SKYRAMP_KEEP_SHOTS"))
            std::filesystem::copy_file(file, std::filesystem::path(keep) / (name + ".png"),
                                       std::filesystem::copy_options::overwrite_existing);
        return Picture::load(file);
    }
    // Advances n frames of 1/60 s. A frame that returns false ends the loop and fails the test.
    void run(int n) {
        for (int i = 0; i < n; ++i) ASSERT_TRUE(desktop.frame(1.0 / 60.0));
    }
    // Where the car's red shows in the picture (centre of its pixels), and how many there are.
    int carCentre(const Picture& p, float& x, float& y) const {
        // With no red pixel both coordinates become -1, so callers check the returned count before
        // they trust the position.
        int sx = 0, sy = 0;
        const int n = p.count(carRed, &sx, &sy);
        x = n ? static_cast<float>(sx) / n : -1.0f;
        y = n ? static_cast<float>(sy) / n : -1.0f;
        return n;
    }

    app::DesktopApp desktop;
    // Set by buildScene(), like the camera and light below; null in tests that make their own
    // scene.
    GameObject* car = nullptr;
    eng::Camera* camera = nullptr;
    eng::Light* light = nullptr;
    std::filesystem::path dir_;
    std::vector<std::unique_ptr<eng::Material>> materials_;
};

// Checks the whole path from objects to picture: size, variety of colours, place of the car, place
// of the title and the renderer's counters.
TEST_F(DesktopAppTest, DrawsTheSceneAndItsWidgetsIntoTheScreenshot) {
    buildScene();
    open();
    run(4);
    const Picture p = shot("scene");
    ASSERT_EQ(p.width, desktop.pixelWidth());
    ASSERT_EQ(p.height, desktop.pixelHeight());
    EXPECT_EQ(eng::Screen::width(), p.width);
    EXPECT_GT(p.distinctColours(), 100u) << "not a blank or single-colour picture";
    float cx = 0, cy = 0;
    EXPECT_GT(carCentre(p, cx, cy), 500) << "the car's colour shows";
    // In a picture 1280 wide the centre has to lie within 640 ± 128.
    EXPECT_NEAR(cx, p.width / 2.0f, p.width * 0.1f) << "the car is ahead of the camera";
    // The title sits at the top centre in its own colour.
    int tx = 0, ty = 0;
    const int yellow = p.count(textYellow, &tx, &ty);
    EXPECT_GT(yellow, 300);
    // EXPECT_GT lets the test go on after a failure, so this keeps the divisions below from
    // dividing by zero.
    if (yellow) {
        // With 720 rows the title's mean row has to be above row 144.
        EXPECT_LT(ty / yellow, p.height / 5);
        EXPECT_NEAR(tx / yellow, p.width / 2, p.width / 10);
    }
    const auto& stats = desktop.renderer().stats();
    EXPECT_EQ(stats.cameras, 1);
    EXPECT_GE(stats.drawCalls, 4);
    // Meshes are uploaded once, not per frame.
    const int uploads = stats.meshUploads;
    run(3);
    EXPECT_EQ(desktop.renderer().stats().meshUploads, uploads);
}

// Takes a flat picture as the baseline, then bends the world one way at a time and measures how
// far the centre of the car moved. Shader globals last from frame to frame, so each case
// overwrites the vector of the one before.
TEST_F(DesktopAppTest, TheWorldBendsWithTheGlobalCurvature) {
    buildScene();
    open();
    run(2);
    float x0, y0, x, y;
    ASSERT_GT(carCentre(shot("flat"), x0, y0), 500);

    eng::Shader::setGlobalVector("_Curvature", {0, 0, 0.004f, 0}); // to the right
    eng::Shader::setGlobalFloat("_Distance", 0);
    run(1);
    // The limit is lower than the 500 of the flat picture, leaving room for the bend to change how
    // much of the car shows.
    ASSERT_GT(carCentre(shot("right"), x, y), 300);
    EXPECT_GT(x - x0, 10.0f);

    eng::Shader::setGlobalVector("_Curvature", {0, 0, -0.004f, 0});
    run(1);
    ASSERT_GT(carCentre(shot("left"), x, y), 300);
    // Mirrors the case above: the opposite sign must move the car at least as clearly to the other
    // side of the baseline.
    EXPECT_LT(x - x0, -10.0f);

    eng::Shader::setGlobalVector("_Curvature", {0, 0.004f, 0, 0}); // positive y bends down
    run(1);
    ASSERT_GT(carCentre(shot("down"), x, y), 300);
    EXPECT_GT(y - y0, 10.0f); // picture rows run down

    // The bend starts past "_Distance": a car nearer than that stays put.
    eng::Shader::setGlobalFloat("_Distance", 40);
    // The downward curvature is still set, but the car ends at z 14, well short of 40, so it must
    // be back within 1.5 pixels of its flat position.
    run(1);
    ASSERT_GT(carCentre(shot("near"), x, y), 500);
    EXPECT_NEAR(x, x0, 1.5f);
    EXPECT_NEAR(y, y0, 1.5f);
}

// Looks at the renderer's counters and not at pixels: first a flat world, then a bent one with and
// without the road, then the shadow casters with and without the ground. Each step changes one
// thing, so a difference can be put down to it.
TEST_F(DesktopAppTest, CopiesDrawInOneCallAndTheBendCutsOnlyWhatItNeeds) {
    open();
    GameObject& cam = scene().createObject("Main Camera");
    cam.setTag("MainCamera");
    cam.transform().setPosition({0, 4, 0});
    cam.transform().lookAt({0, 2, 30});
    // Far enough for the whole road, which runs from z 0 to 400.
    cam.addComponent<eng::Camera>()->farClip = 1000;
    GameObject& sun = scene().createObject("Sun");
    sun.transform().setEulerAngles({50, -40, 0});
    sun.addComponent<eng::Light>()->shadows = eng::LightShadows::Hard;
    // Forty crates of one mesh and one look, a 6 km ground and a 400 m road.
    eng::Material* crate = material({0.8f, 0.6f, 0.3f, 1});
    eng::MeshParams box;
    box.size = {1, 1, 1};
    for (int i = 0; i < 40; ++i) {
        GameObject& g = scene().createObject("Crate");
        // Alternates sides: crate 0 is at x -3, z 8, crate 1 at x 3, z 10, and crate 39 at x 3, z
        // 86. All stay clear of the road, which is 2 wide.
        g.transform().setPosition({(i % 2) ? 3.0f : -3.0f, 0.5f, 8.0f + 2.0f * static_cast<float>(i)});
        g.addComponent<eng::MeshFilter>()->setShape(box);
        g.addComponent<eng::MeshRenderer>()->setSharedMaterial(crate);
    }
    GameObject& ground = scene().createObject("Ground");
    eng::MeshParams plane;
    plane.primitive = "plane";
    plane.size = {6000, 0, 6000};
    ground.addComponent<eng::MeshFilter>()->setShape(plane);
    ground.addComponent<eng::MeshRenderer>()->setSharedMaterial(material({0.3f, 0.6f, 0.3f, 1}));
    GameObject& road = shape("Road", "box", {2, 0.5f, 400}, {0, -0.25f, 200}, {0.3f, 0.3f, 0.3f, 1});
    // The level comes first because it brings its own shadow mode, hard shadows at level 2; the
    // next line then overrides that.
    eng::QualitySettings::setQualityLevel(2);
    eng::QualitySettings::setShadows(eng::ShadowQuality::Disable); // triangles of the main pass only

    run(2);
    const auto flat = desktop.renderer().stats();
    // A box has 6 faces of 2 triangles: 40 * 12 = 480 for the crates, 2 for the plane and 12 for
    // the road, 494 in all.
    EXPECT_EQ(flat.triangles, 40 * 12 + 2 + 12) << "nothing is cut while the world is flat";
    EXPECT_EQ(flat.instances, 42);
    EXPECT_EQ(flat.drawCalls, 1 + 3 + (desktop.renderer().settings().smoothing ? 1 : 0))
        << "the sky, then crates, ground and road in one call each (and the smoothing pass)";

    // Bent: the ground becomes a grid round the camera and the long road is cut; the crates stay whole.
    eng::Shader::setGlobalVector("_Curvature", {0, 0.001f, 0, 0});
    eng::Shader::setGlobalFloat("_Distance", 0);
    run(1);
    const auto bent = desktop.renderer().stats();
    // Taking the road away and counting again gives its share as the difference of the two totals.
    road.setActive(false);
    run(1);
    const auto bentNoRoad = desktop.renderer().stats();
    // More than 96 triangles, eight times what the uncut box needs.
    EXPECT_GT(bent.triangles - bentNoRoad.triangles, 12 * 8) << "the 400 m road is cut for the bend";
    // Taking off 480 for the crates assumes they are drawn whole; what is left belongs to the
    // ground. Were crates cut as well, the extra triangles would show up in this figure.
    const int groundTriangles = bentNoRoad.triangles - 40 * 12;
    EXPECT_GT(groundTriangles, 500);
    EXPECT_LT(groundTriangles, 20000) << "a grid round the camera, not the whole ground cut fine";
    EXPECT_EQ(bentNoRoad.instances, 41);

    // The ground casts nothing: the casters are the same without it.
    eng::QualitySettings::setShadows(eng::ShadowQuality::HardOnly);
    run(1);
    // The road is still off here, so the casters come from the crates and perhaps the ground.
    // Requiring more than 0 keeps the later comparison from passing on two zeros.
    const int casters = desktop.renderer().stats().shadowCasters;
    EXPECT_GT(casters, 0);
    ground.setActive(false);
    run(1);
    EXPECT_EQ(desktop.renderer().stats().shadowCasters, casters);
}

// Puts one tiny and one large box at the same distance, so size on the screen is what separates
// them.
TEST_F(DesktopAppTest, SurfacesUnderAPixelAcrossAreLeftOut) {
    open();
    GameObject& cam = scene().createObject("Main Camera");
    cam.setTag("MainCamera");
    cam.transform().lookAt({0, 0, 1});
    cam.addComponent<eng::Camera>()->farClip = 1000;
    // A 5 cm pebble 300 m away is a fraction of a pixel; a 5 m rock beside it is not.
    GameObject& pebble = shape("Pebble", "box", {0.05f, 0.05f, 0.05f}, {0, 0, 300}, {1, 0, 0, 1});
    shape("Rock", "box", {5, 5, 5}, {10, 0, 300}, {0, 0, 1, 1});
    run(1);
    const auto far = desktop.renderer().stats();
    // The rock is the one instance drawn, and the pebble is counted as culled.
    EXPECT_EQ(far.instances, 1);
    EXPECT_EQ(far.culled, 1);
    // A hundred times nearer, the 5 cm pebble looks as large as the 5 m rock does at 300 m.
    pebble.transform().setPosition({0, 0, 3});
    run(1);
    EXPECT_EQ(desktop.renderer().stats().instances, 2) << "near, the pebble is drawn";
}

// Walks through the levels twice, first as a software rasteriser and then as a GPU, and checks
// both the settings chosen and their effect on the picture. The level stays set from one block to
// the next, so the order of the blocks matters.
TEST_F(DesktopAppTest, QualityLevelsChangeResolutionAntiAliasingShadowsAndDrawDistance) {
    buildScene();
    open();
    const int w = desktop.pixelWidth(), h = desktop.pixelHeight();

    // A software rasteriser pays per pixel: no multisampling and a smaller scene at every level.
    desktop.renderer().setSoftware(true);
    for (int level : {0, 2, 3}) {
        eng::QualitySettings::setQualityLevel(level);
        run(1);
        // The smaller of the level's scale and the software limit applies: a level scale of 1.0
        // with a limit of 0.5 would turn 1280 pixels into 640.
        const float scale = std::min(eng::QualitySettings::levelInfo(level).resolutionScale, app::Renderer::softwareScale(level));
        EXPECT_LT(scale, 1.0f) << level;
        EXPECT_EQ(desktop.renderer().settings().sceneWidth, static_cast<int>(std::lround(w * scale))) << level;
        EXPECT_EQ(desktop.renderer().settings().samples, 0) << level;
        EXPECT_EQ(desktop.renderer().settings().smoothing, app::Renderer::softwareSmoothing(level)) << level;
    }
    // The loop ends on level 3, so this check and the next two describe that level.
    EXPECT_EQ(desktop.renderer().settings().shadowMode, 3) << "soft shadows from fewer taps";
    EXPECT_EQ(desktop.renderer().settings().shadowMapSize, 1024);
    EXPECT_GT(shot("software-soft").count(shadowGrey), 1000);
    EXPECT_EQ(shot("software").width, w) << "scaled up to the window";
    // The smoothing pass softens edges only: the same picture, changed along its outlines.
    desktop.renderer().forceSmoothing(false);
    run(1);
    // Nothing in this scene moves, so any difference from the next picture comes from the
    // smoothing pass.
    const Picture sharp = shot("sharp");
    desktop.renderer().forceSmoothing(true);
    run(1);
    const Picture smooth = shot("smooth");
    // An empty option hands the choice back to the renderer; otherwise the forced pass would spoil
    // the GPU checks below.
    desktop.renderer().forceSmoothing(std::nullopt);
    ASSERT_EQ(sharp.rgba.size(), smooth.rgba.size());
    int changed = 0;
    // Adds up the differences of the three channels: from (100, 100, 100) to (103, 102, 102) is 7
    // and counts, while to (102, 102, 102) is 6 and does not. The bytes are widened to int before
    // subtracting, so a negative difference does not wrap.
    for (std::size_t i = 0; i < sharp.rgba.size(); i += 4)
        if (std::abs(sharp.rgba[i] - smooth.rgba[i]) + std::abs(sharp.rgba[i + 1] - smooth.rgba[i + 1]) +
                std::abs(sharp.rgba[i + 2] - smooth.rgba[i + 2]) > 6)
            ++changed;
    EXPECT_GT(changed, 200) << "edges are smoothed";
    // At 1280 × 720 this allows fewer than 92160 changed pixels.
    EXPECT_LT(changed, w * h / 10) << "flat parts stay as they were";
    EXPECT_NEAR(smooth.meanBrightness(), sharp.meanBrightness(), 2.0);
    // A GPU keeps the table's multisampling and scale, without the smoothing pass.
    desktop.renderer().setSoftware(false);
    eng::QualitySettings::setQualityLevel(0);
    run(1);
    // This is a copy, so it has to be read again after each change of level.
    auto s = desktop.renderer().settings();
    EXPECT_FALSE(s.smoothing);
    // Level 0 draws at half size: 1280 × 720 becomes 640 × 360.
    EXPECT_EQ(s.sceneWidth, static_cast<int>(std::lround(w * 0.5)));
    EXPECT_EQ(s.sceneHeight, static_cast<int>(std::lround(h * 0.5)));
    EXPECT_EQ(s.samples, 0);
    EXPECT_EQ(desktop.renderer().stats().shadowCasters, 0);
    EXPECT_EQ(shot("fastest").width, w) << "the screenshot is the window's size at any scale";

    eng::QualitySettings::setQualityLevel(3);
    run(1);
    s = desktop.renderer().settings();
    EXPECT_EQ(s.sceneWidth, w);
    EXPECT_EQ(s.samples, 4);
    EXPECT_EQ(s.shadowMapSize, 2048);
    EXPECT_GT(desktop.renderer().stats().shadowCasters, 0);
    const Picture soft = shot("good");

    // Mode 2 is the GPU's soft shadow; the other checks in this test expect 1 for hard shadows and
    // 3 for the software variant of soft ones.
    EXPECT_EQ(s.shadowMode, 2);
    // Level 2 keeps only hard shadows; with shadows off the ground beside the car stays lit.
    eng::QualitySettings::setQualityLevel(2);
    run(1);
    EXPECT_EQ(desktop.renderer().settings().samples, 2);
    EXPECT_EQ(desktop.renderer().settings().shadowMode, 1);
    const Picture hard = shot("hard");
    // Changes the shadows alone and leaves the rest of level 2 in place, so a drop in grey pixels
    // between the two pictures comes from the shadows.
    eng::QualitySettings::setShadows(eng::ShadowQuality::Disable);
    run(1);
    EXPECT_EQ(desktop.renderer().stats().shadowCasters, 0);
    const Picture none = shot("noshadow");
    // Both kinds of shadow must darken over 1000 pixels, and without shadows fewer than 50 may
    // match; this also shows that shadowGrey picks out shadow and not dark shapes.
    EXPECT_GT(soft.count(shadowGrey), 1000);
    EXPECT_GT(hard.count(shadowGrey), 1000);
    EXPECT_LT(none.count(shadowGrey), 50);

    // A car past the draw distance is not drawn.
    eng::QualitySettings::setDrawDistance(8);
    // The car's nearest face is at z 10 and the camera at z 0, so the limit of 8 leaves the whole
    // car out.
    run(1);
    float x, y;
    EXPECT_EQ(carCentre(shot("near-only"), x, y), 0);
    EXPECT_GT(desktop.renderer().stats().culled, 0);
}

// Draws one scene by two routes, straight into the window and into the renderer's own frame, and
// requires the same bytes from both.
TEST_F(DesktopAppTest, APictureDrawnStraightIntoTheWindowIsTheOneAScreenshotReads) {
    buildScene();
    open();
    const int w = desktop.pixelWidth(), h = desktop.pixelHeight();
    app::Renderer& r = desktop.renderer();
    r.setSoftware(true);
    const std::size_t row = static_cast<std::size_t>(w) * 4;
    for (int level : {0, 2}) { // scaled up as it is, and smoothed first
        eng::QualitySettings::setQualityLevel(level);
        run(1);
        EXPECT_TRUE(r.pictureInWindow()) << "the window's frames skip the frame's copy";
        // The last argument selects the route: true draws into the window, false into the frame
        // that readFrame() reads.
        r.renderScene(w, h, true);
        std::vector<unsigned char> window(row * static_cast<std::size_t>(h)), frame, flipped(window.size());
        // Framebuffer 0 is the window. The picture is read from its back buffer before another
        // frame can swap it away.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, window.data());
        // OpenGL returns the bottom row first and the frame has the top row first, so rows are
        // reversed: with 720 rows, row 0 is copied from row 719.
        for (int y = 0; y < h; ++y)
            std::copy_n(window.data() + static_cast<std::size_t>(h - 1 - y) * row, row, flipped.data() + static_cast<std::size_t>(y) * row);
        int fw = 0, fh = 0;
        // After a direct draw the frame would hold an older picture, so reading it has to fail and
        // not return that one.
        EXPECT_FALSE(r.readFrame(frame, fw, fh)) << "the frame does not hold that picture";
        r.renderScene(w, h, false);
        ASSERT_TRUE(r.readFrame(frame, fw, fh));
        ASSERT_EQ(fw, w);
        EXPECT_TRUE(frame == flipped) << "level " << level;
        EXPECT_GT(shot("window-level" + std::to_string(level)).count(carRed), 100);
    }
}

// Uses a picture of two plain colours, so a sample of red or green tells which half of it was
// drawn at that spot, on a surface, on a widget and after a shift.
TEST_F(DesktopAppTest, PicturesShowOnMaterialsWithTheirOffsetAndOnImages) {
    // A resource folder of its own holding a two-pixel picture: red left, green right.
    const auto assets = dir_ / "assets";
    std::filesystem::create_directories(assets / "resources" / "Tex");
    const unsigned char px[8] = {255, 0, 0, 255, 0, 255, 0, 255};
    // Two pixels wide, one high, four channels, and 8 bytes from one row to the next.
    ASSERT_TRUE(stbi_write_png((assets / "resources" / "Tex" / "Stripe.png").string().c_str(), 2, 1, 4, px, 8));
    // The asset folder is part of the engine's configuration, so the engine is built again; the
    // old one is destroyed first, so that two never exist at once.
    engine.reset();
    eng::Engine::Config config;
    config.seed = 1;
    config.assetDir = assets;
    engine = std::make_unique<eng::Engine>(config);
    open();
    const int w = desktop.pixelWidth(), h = desktop.pixelHeight();
    // An orthographic camera that the quad fills exactly: u runs 0..1 across the screen.
    GameObject& cam = scene().createObject("Camera");
    auto* c = cam.addComponent<eng::Camera>();
    c->orthographic = true;
    // This is half the visible height, so 10 units fit from top to bottom. The quad below is 10
    // high and 10 * w / h wide, about 17.8 at 1280 × 720.
    c->orthographicSize = 5;
    c->clearFlags = eng::CameraClearFlags::SolidColor;
    GameObject& wall = shape("Wall", "quad", {10.0f * w / h, 10, 1}, {0, 0, 5}, {1, 1, 1, 1});
    eng::Material* m = wall.getComponent<eng::MeshRenderer>()->sharedMaterial();
    m->shader = "Unlit/Texture";
    m->mainTexture = "Tex/Stripe";
    // The same picture as a widget in the lower-left corner.
    GameObject& canvas = scene().createObject("Canvas");
    // Without scaling the icon covers exactly 200 × 100 pixels, which the fixed sample positions
    // 50 and 150 depend on.
    canvas.addComponent<eng::Canvas>()->scaleMode = eng::Canvas::ScaleMode::ConstantPixelSize;
    auto* icon = scene().createObject("Icon", &canvas.transform()).addComponent<eng::Image>();
    icon->anchorMin = icon->anchorMax = icon->pivot = {0, 0};
    icon->sizeDelta = {200, 100};
    icon->sprite = "Tex/Stripe";
    icon->color = {1, 1, 1, 1};
    run(1);
    auto isRed = [](const unsigned char* p) { return p[0] > 200 && p[1] < 60 && p[2] < 60; };
    auto isGreen = [](const unsigned char* p) { return p[1] > 200 && p[0] < 60 && p[2] < 60; };
    Picture p = shot("texture");
    // A third of the way down is well above the icon, so these two samples see the wall alone.
    EXPECT_TRUE(isRed(p.at(w / 4, h / 3)));
    EXPECT_TRUE(isGreen(p.at(3 * w / 4, h / 3)));
    // Counting from the bottom, 50 pixels is half the icon's height, and columns 50 and 150 are
    // the middles of its two halves.
    EXPECT_TRUE(isRed(p.at(50, h - 50)));    // the widget's left half
    EXPECT_TRUE(isGreen(p.at(150, h - 50))); // and its right half
    // Filtered anisotropically on a GPU only: a software rasteriser stalls compiling that filter.
    auto anisotropy = [&] {
        // Asks for the texture anew at each call, because the cache is emptied between calls; a
        // texture kept from before could be gone.
        const app::gl::Texture* t = desktop.sceneTextures().get("Tex/Stripe");
        float a = 0.0f;
        glBindTexture(GL_TEXTURE_2D, t ? t->id() : 0);
        glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, &a);
        return a;
    };
    if (desktop.renderer().software()) {
        EXPECT_EQ(anisotropy(), 1.0f);
    }
    if (epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic")) {
        // Emptying the cache makes the picture load again under the new setting.
        desktop.sceneTextures().clear();
        desktop.sceneTextures().setAnisotropic(true);
        EXPECT_GT(anisotropy(), 1.0f);
        // Back to what suits this renderer, so the rest of the test draws as usual.
        desktop.sceneTextures().setAnisotropic(!desktop.renderer().software());
    }

    // Shifts by half the picture: u 0.25 reads 0.75, the green half, and u 0.75 reads 1.25, which
    // wraps round to 0.25, the red half.
    m->textureOffset = {0.5f, 0};
    run(1);
    p = shot("texture-offset");
    EXPECT_TRUE(isGreen(p.at(w / 4, h / 3)));
    EXPECT_TRUE(isRed(p.at(3 * w / 4, h / 3)));

    // A picture that is not there: reported once, by name, and the surface keeps its colour.
    eng::LogCapture log;
    m->mainTexture = "Tex/Missing";
    m->color = {0.2f, 0.2f, 1.0f, 1};
    // Three frames, so a report made once per frame would be counted as 3.
    run(3);
    int reports = 0;
    for (const auto& line : log.lines()) reports += line.text.find("Tex/Missing") != std::string::npos;
    EXPECT_EQ(reports, 1);
    p = shot("texture-missing");
    // Blue of 1.0 is 255 and red of 0.2 is 51, so the limits of 230 and 70 leave a little room on
    // each side.
    EXPECT_GT(p.at(w / 2, h / 3)[2], 230);
    EXPECT_LT(p.at(w / 2, h / 3)[0], 70);
}

// Opens a window half as wide as the layout and checks sizes and blended colours against computed
// values, then opens a drop-down and fades a group out.
TEST_F(DesktopAppTest, WidgetsScaleWithTheWindowAndShowTheirState) {
    app::DesktopOptions small;
    small.width = 640;
    small.height = 360;
    open(small);
    const int w = desktop.pixelWidth(), h = desktop.pixelHeight();
    // The window is sized in units, the picture in pixels: with a pixel ratio of 2 the width would
    // be 1280.
    ASSERT_EQ(w, 640 * desktop.window().pixelRatio());
    auto* cam = scene().createObject("Camera").addComponent<eng::Camera>();
    cam->clearFlags = eng::CameraClearFlags::SolidColor;
    // On black, a half transparent colour comes out as simply half as bright, which makes the
    // expected values below easy to work out.
    cam->backgroundColor = {0, 0, 0, 1};
    GameObject& canvas = scene().createObject("Canvas");
    canvas.addComponent<eng::Canvas>(); // laid out for 1280 × 720, scaled to the window
    // Creates the object with its position and size already set on a plain widget; the caller then
    // adds what is to be seen.
    auto place = [&](GameObject& parent, const std::string& name, eng::Vec2 at, eng::Vec2 size) -> GameObject& {
        GameObject& g = scene().createObject(name, &parent.transform());
        g.addComponent<eng::Widget>();
        auto* layout = g.getComponent<eng::Widget>();
        layout->anchoredPosition = at;
        layout->sizeDelta = size;
        return g;
    };
    auto* magenta = place(canvas, "Magenta", {0, 0}, {200, 100}).addComponent<eng::Image>();
    magenta->color = {1, 0, 1, 1};
    GameObject& faded = place(canvas, "Faded", {-400, 200}, {200, 100});
    auto* group = faded.addComponent<eng::CanvasGroup>();
    group->setAlpha(0.5f);
    faded.addComponent<eng::Image>()->color = {0, 1, 1, 1};
    GameObject& locked = place(canvas, "Locked", {400, 200}, {200, 100});
    locked.addComponent<eng::Image>()->color = {1, 1, 1, 1};
    locked.addComponent<eng::Button>()->interactable = false;
    // A drop-down, a scroll bar, a radial gauge and aligned texts, for the eye.
    auto* dd = place(canvas, "Quality", {-400, -60}, {260, 50}).addComponent<eng::Dropdown>();
    dd->options = {"Low", "Medium", "High"};
    dd->setValueWithoutNotify(1);
    auto* bar = place(canvas, "Bar", {0, -250}, {400, 30}).addComponent<eng::Scrollbar>();
    bar->setValueWithoutNotify(0.75f);
    auto* gauge = place(canvas, "Gauge", {400, -150}, {160, 160}).addComponent<eng::Image>();
    gauge->type = eng::Image::Type::Filled;
    gauge->setFillAmount(0.3f);
    gauge->color = {1, 0.6f, 0, 1};
    auto* label = place(canvas, "Label", {0, 150}, {400, 60}).addComponent<eng::Text>();
    label->text = "Right aligned";
    label->fontSize = 32;
    label->color = {1, 1, 1, 1};
    label->alignment = eng::Text::Alignment::MiddleRight;
    run(1);
    // Open the drop-down as a click would.
    const eng::Vec2 screen{static_cast<float>(w), static_cast<float>(h)};
    // Press and release share one pointer id and one spot, which makes them a click.
    desktop.ui().pointerDown(scene(), 1, dd->screenRect().center(), screen);
    desktop.ui().pointerUp(scene(), 1, dd->screenRect().center(), screen);
    // Fatal, because the row sampled further down exists only while this list is open.
    ASSERT_EQ(desktop.ui().openDropdown(), dd);
    run(1);
    const Picture p = shot("widgets");

    // A window of 640 pixels gives a scale of 0.5: the 200 × 100 widget covers 100 × 50 = 5000
    // pixels, and 8 % allows 400 more or fewer.
    const float scale = static_cast<float>(w) / 1280.0f;
    const int expected = static_cast<int>(200 * scale * 100 * scale);
    const int pink = p.count([](int r, int g, int b) { return r > 240 && g < 15 && b > 240; });
    EXPECT_NEAR(pink, expected, expected * 0.08) << "the widget keeps its share of the window";
    // Half the group's alpha over black: half-bright cyan.
    const eng::ScreenRect fr = faded.getComponent<eng::Widget>()->screenRect();
    // Screen rectangles measure y upwards from the bottom and picture rows run down from the top:
    // with h 360, a centre at y 280 is row 79.
    const unsigned char* c = p.at(static_cast<int>(fr.center().x), h - 1 - static_cast<int>(fr.center().y));
    EXPECT_LT(c[0], 10);
    EXPECT_NEAR(c[1], 128, 12);
    EXPECT_NEAR(c[2], 128, 12);
    // The disabled look: the disabled tint at its alpha.
    const eng::ScreenRect lr = locked.getComponent<eng::Widget>()->screenRect();
    const unsigned char* d = p.at(static_cast<int>(lr.center().x), h - 1 - static_cast<int>(lr.center().y));
    // A tint of 0.78 at half alpha over black gives 0.78 * 0.5 * 255, about 99.
    EXPECT_NEAR(d[0], 0.78 * 0.5 * 255, 12);
    // The open list shows its rows below the drop-down.
    const eng::ScreenRect row = desktop.ui().optionRect(2, screen);
    // Taken near the row's right end, so that the sample falls on its background and not on the
    // short label.
    const unsigned char* r = p.at(static_cast<int>(row.x + row.width * 0.9f), h - 1 - static_cast<int>(row.center().y));
    EXPECT_GT(r[0], 200) << "a light list row";

    group->setAlpha(0.0f);
    run(1);
    const Picture gone = shot("widgets-hidden");
    const unsigned char* g = gone.at(static_cast<int>(fr.center().x), h - 1 - static_cast<int>(fr.center().y));
    EXPECT_LT(g[1], 10) << "a group at alpha 0 hides its widgets";
}

// Gives sky, ambient light and particles strong colours of their own, so each can be recognised in
// one picture without the others.
TEST_F(DesktopAppTest, SkyAmbientAndParticlesFollowTheScene) {
    open();
    const int w = desktop.pixelWidth(), h = desktop.pixelHeight();
    GameObject& cam = scene().createObject("Camera");
    cam.addComponent<eng::Camera>(); // clears with the sky
    // A box seen from its unlit side shows the ambient colour alone.
    shape("Box", "box", {2, 2, 2}, {-2, 0, 8}, {1, 1, 1, 1});
    GameObject& sun = scene().createObject("Sun");
    sun.transform().setEulerAngles({0, 180, 0}); // shining towards the camera: the face it sees is dark
    sun.addComponent<eng::Light>();
    eng::Material* sky = material({0.1f, 0.8f, 0.2f, 1}, "Skybox/Procedural");
    eng::RenderSettings::setSkybox(sky);
    eng::RenderSettings::setAmbientLight({0.5f, 0.1f, 0.1f, 1});
    // Orange puffs hanging in front of the camera on the right.
    GameObject& smoke = scene().createObject("Smoke");
    smoke.transform().setPosition({2, 0, 6});
    auto* ps = smoke.addComponent<eng::ParticleSystem>();
    // No steady stream, just one burst of 30 puffs that stand still and live 100 s, so the smoke
    // looks alike in all the frames drawn here.
    ps->emissionRate = 0;
    ps->burstCount = 30;
    ps->startSpeed = 0;
    ps->startSize = 1.2f;
    ps->startLifetime = 100;
    ps->startColor = {1, 0.5f, 0, 1};
    run(3);
    Picture p = shot("sky-particles");
    const unsigned char* top = p.at(w / 2, 5);
    // Compares green with the other channels and not with a fixed value, so the check holds
    // however bright the sky is at that spot.
    EXPECT_GT(top[1], top[0] + 40) << "the sky material's colour";
    EXPECT_GT(top[1], top[2] + 40);
    // With 1280 columns this is 640 - 179 = 461, on the box to the left of the middle.
    const unsigned char* lit = p.at(w / 2 - static_cast<int>(w * 0.14f), h / 2);
    // The box is white, so the ambient light of (0.5, 0.1, 0.1) shows as it is: about 128 red and
    // 26 green.
    EXPECT_NEAR(lit[0], 128, 14) << "the ambient colour on the unlit face";
    EXPECT_NEAR(lit[1], 26, 14);
    const int orange = p.count([](int r, int g, int b) { return r > 200 && g > 60 && g < 170 && b < 60; });
    EXPECT_GT(orange, 200);
    EXPECT_GT(desktop.renderer().stats().particles, 0);
    smoke.setActive(false);
    run(1);
    // The same colour test with the smoke switched off has to find nothing, which proves that the
    // orange counted before came from the particles.
    EXPECT_EQ(shot("sky-no-particles").count([](int r, int g, int b) { return r > 200 && g > 60 && g < 170 && b < 60; }), 0);
}

// Pushes events into SDL's own queue, so keys and clicks take the same way as a player's. They are
// picked up by the next frame, hence a run(1) after each.
TEST_F(DesktopAppTest, KeysAndMouseClicksReachTheGame) {
    buildScene();
    Recorder& rec = recorder(scene().createObject("GM"), "gm");
    GameObject& canvas = scene().createObject("Menu");
    canvas.addComponent<eng::Canvas>();
    GameObject& go = scene().createObject("Go", &canvas.transform());
    go.addComponent<eng::Image>()->color = {0.2f, 0.8f, 0.2f, 1};
    auto* button = go.addComponent<eng::Button>();
    button->sizeDelta = {240, 90};
    // The click is bound by name to the recorder's ping, which adds to the count checked after the
    // release.
    eng::BoundCall c;
    c.target = &rec.gameObject();
    c.component = "Recorder";
    c.method = "ping";
    button->onClick.push_back(c);
    open();
    run(1);

    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = desktop.window().id();
    e.key.keysym.sym = SDLK_w;
    SDL_PushEvent(&e);
    run(1);
    EXPECT_TRUE(eng::Input::getKey("W"));
    // The rest of the event is reused, so the release names the same key and window as the press.
    e.type = SDL_KEYUP;
    SDL_PushEvent(&e);
    run(1);
    EXPECT_FALSE(eng::Input::getKey("W"));

    // A click at the button's centre (window coordinates, from the top-left).
    const eng::ScreenRect r = button->screenRect();
    const float ratio = desktop.window().pixelRatio();
    SDL_Event m{};
    m.button.windowID = desktop.window().id();
    m.button.button = SDL_BUTTON_LEFT;
    // SDL counts in window units from the top left, the button's rectangle in pixels from the
    // bottom. At a ratio of 2, pixel 640 becomes 320; y is turned over before it is divided.
    m.button.x = static_cast<int>(r.center().x / ratio);
    m.button.y = static_cast<int>((desktop.pixelHeight() - r.center().y) / ratio);
    m.type = SDL_MOUSEBUTTONDOWN;
    m.button.state = SDL_PRESSED;
    SDL_PushEvent(&m);
    run(1);
    EXPECT_TRUE(button->pressed);
    EXPECT_TRUE(eng::Input::getMouseButton(0));
    // Has to be taken while the button is down; it is compared with the released picture at the
    // end.
    const Picture held = shot("held");
    m.type = SDL_MOUSEBUTTONUP;
    m.button.state = SDL_RELEASED;
    SDL_PushEvent(&m);
    run(1);
    // Press and release together make exactly one call.
    EXPECT_EQ(rec.count, 1);
    EXPECT_FALSE(button->pressed);
    // The pressed tint shows: the button's green is darker while held.
    const Picture up = shot("released");
    const int cx = static_cast<int>(r.center().x), cy = desktop.pixelHeight() - static_cast<int>(r.center().y);
    // The held green must be at least 11 steps darker, so rounding alone cannot satisfy it.
    EXPECT_LT(held.at(cx, cy)[1] + 10, up.at(cx, cy)[1]);
}

// Holds a key, takes the focus away and gives it back, watching the event order, the frame counter
// and the key.
TEST_F(DesktopAppTest, LosingFocusPausesTheGameAndLetsGoOfKeys) {
    buildScene();
    auto* probe = scene().createObject("Probe").addComponent<FocusProbe>();
    open();
    run(1);
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_UP;
    SDL_PushEvent(&e);
    run(1);
    ASSERT_TRUE(eng::Input::getKey("UpArrow"));
    const auto frames = eng::Time::frameCount();
    // Called directly, because open() stops the window from following the display's real focus.
    desktop.focusChanged(false);
    EXPECT_EQ(probe->events, (std::vector<std::string>{"blur", "pause"}));
    // Each desktop frame still has to return true while the game itself stands still.
    run(3);
    EXPECT_EQ(eng::Time::frameCount(), frames) << "no game frames while away";
    desktop.focusChanged(true);
    // Coming back mirrors leaving: blur then pause on the way out, resume then focus on the way
    // in.
    EXPECT_EQ(probe->events, (std::vector<std::string>{"blur", "pause", "resume", "focus"}));
    run(1);
    // One frame only: the three missed ones are not made up for.
    EXPECT_EQ(eng::Time::frameCount(), frames + 1);
    EXPECT_FALSE(eng::Input::getKey("UpArrow")) << "a key held when focus went is up again";
}

// Closes the window in fullscreen, reads the saved file, edits it and opens again, so both writing
// and reading of the settings are covered.
TEST_F(DesktopAppTest, FullscreenToggleAndWindowSizeLiveInThePlayerSettings) {
    buildScene();
    app::DesktopOptions o;
    o.width = 800;
    o.height = 600;
    open(o);
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_F11;
    SDL_PushEvent(&e);
    run(2);
    EXPECT_TRUE(desktop.window().fullscreen());
    desktop.setMasterVolume(0.4f);
    desktop.close();
    auto saved = nlohmann::json::parse(std::ifstream(dir_ / "settings.json"));
    // The size kept is that of the window, 800 × 600, although it was fullscreen when it closed.
    EXPECT_EQ(saved["width"], 800);
    EXPECT_EQ(saved["height"], 600);
    EXPECT_EQ(saved["fullscreen"], true);
    EXPECT_NEAR(saved["masterVolume"].get<double>(), 0.4, 1e-6);
    EXPECT_FALSE(engine->store().hasKey("fullscreen")) << "not in the game's store";

    // Saved values come back when the options leave them at their defaults.
    saved["fullscreen"] = false;
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // open() reads it.
    std::ofstream(dir_ / "settings.json") << saved.dump();
    // Uses default options, as explicit ones would take the place of the saved size.
    open();
    EXPECT_EQ(desktop.window().windowedWidth(), 800);
    EXPECT_FALSE(desktop.window().fullscreen());
    EXPECT_NEAR(desktop.audio().masterVolume(), 0.4f, 1e-6f);
}

// The game's settings panel reaches the window through the platform's display settings.
TEST_F(DesktopAppTest, DisplaySettingsRequestsChangeTheWindowAndItsSettingsFile) {
    buildScene();
    app::DesktopOptions o;
    o.width = 800;
    o.height = 600;
    open(o);
    EXPECT_EQ(eng::DisplaySettings::current().width, 800) << "the window reports what it has";
    // Starts from the current values, so fields not changed below are requested as they already
    // are.
    auto asked = eng::DisplaySettings::current();
    asked.width = 1024;
    asked.height = 576;
    asked.masterVolume = 0.25f;
    // The request takes effect in a frame, so the checks wait for one.
    eng::DisplaySettings::request(asked);
    run(1);
    EXPECT_EQ(desktop.window().windowedWidth(), 1024);
    EXPECT_NEAR(desktop.audio().masterVolume(), 0.25f, 1e-6f);
    // Read while the window is still open, which shows that the new size does not wait for
    // close(); the volume is checked after closing.
    EXPECT_EQ(nlohmann::json::parse(std::ifstream(dir_ / "settings.json"))["width"], 1024) << "kept at once";
    desktop.close();
    EXPECT_NEAR(nlohmann::json::parse(std::ifstream(dir_ / "settings.json"))["masterVolume"].get<double>(), 0.25, 1e-6);
}

// Covers two failures that must not stop the game: settings that cannot be parsed and a picture
// that cannot be written.
TEST_F(DesktopAppTest, ABrokenSettingsFileIsKeptAsideAndScreenshotErrorsSayWhy) {
    buildScene();
    // Cut off in the middle of a value, as after an interrupted write.
    std::ofstream(dir_ / "settings.json") << "{\"width\": ";
    // Has to exist before open(), because the message is logged while the settings are read.
    eng::LogCapture log;
    open();
    EXPECT_TRUE(log.contains("not valid JSON"));
    EXPECT_TRUE(std::filesystem::exists(dir_ / "settings.json.corrupt"));
    run(1);
    std::string error;
    // No folder can be created under /proc, not even by root, so this write fails wherever the
    // test runs on Linux.
    EXPECT_FALSE(desktop.screenshot("/proc/skyramp/none.png", error));
    EXPECT_NE(error.find("/proc/skyramp/none.png"), std::string::npos) << error;
}

// A save that fails (here: something in the way of its temporary file) is shown to the player
// and retried at every save point, and the notice goes once a save works again.
TEST_F(DesktopAppTest, AFailedSaveIsShownAndRetriedUntilItWorks) {
    engine.reset();
    eng::Engine::Config config;
    // The data folder lets the test see the store's file and get in its way, so the engine is
    // rebuilt with it.
    config.dataDir = dir_ / "data";
    engine = std::make_unique<eng::Engine>(config);
    buildScene();
    open();
    // This first save works and gives the old content that must survive the failing one.
    engine->store().setInt("Coins", 2100);
    run(1);
    EXPECT_EQ(desktop.ui().visibleNotice(), "");
    // A folder that is not empty can be neither opened as a file nor simply replaced by one, so
    // each save fails until it is removed.
    std::filesystem::create_directories(config.dataDir / "store.json.tmp" / "blocker");
    engine->store().setInt("Coins", 100);
    run(3);
    EXPECT_EQ(desktop.ui().visibleNotice(), app::DesktopApp::kUnsavedNotice);
    // Reads the whole file again at each call, so every check sees what is on disk at that moment.
    auto onDisk = [&] {
        std::ifstream in(config.dataDir / "store.json");
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_NE(onDisk().find("2100"), std::string::npos) << "the old file stays whole";
    std::filesystem::remove_all(config.dataDir / "store.json.tmp");
    // 90 frames are 1.5 s of game time, enough for a retry to come round without another change to
    // the store.
    run(90);
    EXPECT_FALSE(engine->store().dirty());
    EXPECT_EQ(desktop.ui().visibleNotice(), "");
    EXPECT_NE(onDisk().find("100"), std::string::npos);
    // Needed beside the check above: "100" also occurs inside "2100", so the old file would pass
    // that one alone.
    EXPECT_EQ(onDisk().find("2100"), std::string::npos);
}

} // namespace
