// The race scene as a player sees it: "Levels" in the window, driven for a few seconds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/DesktopApp.h"
#include "app/Window.h"
#include "app/support/Shot.h"
#include "app/support/TestWindow.h"
#include "camera/CameraHandler.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Time.h"
#include "platform/core/Transform.h"
#include "platform/render/Camera.h"
#include "platform/render/Material.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Text.h"
#include "platform/vehicle/VehicleController.h"
#include "platform/vehicle/VehicleInputOverride.h"
#include "race/GameManager.h"
#include "state/Keys.h"
#include "state/Prefs.h"

namespace {

// The first car (F0) is painted yellow; the road is a dark, even grey.
bool carYellow(int r, int g, int b) { return r > 170 && g > 140 && b < 90; }
bool roadGrey(int r, int g, int b) { return r > 50 && r < 120 && std::abs(r - g) < 14 && std::abs(g - b) < 20; }

// How much the picture changes along the lane: the mean step of brightness between pixels a few
// rows apart, over road-grey pixels of a strip beside the car. A flat-coloured road barely
// changes (only its fog); a textured one shows its grain and markings.
double detailAlongLane(const Shot& s, int x0, int x1, int y0, int y1) {
    auto lum = [&s](int x, int y) {
        const unsigned char* p = &s.rgba[(static_cast<std::size_t>(y) * s.width + x) * 4];
        return (p[0] * 3 + p[1] * 6 + p[2]) / 10.0;
    };
    double sum = 0;
    int n = 0;
    for (int x = x0; x < x1; ++x)
        for (int y = y0; y + 3 < y1; ++y) {
            const unsigned char* p = &s.rgba[(static_cast<std::size_t>(y) * s.width + x) * 4];
            if (!roadGrey(p[0], p[1], p[2])) continue;
            sum += std::abs(lum(x, y) - lum(x, y + 3));
            ++n;
        }
    return n > 0 ? sum / n : 0.0;
}


} // namespace

TEST(RaceWindowTest, DrivingTheRaceSceneShowsTrackCarAndAChangingSpeed) {
    if (std::string why = app::Window::missingDisplayReason(); !why.empty())
        GTEST_SKIP() << "needs a display (run under xvfb-run): " << why;
    const auto dir = freshTestDir("race-window");
    {
        eng::Engine engine; // the game's own assets, an in-memory store: mode 1, level 1, car 0
        app::DesktopApp desktop;
        std::string error;
        ASSERT_TRUE(openTestWindow(desktop, engine, dir, error)) << error;
        ASSERT_TRUE(startRaceSkippingIntro(desktop, engine, error)) << error;
        for (int i = 0; i < 125; ++i) ASSERT_TRUE(desktop.frame(1.0 / 30.0));
        ASSERT_TRUE(GameManager::instance->speedText);
        const std::string before = GameManager::instance->speedText->text;
        eng::VehicleInputOverride::set(1.0f);
        for (int i = 0; i < 90; ++i) ASSERT_TRUE(desktop.frame(1.0 / 30.0));
        const std::string after = GameManager::instance->speedText->text;
        EXPECT_NE(after, before);
        EXPECT_GT(std::stoi(after), 0);

        ASSERT_TRUE(desktop.screenshot(dir / "race.png", error)) << error;
        const Shot shot = Shot::load(dir / "race.png");
        ASSERT_EQ(shot.width, desktop.pixelWidth());
        EXPECT_GT(shot.distinctColours(), 200u) << "a blank or flat frame";
        const int w = shot.width, h = shot.height;
        // The car sits in the middle of the lower half, the road around and below it.
        EXPECT_GT(shot.count(w * 3 / 10, h * 2 / 5, w * 7 / 10, h * 9 / 10, carYellow), w * h / 400);
        EXPECT_GT(shot.count(0, h / 2, w, h, roadGrey), w * h / 20);

        // The road is textured: the same frame with its pictures taken off shows far less detail
        // along the lane (left of the car, above the controls).
        const double textured = detailAlongLane(shot, w / 5, w * 7 / 20, h * 2 / 5, h * 7 / 10);
        for (eng::Renderer* r : eng::Renderer::all())
            for (int i = 0; i < r->materialCount(); ++i)
                if (eng::Material* m = r->drawMaterial(i); m && m->mainTexture.rfind("Textures/Road/", 0) == 0)
                    m->mainTexture.clear();
        eng::Time::setTimeScale(0.0f); // the same frame, car and camera held
        ASSERT_TRUE(desktop.frame(1.0 / 30.0));
        ASSERT_TRUE(desktop.screenshot(dir / "plain.png", error)) << error;
        eng::Time::setTimeScale(1.0f);
        const double plain = detailAlongLane(Shot::load(dir / "plain.png"), w / 5, w * 7 / 20, h * 2 / 5, h * 7 / 10);
        EXPECT_GT(textured, 0.25) << "no texture on the road";
        EXPECT_GT(textured, plain * 2.0) << "textured " << textured << ", plain " << plain;
        std::printf("detail along the lane: textured %.3f, plain %.3f\n", textured, plain);
        desktop.close();
    }
    eng::VehicleInputOverride::clear();
    std::filesystem::remove_all(dir);
}

