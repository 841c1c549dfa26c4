// Every car of the catalogue, picked in the garage, races as it was shown there (its body
// material and extra engine part) and finishes the first level under the autopilot.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "app/Driver.h"
#include "frontend/CarsSelection.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Resources.h"
#include "platform/core/Scene.h"
#include "platform/core/Transform.h"
#include "platform/render/MeshRenderer.h"
#include "platform/store/KeyValueStore.h"
#include "platform/vehicle/VehicleController.h"
#include "race/GameManager.h"
#include "race/carProperties.h"
#include "game/support/RaceSceneFixture.h"

namespace {

using nlohmann::json;
constexpr double kDt = 1.0 / 60.0;

// Searches depth first, going through a child's whole subtree before its next sibling, and returns
// the first object with that name. The root itself is not compared; null means no match.
eng::GameObject* findChild(eng::GameObject& root, const std::string& name) {
    for (eng::Transform* c : root.transform().children()) {
        if (c->gameObject().name() == name) return &c->gameObject();
        if (eng::GameObject* g = findChild(c->gameObject(), name)) return g;
    }
    return nullptr;
}

class EveryCarDrive : public racetest::RaceSceneFixture, public ::testing::WithParamInterface<int> {};

TEST_P(EveryCarDrive, RacesAsShownInTheGarageAndFinishesTheFirstLevel) {
    const int car = GetParam();
    // Commands run against this same engine, and the callback lets the driver step frames through
    // it.
    app::Driver driver(*engine, kDt, [this](double dt) {
        engine->frame(dt);
        return true;
    });
    // Both values must be stored before the garage loads, which opens on the current car.
    store().setString("Car" + std::to_string(car), "unlocked");
    store().setInt("CurrentCar", car);
    ASSERT_TRUE(engine->loadSceneNow("CarSelection"));
    frames(1);
    CarsSelection* garage = CarsSelection::instance.get();
    ASSERT_NE(garage, nullptr);
    ASSERT_EQ(garage->current_car, car);
    eng::GameObject& shownCar = *garage->Car[static_cast<std::size_t>(car)];
    ASSERT_TRUE(shownCar.activeInHierarchy());
    // Yields the resource path of the body's shared material, so the garage car and the race car,
    // two separate objects, can be compared by asset.
    auto bodyMaterial = [&](eng::GameObject& root) {
        eng::GameObject* body = findChild(root, "BodyRenderer");
        auto* r = body ? body->getComponent<eng::MeshRenderer>() : nullptr;
        return r ? engine->resources().pathOf(r->sharedMaterial()) : std::string("(no body)");
    };
    // Read now, because the press below leaves the garage scene and its cars behind.
    const std::string shownBody = bodyMaterial(shownCar);
    // Any one of these three child names counts as an extra engine part; the catalogue entry marks
    // a car without one by a negative enginePart.
    const bool shownEngine = findChild(shownCar, "Blower") || findChild(shownCar, "Stack0") || findChild(shownCar, "Scoop");

    ASSERT_TRUE(driver.execute({{"cmd", "press"}, {"button", "CarsSelection.startButton"}}).value("ok", false));
    frames(2);
    ASSERT_EQ(engine->scene().name(), "Levels");
    ASSERT_TRUE(skipIntro()) << "the countdown never started";
    eng::VehicleController* vc = eng::VehicleController::playerCar();
    ASSERT_NE(vc, nullptr);
    EXPECT_EQ(bodyMaterial(vc->gameObject()), shownBody);
    const GameManager::CarEntry* entry = GameManager::carEntry(car);
    EXPECT_EQ(entry->enginePart >= 0, shownEngine);

    ASSERT_TRUE(driver.execute({{"cmd", "autodrive"}, {"on", true}}).value("ok", false));
    // Runs at most 90 simulated seconds, about 5400 frames, and stops as soon as the store holds
    // the unlock that finishing the first level writes.
    for (int f = 0; f < static_cast<int>(90.0 / kDt) && store().getString("levels_11") != "unlock"; ++f) engine->frame(kDt);
    EXPECT_EQ(store().getString("levels_11"), "unlock") << "car " << car << " did not finish the first level";
}

// Range leaves out its upper end, so the cars run from 0 to kCarCount - 1, and the tests are named
// Car0, Car1 and so on.
INSTANTIATE_TEST_SUITE_P(EveryCar, EveryCarDrive, ::testing::Range(0, GameManager::kCarCount),
                         [](const ::testing::TestParamInfo<int>& info) { return "Car" + std::to_string(info.param); });

} // namespace
