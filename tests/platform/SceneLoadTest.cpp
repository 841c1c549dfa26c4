/*
 * Loads scene files from the test data directory into a real engine and checks what comes out:
 * resolved references, wake order, survivors, errors, prefab overrides and shared resources.
 * `loadSceneNow` reports success at once and leaves its message in `lastLoadError`, while
 * `loadScene` takes effect during a later frame. Recorder components write their callbacks to the
 * journal, which is cleared before a step whose entries matter.
 */
#include <gtest/gtest.h>

#include "platform/core/Log.h"
#include "support/EngineFixture.h"

using namespace enginetest;

class SceneLoadTest : public EngineTest {
protected:
    // Builds the engine itself in place of the base set-up, because the asset directory is part of
    // the configuration the engine is constructed with.
    void SetUp() override {
        journal().clear();
        eng::Engine::Config c;
        c.assetDir = SKYRAMP_TEST_DATA "/assets";
        engine = std::make_unique<eng::Engine>(c);
    }
};

TEST_F(SceneLoadTest, ReferencesResolveAcrossTheFileAndResources) {
    // Stops the test on failure, since the lookups below would otherwise dereference objects that
    // were never made.
    ASSERT_TRUE(engine->loadSceneNow("Basic")) << engine->lastLoadError();
    auto* h = scene().findObjectOfType<Holder>();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->target.get(), scene().findWithTag("Player"));
    ASSERT_TRUE(h->recorder);
    EXPECT_EQ(h->recorder->label, "child");
    ASSERT_TRUE(h->set);
    EXPECT_FLOAT_EQ(h->set->weight, 2.5f);
    ASSERT_EQ(h->set->prefabs.size(), 2u);
    EXPECT_EQ(h->set->prefabs[0]->name(), "Crate");
    // A prefab reached through a resource is the template itself, not an object living in the
    // scene.
    EXPECT_TRUE(h->set->prefabs[0]->isTemplate());
    ASSERT_EQ(h->records.size(), 1u);
    EXPECT_FLOAT_EQ(h->records[0].markers[1]->transform().position().x, 20.0f);
    EXPECT_EQ(h->offset, eng::Vec3(1, 2, 3));
    // The angle is recovered from a stored rotation, so it is compared with a tolerance.
    EXPECT_NEAR(scene().findWithTag("Player")->transform().eulerAngles().y, 90.0f, 1e-3);

    // The prefab instance is a copy whose inner reference points at its own child.
    eng::GameObject* crate = scene().find("CrateInstance");
    ASSERT_NE(crate, nullptr);
    EXPECT_EQ(crate->getComponent<Recorder>()->target.get(), &crate->transform().child(0)->gameObject());
    EXPECT_FLOAT_EQ(crate->transform().position().x, 3.0f);
}

TEST_F(SceneLoadTest, ObjectsWakeInFileOrderAndStartBeforeTheirFirstUpdate) {
    ASSERT_TRUE(engine->loadSceneNow("Basic"));
    std::vector<std::string> awake;
    for (auto& e : journal())
        if (e.find(":awake") != std::string::npos) awake.push_back(e);
    EXPECT_EQ(awake, (std::vector<std::string>{"manager:awake", "child:awake", "crate:awake"}));
    journal().clear();
    // 0.01 s is shorter than a physics step of 0.02 s, so no fixed callback can come ahead of the
    // first start.
    frames(1, 0.01);
    EXPECT_EQ(journal().front(), "manager:start");
}

TEST_F(SceneLoadTest, SceneLoadReplacesAllButSurvivors) {
    ASSERT_TRUE(engine->loadSceneNow("Basic"));
    eng::GameObject* manager = scene().find("Manager");
    scene().dontDestroyOnLoad(*manager);
    // A Ref turns false once its object is destroyed, so it can be tested after the load, when a
    // raw pointer would dangle.
    eng::Ref<eng::GameObject> player(scene().findWithTag("Player"));
    engine->loadScene("Second");
    // The requested load is carried out in this frame; until then the old scene is still current.
    frames(1);
    EXPECT_EQ(engine->scene().name(), "Second");
    EXPECT_FALSE(player);
    EXPECT_NE(scene().find("Manager"), nullptr);
    EXPECT_NE(scene().find("Other"), nullptr);
}