// Three start intros in the window, each caught at a moment its timeline shows the player's car:
// the doughnuts on the start, the car on the carrier's deck, the car backing out of the plane, the
// car dropped by the stunt plane on the start.
// The picture is a scene (not blank) and the car is in it, in the camera that draws last.
TEST(RaceWindowTest, FourIntrosShowThePlayersCarInTheirOwnCameras) {
    if (std::string why = app::Window::missingDisplayReason(); !why.empty())
        GTEST_SKIP() << "needs a display (run under xvfb-run): " << why;
    const auto dir = freshTestDir("intro-window");
    struct Case {
        int intro;
        double at; // s of game time into the intro
    } cases[] = {{4, 4.0}, {6, 4.5}, {5, 10.0}, {7, 8.5}};
    {
        eng::Engine engine; // an in-memory store: mode 1, level 1, car 0 (the yellow formula car)
        app::DesktopApp desktop;
        std::string error;
        ASSERT_TRUE(openTestWindow(desktop, engine, dir, error)) << error;
        for (const Case& c : cases) {
            SCOPED_TRACE("intro " + std::to_string(c.intro));
            CameraHandler::tempAnimCam = c.intro - 2; // the director takes the next one
            ASSERT_TRUE(engine.loadSceneNow("Levels")) << engine.lastLoadError();
            ASSERT_TRUE(GameManager::instance);
            GameManager::instance->GfxQualityChanged(0);
            // Drawn only for the last frames: the software renderer is slow, the intro runs the same.
            const int frames = static_cast<int>(c.at * 30.0);
            desktop.setRenderingEnabled(false);
            for (int i = 0; i < frames - 2; ++i) ASSERT_TRUE(desktop.frame(1.0 / 30.0));
            desktop.setRenderingEnabled(true);
            for (int i = 0; i < 2; ++i) ASSERT_TRUE(desktop.frame(1.0 / 30.0));
            ASSERT_EQ(CameraHandler::instance->tempAnimObj->name(), "startAnimCam" + std::to_string(c.intro));

            const std::vector<eng::Camera*> cams = eng::Camera::allCameras();
            ASSERT_FALSE(cams.empty());
            const eng::Camera& top = *cams.back();
            eng::VehicleController* car = eng::VehicleController::playerCar();
            ASSERT_NE(car, nullptr);
            const eng::Vec3 v = top.worldToViewportPoint(car->transform().position() + eng::Vec3(0.0f, 0.6f, 0.0f));
            EXPECT_GT(v.z, 0.0f) << top.gameObject().name() << ": the car is behind the camera";
            EXPECT_TRUE(v.x > 0.05f && v.x < 0.95f && v.y > 0.05f && v.y < 0.95f)
                << top.gameObject().name() << " sees the car at " << v.x << ", " << v.y;

            const auto file = dir / ("intro" + std::to_string(c.intro) + ".png");
            ASSERT_TRUE(desktop.screenshot(file, error)) << error;
            const Shot shot = Shot::load(file);
            ASSERT_EQ(shot.width, desktop.pixelWidth());
            EXPECT_GT(shot.distinctColours(), 200u) << "a blank or flat frame";
            // The yellow car round where the camera sees it (screen y runs down).
            const int cx = static_cast<int>(v.x * shot.width), cy = static_cast<int>((1.0f - v.y) * shot.height);
            const int r = shot.height / 6;
            const int x0 = std::max(0, cx - r), x1 = std::min(shot.width, cx + r);
            const int y0 = std::max(0, cy - r), y1 = std::min(shot.height, cy + r);
            EXPECT_GT(shot.count(x0, y0, x1, y1, carYellow), 30) << "no car paint round " << cx << ", " << cy;
        }
        desktop.close();
    }
    std::filesystem::remove_all(dir);
}

