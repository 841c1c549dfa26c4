// The bent world in the window: the race scene of mode 1, held still, drawn flat and then bent to
// the left. Bent, the far ground slides away to the left and the view's right edge runs out of
// ground sooner: the horizon stands lower there than at the left edge; flat it is level.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/DesktopApp.h"
#include "app/Window.h"
#include "app/support/Shot.h"
#include "app/support/TestWindow.h"
#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/core/Time.h"
#include "platform/store/KeyValueStore.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/render/Camera.h"
#include "platform/render/Renderer.h"
#include "race/GameManager.h"
#include "world/CurvedWorld.h"
#include "world/LensFlare.h"

namespace {

// The sky, from the top of a column down: the first row from which the picture differs from the
// sky-only picture for a few rows running is where the world starts.
int horizonRow(const Shot& shot, const Shot& sky, int x) {
    int run = 0;
    for (int y = 0; y < shot.height; ++y) {
        const std::size_t i = (static_cast<std::size_t>(y) * shot.width + x) * 4;
        const int d = std::abs(shot.rgba[i] - sky.rgba[i]) + std::abs(shot.rgba[i + 1] - sky.rgba[i + 1]) +
                      std::abs(shot.rgba[i + 2] - sky.rgba[i + 2]);
        run = d > 24 ? run + 1 : 0;
        if (run == 4) return y - 3;
    }
    return shot.height;
}

// The mean horizon row over a strip of columns.
double horizonOver(const Shot& shot, const Shot& sky, int x0, int x1) {
    double sum = 0;
    for (int x = x0; x < x1; ++x) sum += horizonRow(shot, sky, x);
    return sum / (x1 - x0);
}

} // namespace

TEST(WorldBendWindowTest, ABentWorldCurvesTheHorizon) {
    if (std::string why = app::Window::missingDisplayReason(); !why.empty())
        GTEST_SKIP() << "needs a display (run under xvfb-run): " << why;
    const auto dir = freshTestDir("bend-window");
    {
        eng::Engine engine; // the game's own assets, an in-memory store
        app::DesktopApp desktop;
        std::string error;
        ASSERT_TRUE(openTestWindow(desktop, engine, dir, error)) << error;
        engine.store().setInt("ModeIs", 1); // as the mode selection leaves it: mode 1, level 1
        engine.store().setInt("StarterMode1", 0);
        ASSERT_TRUE(startRaceSkippingIntro(desktop, engine, error)) << error;
        for (int i = 0; i < 60; ++i) ASSERT_TRUE(desktop.frame(1.0 / 30.0));
        auto* bend = engine.scene().findObjectOfType<CurvedWorld>();
        ASSERT_TRUE(bend) << "the race scene has no world bend";

        // A look along the track from high over the start (as the fly-over intros see it), far
        // enough to show the bend; held still, the bend set by hand rather than by its picks.
        auto& viewer = engine.scene().createObject("BendViewer");
        viewer.setTag("MainCamera"); // the flares face the main camera
        viewer.transform().setPosition(eng::Vec3(0, 110, -120));
        viewer.transform().lookAt(eng::Vec3(0, 40, 500));
        auto* camera = viewer.addComponent<eng::Camera>();
        camera->farClip = 1500.0f;
        camera->depth = 50.0f; // drawn over the race camera
        eng::Time::setTimeScale(0.0f);
        bend->stopPicking();
        auto shoot = [&](const char* name, eng::Vec3 curvature) {
            bend->World_Straight_Curved();
            bend->Straight = false; // no target: the curvature stays as set
            bend->Curvature = curvature;
            EXPECT_TRUE(desktop.frame(1.0 / 30.0));
            EXPECT_TRUE(desktop.screenshot(dir / name, error)) << error;
            return Shot::load(dir / name);
        };
        const Shot flat = shoot("flat.png", eng::Vec3(0.0f));
        const Shot bent = shoot("bent.png", eng::Vec3(0, 0, -1));
        // Level 1 of mode 1 lights the first sky's flare; turned to its sun, the flare shines there.
        auto* flare = engine.scene().findObjectOfType<LensFlare>();
        ASSERT_TRUE(flare) << "no lens flare is on";
        const eng::Vec3 eye = viewer.transform().position();
        const eng::Quat along = viewer.transform().rotation();
        viewer.transform().lookAt(eye + flare->sunDirection);
        const Shot sun = shoot("sun.png", eng::Vec3(0.0f));
        // The sky alone: nothing of the world drawn.
        const std::vector<eng::Renderer*> drawn = eng::Renderer::all(); // switching off changes the list
        for (eng::Renderer* r : drawn) r->setEnabled(false);
        const Shot sunSky = shoot("sun-sky.png", eng::Vec3(0.0f));
        viewer.transform().setRotation(along);
        const Shot sky = shoot("sky.png", eng::Vec3(0.0f));
        eng::Time::setTimeScale(1.0f);
        ASSERT_EQ(flat.width, desktop.pixelWidth());
        ASSERT_EQ(bent.width, flat.width);
        const int w = flat.width, strip = w / 40; // the edges, clear of the controls
        const double flatLeft = horizonOver(flat, sky, 0, strip), flatRight = horizonOver(flat, sky, w - strip, w);
        const double bentLeft = horizonOver(bent, sky, 0, strip), bentRight = horizonOver(bent, sky, w - strip, w);
        std::printf("horizon rows: flat %.1f / %.1f, bent %.1f / %.1f (of %d)\n", flatLeft, flatRight, bentLeft, bentRight,
                    flat.height);
        EXPECT_LT(flatLeft, flat.height * 0.9) << "no horizon in the flat picture";
        EXPECT_NEAR(flatLeft, flatRight, flat.height * 0.02) << "the flat world's horizon is level";
        EXPECT_GT(bentRight - bentLeft, flat.height * 0.04) << "the bent world's horizon does not curve";

        // The flare lays its ring and rays round the painted sun in the middle of the picture (whose
        // own disc is white already): many pixels there come out clearly brighter.
        int brighter = 0;
        const int cx = sun.width / 2, cy = sun.height / 2;
        for (int y = cy - 90; y <= cy + 90; ++y)
            for (int x = cx - 90; x <= cx + 90; ++x) {
                const std::size_t i = (static_cast<std::size_t>(y) * sun.width + x) * 4;
                const int gain = sun.rgba[i] + sun.rgba[i + 1] + sun.rgba[i + 2] - sunSky.rgba[i] - sunSky.rgba[i + 1] -
                                 sunSky.rgba[i + 2];
                brighter += gain > 45 ? 1 : 0;
            }
        std::printf("round the sun: %d pixels brighter with the flare\n", brighter);
        EXPECT_GT(brighter, 600) << "the flare does not show";
        desktop.close();
    }
    if (!std::getenv("SKYRAMP_KEEP_SHOTS")) std::filesystem::remove_all(dir);
}
