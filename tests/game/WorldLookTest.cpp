// The look of a race scene: the world bend (a new shape every 15 s of game time, never the last
// one, the drift towards it, the global shader values written every frame) and the sky and
// ambient light chosen by mode and level, at random for mode 1's later levels.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Resources.h"
#include "platform/core/Scene.h"
#include "platform/core/Time.h"
#include "platform/render/Material.h"
#include "platform/render/RenderSettings.h"
#include "platform/render/Shader.h"
#include "platform/store/KeyValueStore.h"
#include "state/Prefs.h"
#include "support/EngineFixture.h"
#include "support/RaceSceneFixture.h"
#include "world/CurvedWorld.h"
#include "world/SelectSkybox.h"
#include "world/setRenderSettingsM2.h"

namespace {

using eng::Vec3;
using eng::Vec4;

constexpr double kDt = 0.02;

Vec4 curvatureSent() { return eng::Shader::getGlobalVector("_Curvature"); }

// The target of each shape number, as the pick numbers them.
const Vec3 kTargets[10] = {{}, {0, 0, 0}, {0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {0, 1, 0}, {0, -1, 1}, {0, -1, -1}, {0, 1, -1}, {0, 1, 1}};

int flagsSet(const CurvedWorld& w) {
    return w.Straight + w.Left + w.Right + w.Up + w.Down + w.LeftUp + w.RightUp + w.LeftDown + w.RightDown;
}

class CurvedWorldTest : public enginetest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        eng::Shader::clearGlobals();
    }
    void TearDown() override {
        eng::Time::setTimeScale(1.0f);
        EngineTest::TearDown();
    }
    CurvedWorld& spawn(float distance = 25.0f) {
        auto* w = scene().createObject("CurvedWorld").addComponent<CurvedWorld>();
        w->Distance = distance;
        return *w;
    }
};

TEST_F(CurvedWorldTest, FlatFor15SecondsThenANewShapeEvery15SecondsNeverTheLastOne) {
    CurvedWorld& w = spawn();
    EXPECT_EQ(w.Curvature, Vec3(0.0f)) << "enabling zeroes the default bend";
    // Until the first pick the world stays flat, and both values are written every frame even
    // when something else wrote over them in between.
    for (int i = 0; i < 749; ++i) {
        eng::Shader::setGlobalVector("_Curvature", Vec4(9.0f));
        eng::Shader::setGlobalFloat("_Distance", -1.0f);
        frames(1, kDt);
        ASSERT_EQ(curvatureSent(), Vec4(0.0f)) << "frame " << i;
        ASSERT_FLOAT_EQ(eng::Shader::getGlobalFloat("_Distance"), 25.0f);
        ASSERT_EQ(flagsSet(w), 0);
    }
    std::vector<int> picks;
    int last = w.LastRandom, lastFrame = 0;
    for (int frame = 750; frame < 750 * 41; ++frame) {
        frames(1, kDt);
        if (w.LastRandom == last) continue;
        // Picks come on the 15 s beat (give or take the frame that rounding puts it in).
        EXPECT_NEAR(frame - lastFrame, 750, 1) << "pick " << picks.size();
        lastFrame = frame;
        picks.push_back(w.LastRandom);
        EXPECT_EQ(flagsSet(w), 1);
        Vec3 target;
        ASSERT_TRUE(w.target(target));
        EXPECT_EQ(target, kTargets[w.LastRandom]) << "shape " << w.LastRandom;
        last = w.LastRandom;
    }
    ASSERT_EQ(picks.size(), 40u);
    EXPECT_NE(picks.front(), 1) << "the first pick is never the straight shape";
    std::set<int> seen(picks.begin(), picks.end());
    EXPECT_GE(seen.size(), 7u) << "40 picks cover most shapes";
    for (int n : seen) EXPECT_TRUE(n >= 1 && n <= 9) << n;
}