// Runs each broken scene against the same loaded one, so a case that damaged it would also show up
// in those after it. The message must name the file, the place in it and the problem.
TEST_F(SceneLoadTest, MalformedFilesFailWithOneErrorAndTheOldSceneStays) {
    ASSERT_TRUE(engine->loadSceneNow("Second"));
    struct Case {
        const char* scene;
        const char* file; // the file the problem is in
        const char* location;
        const char* problem;
    };
    // The location is a path into the JSON, except where none exists: text that does not parse is
    // located by byte, and the empty string for a missing file matches any message. SelfInclude
    // expects the included part as the file, not the scene that was asked for. In BadComponent the
    // problem sits in the second object, so a loader that created objects while reading would
    // already have made the first.
    const Case cases[] = {
        {"BadRef", "BadRef.json", "/objects/0/components/0/fields/target", "no object or component with id or path \"nobody\""},
        {"BadType", "BadType.json", "/objects/0/components/0/fields/flag", "expected true or false"},
        {"BadJson", "BadJson.json", "byte", "not valid JSON"},
        {"BadComponent", "BadComponent.json", "/objects/1/components/0/type", "unknown component type \"NoSuchThing\""},
        {"Missing", "Missing.json", "", "no such scene"},
        {"SelfInclude", "Parts/Loop.json", "/include/0", "includes itself"},
        {"BadOverridePath", "BadOverridePath.json", "/objects/0/overrides/0/path", "no object \"Nope\" in the prefab instance"},
        {"BadOverrideType", "BadOverrideType.json", "/objects/0/overrides/0/type", "\"Lid\" in the prefab has no \"Recorder\""},
        {"BadOverrideNoPrefab", "BadOverrideNoPrefab.json", "/objects/0/overrides", "overrides need a \"prefab\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scene);
        // Declared inside the loop so that each case counts its own log lines only.
        eng::LogCapture log;
        journal().clear();
        EXPECT_FALSE(engine->loadSceneNow(c.scene));
        const std::string& err = engine->lastLoadError();
        EXPECT_NE(err.find(c.file), std::string::npos) << err;
        EXPECT_NE(err.find(c.location), std::string::npos) << err;
        EXPECT_NE(err.find(c.problem), std::string::npos) << err;
        EXPECT_EQ(log.lines().size(), 1u);
        // Nothing of the bad scene was created, nothing of the old one was destroyed.
        EXPECT_TRUE(journal().empty());
        EXPECT_EQ(scene().name(), "Second");
        EXPECT_NE(scene().find("Other"), nullptr);
    }
}

// A prefab instance can set fields of the components it comes with, refs into the scene
// included, without touching the prefab or its other copies.
TEST_F(SceneLoadTest, PrefabInstancesOverrideTheirComponentsFields) {
    ASSERT_TRUE(engine->loadSceneNow("Overrides")) << engine->lastLoadError();
    // Looks the object up by name on each call; the name must exist, as the result of find is
    // dereferenced unchecked.
    auto recorder = [&](const char* name) { return scene().find(name)->getComponent<Recorder>(); };
    EXPECT_EQ(recorder("Changed")->label, "changed");
    EXPECT_EQ(recorder("Changed")->target.get(), scene().find("Marker"));
    EXPECT_FALSE(recorder("Switched")->enabled());
    // Switching the component off leaves its other fields as the prefab has them: an override
    // replaces only the field it names.
    EXPECT_EQ(recorder("Switched")->label, "crate");
    EXPECT_EQ(recorder("Plain")->label, "crate");
    EXPECT_TRUE(recorder("Plain")->enabled());
    EXPECT_EQ(recorder("Plain")->target.get(), &scene().find("Plain")->transform().child(0)->gameObject());
}

TEST_F(SceneLoadTest, ResourcesAreSharedAndListedInRequestOrder) {
    auto* a = engine->resources().load<TestSet>("Props/Set");
    auto* b = engine->resources().load<TestSet>("Props/Set");
    // The same pointer twice means the second request was answered with the object already loaded.
    EXPECT_EQ(a, b);
    eng::LogCapture log;
    EXPECT_EQ(engine->resources().load("Props/Nothing"), nullptr);
    // A scene called Basic does exist, but a resource path that climbs out with ".." must not
    // reach it.
    EXPECT_EQ(engine->resources().load("../scenes/Basic"), nullptr);
    EXPECT_EQ(log.lines().size(), 2u);
    // Repeated and failed requests are listed too, so the list records what was asked for, not
    // what was loaded.
    EXPECT_EQ(engine->resources().loadedSinceSceneStart(),
              (std::vector<std::string>{"Props/Set", "Props/Set", "Props/Nothing", "../scenes/Basic"}));
}

TEST_F(SceneLoadTest, ScenePartsShareOneIdSpace) {
    ASSERT_TRUE(engine->loadSceneNow("Composed")) << engine->lastLoadError();
    auto* h = scene().findObjectOfType<Holder>();
    // The holder refers to an object that came from a part, which works only if ids are resolved
    // across all parts together.
    ASSERT_TRUE(h && h->target);
    EXPECT_EQ(h->target->name(), "MarkerA");
    // Parts come first, in order, then the file's own objects.
    EXPECT_EQ(scene().roots().front()->name(), "MarkerA");
}
