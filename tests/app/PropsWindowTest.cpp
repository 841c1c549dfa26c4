// A dressed level in the window: its animated props are in the picture, the ghosts pop up beside
// the road and a building beside a turn turns see-through while the player's car is behind it.
// (In the suite of the race's window tests, which CI runs without leak checks.)
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/DesktopApp.h"
#include "app/Window.h"
#include "app/support/Shot.h"
#include "app/support/TestWindow.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Scene.h"
#include "platform/core/Time.h"
#include "platform/core/Transform.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Collider.h"
#include "platform/render/Camera.h"
#include "platform/vehicle/VehicleController.h"
#include "race/GameManager.h"
#include "state/Keys.h"
#include "state/Prefs.h"
#include "world/AutoTransparent.h"
#include "world/activeNextTrack.h"

namespace {

// Pixels (of every fourth) that differ clearly between two shots of the same size.
int changedPixels(const Shot& a, const Shot& b) {
    int changed = 0;
    for (std::size_t i = 0; i < a.rgba.size() && i < b.rgba.size(); i += 16)
        changed += std::abs(a.rgba[i] - b.rgba[i]) + std::abs(a.rgba[i + 1] - b.rgba[i + 1]) +
                           std::abs(a.rgba[i + 2] - b.rgba[i + 2]) > 30 ? 1 : 0;
    return changed;
}

} // namespace

TEST(RaceWindowTest, ADressedLevelShowsItsGhostsAndASeeThroughBuilding) {
    if (std::string why = app::Window::missingDisplayReason(); !why.empty())
        GTEST_SKIP() << "needs a display (run under xvfb-run): " << why;
    const auto dir = freshTestDir("props-window");
    {
        eng::Engine engine;
        state::Prefs::set(state::keys::ModeIs, 3); // a night level: ghosts, a building on a turn, screens
        state::Prefs::setStarterMode(3, 2);
        app::DesktopApp desktop;
        std::string error;
        ASSERT_TRUE(openTestWindow(desktop, engine, dir, error)) << error;
        ASSERT_TRUE(startRaceSkippingIntro(desktop, engine, error)) << error;
        desktop.setRenderingEnabled(false);
        for (int i = 0; i < 120; ++i) ASSERT_TRUE(desktop.frame(1.0 / 30.0)); // on the race camera
        desktop.setRenderingEnabled(true);
        eng::GameObject* props = eng::scene().find("Props");
        ASSERT_TRUE(props) << "the level has no props";
        eng::VehicleController* car = eng::VehicleController::playerCar();
        ASSERT_NE(car, nullptr);
        eng::Collider* carCollider = car->gameObject().getComponent<eng::Collider>();
        ASSERT_NE(carCollider, nullptr);

        eng::GameObject& eye = eng::scene().createObject("PropsView");
        auto* view = eye.addComponent<eng::Camera>();
        view->depth = 100;
        view->farClip = 800;
        auto shoot = [&](const std::string& name) {
            EXPECT_TRUE(desktop.frame(1.0 / 30.0));
            EXPECT_TRUE(desktop.screenshot(dir / name, error)) << error;
            if (const char* keep = std::getenv("SKYRAMP_KEEP_SHOTS"))
                std::filesystem::copy_file(dir / name, std::filesystem::path(keep) / ("props-" + name),
                                           std::filesystem::copy_options::overwrite_existing);
            return Shot::load(dir / name);
        };

        // The ghosts: their trigger switched on by the car (as when it drives through), seen
        // from the road a little before them once all three are up.
        activeNextTrack* gate = nullptr;
        for (auto* t : props->getComponentsInChildren<activeNextTrack>())
            if (t->nextTrack && t->nextTrack->name().rfind("GhostGroup", 0) == 0) gate = t;
        ASSERT_NE(gate, nullptr) << "no ghosts on a night level";
        eng::GameObject* group = gate->nextTrack.get();
        gate->onTriggerEnter(*carCollider);
        ASSERT_TRUE(group->activeSelf());
        const eng::Transform& g = group->transform();
        eye.transform().setPosition(g.position() - g.forward() * 30.0f + eng::Vec3(0, 5, 0));
        eye.transform().lookAt(g.position() + eng::Vec3(0, 2, 0));
        for (int i = 0; i < 36; ++i) ASSERT_TRUE(desktop.frame(1.0 / 30.0)); // 1.2 s: all three up
        for (eng::Transform* t : g.children()) {
            EXPECT_TRUE(t->gameObject().activeSelf()) << t->gameObject().name();
            const eng::Vec3 toCar = glm::normalize(car->transform().position() - t->position());
            EXPECT_GT(glm::dot(t->forward(), toCar), 0.999f) << t->gameObject().name() << " does not face the car";
        }
        eng::Time::setTimeScale(0.0f);
        const Shot haunted = shoot("ghosts.png");
        group->setActive(false);
        const Shot empty = shoot("no-ghosts.png");
        const int ghostPixels = changedPixels(haunted, empty);
        EXPECT_GT(ghostPixels, haunted.width * haunted.height / 16 / 300) << "the ghosts are not in view";

        // The building: seen from the road behind it, opaque, then see-through with the car inside
        // its trigger, then opaque again once the car has left.
        AutoTransparent* building = props->getComponentInChildren<AutoTransparent>();
        ASSERT_NE(building, nullptr) << "no see-through building";
        const eng::Transform& b = building->transform();
        auto* zone = building->gameObject().getComponent<eng::BoxCollider>();
        ASSERT_NE(zone, nullptr);
        const eng::Vec3 road = b.transformPoint(zone->center());
        const eng::Vec3 middle(b.position().x, road.y, b.position().z);
        eye.transform().setPosition(road + (road - middle) * 1.5f + eng::Vec3(0, 3, 0)); // across the road from it
        eye.transform().lookAt(middle);
        const Shot opaque = shoot("building.png");
        building->onTriggerEnter(*carCollider);
        const Shot clear = shoot("building-see-through.png");
        building->onTriggerExit(*carCollider);
        const Shot back = shoot("building-back.png");
        eng::Time::setTimeScale(1.0f);
        EXPECT_GT(changedPixels(opaque, clear), opaque.width * opaque.height / 16 / 50) << "it did not turn see-through";
        EXPECT_LT(changedPixels(opaque, back), opaque.width * opaque.height / 16 / 500) << "it did not turn back";
        desktop.close();
    }
    std::filesystem::remove_all(dir);
}
