// The car selection screen's stat bars and the race scene's shared car dressing.
#include <gtest/gtest.h>

#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "platform/ui/Image.h"
#include "race/carProperties.h"
#include "race/carStatBars.h"
#include "support/EngineFixture.h"

namespace {

class CarStatBarsTest : public enginetest::EngineTest {
protected:
    // A stat-bar panel with three empty bars and values for two cars; started.
    carSpecs& panel() {
        eng::GameObject& g = scene().createObject("Specs");
        auto* specs = g.addComponent<carSpecs>();
        for (auto* bar : {&specs->accBar, &specs->handBar, &specs->speedBar}) {
            auto* image = scene().createObject("Bar", &g.transform()).addComponent<eng::Image>();
            image->setFillAmount(0.0f);
            *bar = image;
        }
        specs->myCarSpecs = {{0.8f, 0.5f, 0.3f}, {0.2f, 0.9f, 0.6f}};
        frames(1);
        return *specs;
    }
    // Physics steps of the default 0.02 s: frames of exactly one step each.
    void steps(int n) {
        for (int i = 0; i < n; ++i) engine->frame(0.02);
    }
    static float fill(const eng::Ref<eng::Image>& bar) { return bar->fillAmount(); }
};

TEST_F(CarStatBarsTest, BarsMoveTowardsTheShownCarAtTwoPerSecondAndStopThere) {
    carSpecs& specs = panel();
    specs.showSpecsCar(0);
    steps(5); // 0.1 s: at most 0.2 of a bar
    EXPECT_NEAR(fill(specs.accBar), 0.2f, 1e-4);
    EXPECT_NEAR(fill(specs.handBar), 0.2f, 1e-4);
    EXPECT_NEAR(fill(specs.speedBar), 0.2f, 1e-4);
    steps(20); // 0.5 s in all: an empty bar could be full by now, so every bar sits on its value
    EXPECT_NEAR(fill(specs.accBar), 0.8f, 1e-4);
    EXPECT_NEAR(fill(specs.handBar), 0.5f, 1e-4);
    EXPECT_NEAR(fill(specs.speedBar), 0.3f, 1e-4);
}

TEST_F(CarStatBarsTest, SwitchingCarsAnimatesFromTheCurrentFillsNotFromEmpty) {
    carSpecs& specs = panel();
    specs.showSpecsCar(0);
    steps(30);
    specs.showSpecsCar(1);
    steps(1);
    EXPECT_NEAR(fill(specs.accBar), 0.8f - 0.04f, 1e-4); // down from 0.8
    EXPECT_NEAR(fill(specs.handBar), 0.5f + 0.04f, 1e-4); // up from 0.5
    EXPECT_NEAR(fill(specs.speedBar), 0.3f + 0.04f, 1e-4);
    steps(30);
    EXPECT_NEAR(fill(specs.accBar), 0.2f, 1e-4);
    EXPECT_NEAR(fill(specs.handBar), 0.9f, 1e-4);
    EXPECT_NEAR(fill(specs.speedBar), 0.6f, 1e-4);
}

TEST_F(CarStatBarsTest, ACarWithoutValuesIsReportedAndTheBarsKeepTheirTargets) {
    carSpecs& specs = panel();
    specs.showSpecsCar(1);
    eng::LogCapture log;
    specs.showSpecsCar(5);
    specs.showSpecsCar(-1);
    EXPECT_TRUE(log.contains("car 5"));
    EXPECT_TRUE(log.contains("car -1"));
    EXPECT_FLOAT_EQ(specs.tempAccValue, 0.2f);
    EXPECT_FLOAT_EQ(specs.tempHandValue, 0.9f);
    EXPECT_FLOAT_EQ(specs.tempTopSpeedValue, 0.6f);
}

TEST_F(CarStatBarsTest, TheFirstStartedPanelIsTheInstanceUntilItGoes) {
    carSpecs& first = panel();
    carSpecs& second = panel();
    EXPECT_EQ(carSpecs::instance.get(), &first);
    scene().destroy(first.gameObject());
    frames(1);
    EXPECT_EQ(carSpecs::instance, nullptr);
    eng::GameObject& g = scene().createObject("Later");
    auto* later = g.addComponent<carSpecs>();
    frames(1);
    EXPECT_EQ(carSpecs::instance.get(), later);
    EXPECT_NE(carSpecs::instance.get(), &second); // the started one stays; only an empty instance is taken
}

TEST_F(CarStatBarsTest, TheFirstCreatedCarPropertiesIsTheInstanceAndAReplacementTakesOverOnlyOnceItIsGone) {
    auto* first = scene().createObject("A").addComponent<carProperties>();
    auto* second = scene().createObject("B").addComponent<carProperties>();
    EXPECT_EQ(carProperties::instance.get(), first);
    scene().destroy(first->gameObject());
    frames(1);
    auto* third = scene().createObject("C").addComponent<carProperties>();
    EXPECT_EQ(carProperties::instance.get(), third);
    EXPECT_NE(carProperties::instance.get(), second);
}

} // namespace