TEST_F(CurvedWorldTest, ThePickWaitsWhileTheGameIsPausedAndAnotherEnableRestartsIt) {
    CurvedWorld& w = spawn();
    frames(500, kDt); // 10 s
    eng::Time::setTimeScale(0.0f);
    frames(1000, kDt); // 20 s of real time, none of game time
    EXPECT_EQ(flagsSet(w), 0);
    eng::Time::setTimeScale(1.0f);
    frames(248, kDt);
    EXPECT_EQ(flagsSet(w), 0);
    frames(4, kDt);
    EXPECT_EQ(flagsSet(w), 1) << "picked 15 s of game time after enabling";

    // Off and on again: flat again, the next pick 15 s later, and only one pick per 15 s.
    frames(100, kDt);
    ASSERT_NE(w.Curvature, Vec3(0.0f));
    w.setEnabled(false);
    w.setEnabled(true);
    EXPECT_EQ(w.Curvature, Vec3(0.0f));
    int changes = 0, last = w.LastRandom;
    for (int i = 0; i < 750 * 4 + 5; ++i) {
        frames(1, kDt);
        if (w.LastRandom != last) {
            ++changes;
            last = w.LastRandom;
        }
    }
    EXPECT_EQ(changes, 4);
}

TEST_F(CurvedWorldTest, TheCurvatureDriftsTowardsTheShapeAndConverges) {
    CurvedWorld& w = spawn();
    w.stopPicking(); // no picks: the drift towards one shape alone
    frames(1, kDt);
    w.World_Left_Curved();
    frames(1, kDt);
    const float step = static_cast<float>(kDt) / 9.0f;
    EXPECT_NEAR(w.Curvature.z, -step, 1e-7f);
    EXPECT_EQ(w.Curvature.x, 0.0f);
    EXPECT_EQ(w.Curvature.y, 0.0f);
    EXPECT_NEAR(curvatureSent().z, -step / 1000.0f, 1e-10f);
    EXPECT_EQ(curvatureSent().w, 0.0f);

    // Every frame closes part of the gap; about 81 % is closed after 15 s.
    w.World_Right_Down_Curved();
    const Vec3 target(0, 1, 1);
    float gap = glm::length(target - w.Curvature);
    const float start = gap;
    for (int i = 0; i < 750; ++i) {
        frames(1, kDt);
        const float now = glm::length(target - w.Curvature);
        ASSERT_LT(now, gap);
        gap = now;
    }
    EXPECT_NEAR(1.0f - gap / start, 0.81f, 0.01f);
    // Held on one shape, the bend settles on it.
    w.World_Up_Curved();
    frames(50 * 120, kDt);
    EXPECT_LT(glm::length(Vec3(0, -1, 0) - w.Curvature), 1e-4f);
    EXPECT_NEAR(curvatureSent().y, -0.001f, 1e-7f) << "the shader sees at most a thousandth";

    // A frame time over 9 s would overshoot: the factor stops at 1.
    w.World_Right_Curved();
    eng::Time::setTimeScale(100.0f);
    engine->frame(0.2);
    EXPECT_EQ(w.Curvature, Vec3(0, 0, 1));
}