// Every theme dresses its surroundings: the race's first frames with the level's dressing shown
// and hidden differ in a good part of the picture (the props beside the track).
struct ThemeLevel {
    const char* theme;
    int mode, index;
};
class RaceDressingTest : public ::testing::TestWithParam<ThemeLevel> {};

TEST_P(RaceDressingTest, PropsStandBesideTheTrack) {
    if (std::string why = app::Window::missingDisplayReason(); !why.empty())
        GTEST_SKIP() << "needs a display (run under xvfb-run): " << why;
    const ThemeLevel t = GetParam();
    const auto dir = freshTestDir("dressing-" + std::string(t.theme));
    {
        eng::Engine engine;
        state::Prefs::set(state::keys::ModeIs, t.mode);
        state::Prefs::setStarterMode(t.mode, t.index);
        app::DesktopApp desktop;
        std::string error;
        ASSERT_TRUE(openTestWindow(desktop, engine, dir, error)) << error;
        ASSERT_TRUE(startRaceSkippingIntro(desktop, engine, error)) << error;
        for (int i = 0; i < 125; ++i) ASSERT_TRUE(desktop.frame(1.0 / 30.0)); // on the race camera
        eng::GameObject* dressing = eng::scene().find("Dressing");
        ASSERT_TRUE(dressing) << "no dressing in " << t.theme;
        // Seen from high above the start, down the first stretch of track and both its sides.
        eng::GameObject& overview = eng::scene().createObject("Overview");
        overview.transform().setPosition({0, 110, -90});
        overview.transform().lookAt({0, 0, 260});
        auto* view = overview.addComponent<eng::Camera>();
        view->depth = 100;
        view->farClip = 1000;
        eng::Time::setTimeScale(0.0f);
        ASSERT_TRUE(desktop.frame(1.0 / 30.0));
        ASSERT_TRUE(desktop.screenshot(dir / "dressed.png", error)) << error;
        dressing->setActive(false);
        ASSERT_TRUE(desktop.frame(1.0 / 30.0));
        ASSERT_TRUE(desktop.screenshot(dir / "bare.png", error)) << error;
        eng::Time::setTimeScale(1.0f);
        if (const char* keep = std::getenv("SKYRAMP_KEEP_SHOTS")) // to look at
            std::filesystem::copy_file(dir / "dressed.png", std::filesystem::path(keep) / (std::string(t.theme) + ".png"),
                                       std::filesystem::copy_options::overwrite_existing);
        const Shot a = Shot::load(dir / "dressed.png"), b = Shot::load(dir / "bare.png");
        ASSERT_EQ(a.rgba.size(), b.rgba.size());
        int changed = 0;
        for (std::size_t i = 0; i < a.rgba.size(); i += 4)
            changed += std::abs(a.rgba[i] - b.rgba[i]) + std::abs(a.rgba[i + 1] - b.rgba[i + 1]) +
                           std::abs(a.rgba[i + 2] - b.rgba[i + 2]) > 24 ? 1 : 0;
        EXPECT_GT(changed, a.width * a.height / 400) << t.theme << ": the dressing is not in view";
        desktop.close();
    }
    std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(EveryTheme, RaceDressingTest,
                         ::testing::Values(ThemeLevel{"Classic", 1, 0}, ThemeLevel{"Jungle", 2, 0}, ThemeLevel{"Halloween", 2, 1},
                                           ThemeLevel{"Winter", 2, 2}, ThemeLevel{"City", 2, 3}, ThemeLevel{"Plain", 2, 4},
                                           ThemeLevel{"Wood", 3, 0}, ThemeLevel{"Night", 3, 2}, ThemeLevel{"Desert", 3, 3}),
                         [](const auto& info) { return std::string(info.param.theme); });