TEST_F(CurvedWorldTest, ScaleUnitFlagOrderAndNoFlag) {
    struct Case {
        const char* what;
        float scale;
        std::vector<bool CurvedWorld::*> flags;
        Vec3 start;
        Vec3 expectStored; // after one frame of kDt
    };
    const float k = static_cast<float>(kDt) / 9.0f;
    const std::vector<Case> cases = {
        {"scale unit 0 sends the curvature unscaled", 0.0f, {&CurvedWorld::Up}, Vec3(0), Vec3(0, -k, 0)},
        {"RightDown is tested before LeftDown", 1000.0f, {&CurvedWorld::LeftDown, &CurvedWorld::RightDown}, Vec3(0), Vec3(0, k, k)},
        {"Straight before everything", 1000.0f, {&CurvedWorld::Left, &CurvedWorld::Straight}, Vec3(0, 0.5f, 0), Vec3(0, 0.5f - 0.5f * k, 0)},
        {"no flag: the curvature stays", 1000.0f, {}, Vec3(0, 0.3f, -0.2f), Vec3(0, 0.3f, -0.2f)},
        {"a scale unit of 500 doubles what the shader sees", 500.0f, {&CurvedWorld::LeftUp}, Vec3(0), Vec3(0, -k, -k)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CurvedWorld& w = spawn();
        w.CurvatureScaleUnit = c.scale;
        for (auto f : c.flags) w.*f = true;
        w.Curvature = c.start;
        frames(1, kDt);
        EXPECT_NEAR(glm::length(w.Curvature - c.expectStored), 0.0f, 1e-6f);
        const Vec3 sent = c.scale != 0.0f ? c.expectStored / c.scale : c.expectStored;
        EXPECT_NEAR(glm::length(Vec3(curvatureSent()) - sent), 0.0f, 1e-8f);
        scene().destroy(w.gameObject());
        frames(1, kDt);
        EXPECT_EQ(curvatureSent(), Vec4(0.0f)) << "a removed bend leaves the next scene flat";
    }
}

// The sky chooser on its own, with the game's sky materials: five skies of mode 1 with their
// flares, three level skies of the other modes, four ambient colours.
class SelectSkyboxTest : public enginetest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        eng::RenderSettings::resetToDefaults();
    }
    void TearDown() override {
        eng::RenderSettings::resetToDefaults();
        EngineTest::TearDown();
    }
    eng::Material* sky(const std::string& name) {
        auto* m = engine->resources().load<eng::Material>("SkyBox/" + name);
        EXPECT_TRUE(m) << name;
        return m;
    }
    SelectSkybox& spawn(int mode, int level, bool random = false) {
        if (mode != 0) engine->store().setInt("ModeIs", mode);
        engine->store().setInt("StarterMode" + std::to_string(mode), level);
        auto& g = scene().createObject("SelectSkybox");
        auto* s = g.addComponent<SelectSkybox>();
        s->selectRandom = random;
        for (const char* n : {"M1_ClearNoon", "M1_Morning", "M1_Cumulus", "M1_Golden", "M1_Hazy"}) {
            s->skyboxM1.emplace_back(sky(n));
            auto& flare = scene().createObject(std::string("Flare") + n);
            flare.setActive(false);
            s->lenseFlare.emplace_back(&flare);
        }
        for (const char* n : {"L00_ForestDay", "L01_OrangeDusk", "L02_SnowNight"}) s->skyboxM2.emplace_back(sky(n));
        s->ambientColor = {{0.1f, 0.2f, 0.3f, 1}, {0.4f, 0.5f, 0.6f, 1}, {0.7f, 0.8f, 0.9f, 1}, {0.2f, 0.2f, 0.2f, 1}};
        frames(1, kDt);
        return *s;
    }
    static std::vector<int> activeFlares(const SelectSkybox& s) {
        std::vector<int> on;
        for (std::size_t i = 0; i < s.lenseFlare.size(); ++i)
            if (s.lenseFlare[i]->activeSelf()) on.push_back(static_cast<int>(i));
        return on;
    }
};

TEST_F(SelectSkyboxTest, SkyFlareAndAmbientByModeAndLevel) {
    struct Case {
        int mode, level;
        const char* sky; // nullptr: the scene's own sky stays
        int flare;       // -1: none lit
        int ambient;     // -1: the scene's own stays
    };
    const Case cases[] = {
        {1, 3, "M1_Golden", 3, 0},
        {1, 0, "M1_ClearNoon", 0, 0},
        {3, 2, "L02_SnowNight", -1, 2},
        {2, 1, "L01_OrangeDusk", -1, 1},
        {4, 2, "L02_SnowNight", -1, 2},
        {3, 99, "L00_ForestDay", -1, 0}, // a damaged stored level: the level 0 the race plays
        {5, 2, nullptr, -1, -1},         // the highway keeps its own
        {0, 2, nullptr, -1, -1},         // no stored mode
    };
    eng::RenderSettings::resetToDefaults();
    const eng::Color sceneAmbient = eng::RenderSettings::ambientSkyColor();
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " level " + std::to_string(c.level));
        TearDown(); // one engine at a time
        SetUp();
        SelectSkybox& s = spawn(c.mode, c.level);
        eng::Material* want = c.sky ? sky(c.sky) : nullptr;
        EXPECT_EQ(eng::RenderSettings::skybox(), want);
        if (want) {
            EXPECT_EQ(eng::RenderSettings::fogColor(), want->getColor("_FogColor")) << "the fog takes the sky's horizon";
        }
        EXPECT_EQ(activeFlares(s), c.flare >= 0 ? std::vector<int>{c.flare} : std::vector<int>{});
        EXPECT_EQ(eng::RenderSettings::ambientSkyColor(),
                  c.ambient >= 0 ? s.ambientColor[static_cast<std::size_t>(c.ambient)] : sceneAmbient);
        if (c.sky && c.mode != 1) {
            EXPECT_EQ(s.numberIs, c.level == 99 ? 0 : c.level);
        }
    }
}

TEST_F(SelectSkyboxTest, LaterLevelsOfModeOneAndTheRandomSwitchPickASkyAndItsFlareAtRandom) {
    std::set<int> picked;
    for (std::uint32_t seed = 1; seed <= 12; ++seed) {
        for (auto [level, random] : {std::pair{5, false}, std::pair{19, false}, std::pair{1, true}}) {
            SCOPED_TRACE("seed " + std::to_string(seed) + " level " + std::to_string(level));
            TearDown();
            enginetest::journal().clear();
            eng::Engine::Config config;
            config.seed = seed;
            engine = std::make_unique<eng::Engine>(config);
            eng::RenderSettings::resetToDefaults();
            SelectSkybox& s = spawn(1, level, random);
            ASSERT_GE(s.numberIs, 0);
            ASSERT_LT(s.numberIs, 5);
            picked.insert(s.numberIs);
            EXPECT_EQ(eng::RenderSettings::skybox(), s.skyboxM1[static_cast<std::size_t>(s.numberIs)].get());
            EXPECT_EQ(activeFlares(s), std::vector<int>{s.numberIs});
            EXPECT_EQ(eng::RenderSettings::ambientSkyColor(), s.ambientColor.front());
        }
    }
    EXPECT_GE(picked.size(), 3u) << "the pick comes from the seeded generator, not a fixed sky";
}

TEST_F(SelectSkyboxTest, OneSkySettersApplyTheirSkyAndAmbient) {
    auto* m = scene().createObject("Settings").addComponent<setRenderSettingsM2>();
    m->skyboxM2 = sky("L12_AuroraNight");
    m->ambientColor = {0.3f, 0.4f, 0.5f, 1};
    frames(1, kDt);
    EXPECT_EQ(eng::RenderSettings::skybox(), m->skyboxM2.get());
    EXPECT_EQ(eng::RenderSettings::ambientSkyColor(), m->ambientColor);
    EXPECT_EQ(eng::RenderSettings::fogColor(), m->skyboxM2->getColor("_FogColor"));
}

// The race scene as generated: the bend is in it, and its sky lists cover every level with
// neighbouring levels under different skies and light.
class RaceSceneLookTest : public racetest::RaceSceneFixture {};

TEST_F(RaceSceneLookTest, TheRaceSceneBendsAndDressesEveryLevelWithItsOwnSky) {
    race(3, 2);
    auto* bend = engine->scene().findObjectOfType<CurvedWorld>();
    ASSERT_TRUE(bend);
    EXPECT_GT(bend->Distance, 0.0f);
    EXPECT_FLOAT_EQ(eng::Shader::getGlobalFloat("_Distance"), bend->Distance);
    auto* chooser = engine->scene().findObjectOfType<SelectSkybox>();
    ASSERT_TRUE(chooser);
    ASSERT_GE(chooser->skyboxM2.size(), 3u);
    EXPECT_EQ(eng::RenderSettings::skybox(), chooser->skyboxM2[2].get());
    EXPECT_EQ(eng::RenderSettings::ambientSkyColor(), chooser->ambientColor[2]);

    EXPECT_EQ(chooser->lenseFlare.size(), chooser->skyboxM1.size());
    EXPECT_GT(chooser->skyboxM1.size(), static_cast<std::size_t>(SelectSkybox::kLastFixedLevel));
    for (int mode = 2; mode <= 4; ++mode) {
        const auto levels = static_cast<std::size_t>(state::Prefs::levelCount(mode));
        ASSERT_GE(chooser->skyboxM2.size(), levels) << "mode " << mode;
        ASSERT_GE(chooser->ambientColor.size(), levels) << "mode " << mode;
    }
    for (std::size_t i = 0; i < chooser->skyboxM2.size(); ++i) {
        const eng::Material* m = chooser->skyboxM2[i].get();
        ASSERT_TRUE(m) << "sky " << i << " did not load";
        EXPECT_FALSE(m->mainTexture.empty()) << "sky " << i << " has no panorama";
        if (i + 1 < chooser->skyboxM2.size()) {
            EXPECT_NE(m, chooser->skyboxM2[i + 1].get()) << "levels " << i << " and " << i + 1;
            EXPECT_NE(chooser->ambientColor[i], chooser->ambientColor[i + 1]) << "levels " << i << " and " << i + 1;
        }
    }
}

} // namespace
