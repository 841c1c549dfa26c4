/*
 * Checks the level data against the code that places it, first as data and then as built levels. A
 * set lists prefabs and a marker list gives their positions, paired by index, so most cases
 * compare lengths, look for empty entries and check tags and distances. The last case has
 * BuildLevel build each level in turn and casts rays down from the start, checkpoints and finish.
 * One engine and scene serve the whole suite, with the mode preference at 5 between cases so that
 * the builder stays idle; a case that changes the mode or builds anything has to restore that.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/Log.h"
#include "platform/core/Resources.h"
#include "platform/core/SceneLoader.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "race/BuildLevel.h"
#include "state/Prefs.h"
#include "support/EngineFixture.h"

using state::Prefs;
namespace keys = state::keys;

namespace {

// The track part as the race scene includes it.
void loadRaceScene(eng::Engine& e) {
    // The include brings in the track part; the extra braces round the name make "objects" a list
    // holding one object. The document is read before the current scene is cleared, and the roots
    // are then moved into the scene, which owns them from there on.
    const nlohmann::json doc = {{"include", {"Levels/Track"}}, {"objects", {{{"name", "RaceSceneUnderTest"}}}}};
    eng::SceneLoader::Result r = eng::SceneLoader::loadJson(doc, e.scenePath("LevelCatalogueTestScene").string(), e.resources());
    e.scene().clearForLoad("Levels");
    e.resources().markSceneStart();
    for (auto& tree : r.roots) e.scene().adopt(std::move(tree));
}

// These two constants give 3 * 20 = 60 levels, each looked at once as data and once built.
constexpr int kModes[] = {1, 2, 3};
constexpr int kLevelsPerSet = 20;

// One engine and one race scene for the whole suite: reading the track part takes a while, and
// these cases only read it (the build case puts back what it changes).
class LevelCatalogueTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        eng::Engine::Config c;
        c.seed = 1;
        engine = new eng::Engine(c);
        // Set before the scene is loaded, since the builder consults the mode when it starts and
        // would otherwise build a level straight away.
        Prefs::set(keys::ModeIs, 5); // the highway mode builds nothing: the data alone is looked at
        loadRaceScene(*engine);
    }
    static void TearDownTestSuite() {
        delete engine;
        engine = nullptr;
    }
    void SetUp() override {
        // Fetched again before every test from the static instance. A failed assertion here skips
        // the test's body, so the tests may use builder without checking it.
        builder = BuildLevel::instance.get();
        ASSERT_NE(builder, nullptr);
        ASSERT_EQ(builder->M1_StartAnim_transform_.size(), 10u) << "the track part's records did not arrive";
    }
    template <class T>
    T* load(const std::string& path) {
        return engine->resources().load<T>(path);
    }
    std::string pathOf(const eng::Ref<eng::GameObject>& t) const { return engine->resources().pathOf(t.get()); }
    eng::Scene& scene() { return engine->scene(); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine->frame(1.0 / 60.0);
    }

    static eng::Engine* engine;
    BuildLevel* builder = nullptr;
};
eng::Engine* LevelCatalogueTest::engine = nullptr;

::testing::AssertionResult allPresent(const MarkerList& markers) {
    for (std::size_t k = 0; k < markers.size(); ++k)
        if (!markers[k]) return ::testing::AssertionFailure() << "marker " << k << " is missing";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult covers(const StartAnimsData* set, const MarkerList& markers) {
    if (!set) return ::testing::AssertionFailure() << "the set did not load";
    if (markers.empty()) return ::testing::AssertionFailure() << "the record has no markers";
    // A set may hold more objects than there are markers, but not fewer: 12 objects for 10 markers
    // pass, 9 do not. The null and empty checks come first, because an empty marker list would
    // otherwise be covered by anything.
    if (set->start_anims_prefabs.size() < markers.size())
        return ::testing::AssertionFailure() << set->path() << " has " << set->start_anims_prefabs.size() << " objects for "
                                             << markers.size() << " markers";
    for (const auto& t : set->start_anims_prefabs)
        if (!t) return ::testing::AssertionFailure() << set->path() << " has an empty entry";
    return allPresent(markers);
}

TEST_F(LevelCatalogueTest, BuilderHoldsEveryRecord) {
    // The levels' records come with each level (its marker prefab), not with the track part.
    EXPECT_TRUE(builder->mode1_Level_Transform.empty());
    EXPECT_TRUE(builder->mode3_Level_Transform.empty());
    EXPECT_EQ(builder->M1_StartAnim_transform_.size(), 10u); // one per intro the director can pick
    for (auto theme : {BuildLevel::Theme::Wood, BuildLevel::Theme::Night, BuildLevel::Theme::Jungle, BuildLevel::Theme::Desert,
                       BuildLevel::Theme::City}) {
        SCOPED_TRACE(BuildLevel::themeName(theme));
        // The second argument counts from 0, so 1 is the last of two start variants and 2 must
        // give null. In the same way the intro records run from 0 to 3 and 4 gives null. The sizes
        // 2 and 4 at the end check the same counts on the lists themselves.
        EXPECT_NE(builder->themedStartMarkers(theme, 1), nullptr);
        EXPECT_EQ(builder->themedStartMarkers(theme, 2), nullptr);
        EXPECT_NE(builder->themedIntroMarkers(theme, 3), nullptr);
        EXPECT_EQ(builder->themedIntroMarkers(theme, 4), nullptr);
    }
    EXPECT_EQ(builder->M3M4_Start_transform_wood_.size(), 2u);
    EXPECT_EQ(builder->M3M4_StartAnim_transform_city_.size(), 4u);
}

TEST_F(LevelCatalogueTest, EveryLevelSetCoversItsMarkers) {
    const char* mode2Sceneries[] = {"Jungle", "Halloween", "Winter", "City", "Plain"};
    for (int mode : kModes) {
        for (int k = 0; k < kLevelsPerSet; ++k) {
            const std::string name = BuildLevel::levelSetPath(mode, k);
            SCOPED_TRACE(name);
            const LevelsData* set = load<LevelsData>(name);
            ASSERT_NE(set, nullptr);
            const auto* markerSet = load<eng::GameObject>(BuildLevel::levelMarkersPath(mode, k));
            ASSERT_NE(markerSet, nullptr);
            const MarkerList markers = BuildLevel::markersOf(*markerSet);
            // Assertions end the whole test at the first broken level, since the lines after them
            // index both lists in step. The expectations further down let the remaining levels be
            // checked too.
            ASSERT_TRUE(allPresent(markers));
            ASSERT_EQ(set->levels_Prefabs.size(), markers.size());
            ASSERT_GT(markers.size(), 10u);

            int finishes = 0, failVolumes = 0;
            std::vector<eng::Vec3> checkpoints;
            eng::Vec3 finish{0.0f};
            for (std::size_t j = 0; j < set->levels_Prefabs.size(); ++j) {
                const eng::GameObject* t = set->levels_Prefabs[j].get();
                ASSERT_NE(t, nullptr) << j;
                // Object j stands at marker j, so a prefab's tag together with its marker's
                // position tells where a checkpoint or the finish will be without building the
                // level.
                const eng::Vec3 at = j < markers.size() ? markers[j]->transform().position() : eng::Vec3(0.0f);
                if (t->tag() == "checkPoint") checkpoints.push_back(at);
                if (t->tag() == "Complete") {
                    ++finishes;
                    finish = at;
                }
                failVolumes += t->name() == "FailVolume" ? 1 : 0;
            }
            EXPECT_EQ(set->levels_Prefabs[0]->name(), "PlayerStart");
            EXPECT_EQ(finishes, 1);
            EXPECT_GE(failVolumes, 1);
            // The first checkpoint is the start; none is further than 300 m from the previous
            // one, nor the finish from the last (straight-line distances, so never more than the
            // road between them).
            ASSERT_GE(checkpoints.size(), 2u);
            EXPECT_LT(glm::length(checkpoints.front() - markers[0]->transform().position()), 0.01f);
            // The finish is added as the last point, so the loop also measures the final stretch.
            // With checkpoints A and B it compares A to B and then B to the finish.
            checkpoints.push_back(finish);
            for (std::size_t c = 1; c < checkpoints.size(); ++c)
                EXPECT_LE(glm::length(checkpoints[c] - checkpoints[c - 1]), 300.0f) << "after checkpoint " << c - 1;

            // Sceneries: mode 2 by level index modulo 5, modes 3 and 4 by their start theme.
            std::string scenery = "Classic";
            // Level 7 has 7 % 5 = 2 and so belongs to "Winter". Mode 1 keeps "Classic".
            if (mode == 2) scenery = mode2Sceneries[k % 5];
            if (mode == 3) scenery = BuildLevel::themeName(BuildLevel::themedStartFor(k)->theme);
            // Entry 0 is the player start, so entry 1 is the first piece that belongs to a
            // scenery. Finding the folder at position 0 means the path begins with it.
            EXPECT_EQ(pathOf(set->levels_Prefabs[1]).rfind("Track/" + scenery + "/", 0), 0u) << pathOf(set->levels_Prefabs[1]);
        }
    }
}

TEST_F(LevelCatalogueTest, StartAreaSetsCoverEveryVariant) {
    EXPECT_TRUE(covers(load<StartAnimsData>(BuildLevel::kCommonStartSet), builder->M1_commonStart_transform_.commonStartTransform));
    for (auto theme : {BuildLevel::Theme::Wood, BuildLevel::Theme::Night, BuildLevel::Theme::Jungle, BuildLevel::Theme::Desert,
                       BuildLevel::Theme::City}) {
        const auto* set = load<StartAnimsData>(BuildLevel::themedStartSet(theme));
        // Both variants of a theme share one set and differ only in their markers, so the same set
        // must be long enough for each.
        for (int v = 0; v < 2; ++v) EXPECT_TRUE(covers(set, *builder->themedStartMarkers(theme, v))) << BuildLevel::themeName(theme) << v;
    }
}

TEST_F(LevelCatalogueTest, IntroSetsCoverEveryRecordUsedWithThem) {
    // In mode 1 the intro number picks both the set and the record, so the two are paired one to
    // one. The themed records below share two sets instead: record 3 uses intro 3 % 2 = 1.
    for (int num = 0; num < static_cast<int>(builder->M1_StartAnim_transform_.size()); ++num)
        EXPECT_TRUE(covers(load<StartAnimsData>(BuildLevel::introSetPath(num)),
                           builder->M1_StartAnim_transform_[static_cast<std::size_t>(num)].startAnim_transform))
            << "mode 1 intro " << num;
    // Record r of a theme serves intro r % 2 of variant r / 2.
    for (auto theme : {BuildLevel::Theme::Wood, BuildLevel::Theme::Night, BuildLevel::Theme::Jungle, BuildLevel::Theme::Desert,
                       BuildLevel::Theme::City})
        for (int r = 0; r < 4; ++r)
            EXPECT_TRUE(covers(load<StartAnimsData>(BuildLevel::introSetPath(r % 2)), *builder->themedIntroMarkers(theme, r)))
                << BuildLevel::themeName(theme) << " record " << r;
}

TEST_F(LevelCatalogueTest, TriggersCarryTheirTags) {
    struct Case {
        const char* prefab;
        const char* tag;
    } cases[] = {{"Track/Checkpoint", "checkPoint"}, {"Track/Finish", "Complete"}, {"Track/FailVolume", "Untagged"}};
    // The fail volume has no tag of its own, so other code has to tell it by name, as the cases
    // here do; checkpoints and the finish are told by their tags. All three must be triggers, or
    // the car would hit them as solid bodies.
    for (const auto& c : cases) {
        const auto* t = load<eng::GameObject>(c.prefab);
        ASSERT_NE(t, nullptr) << c.prefab;
        EXPECT_EQ(t->tag(), c.tag);
        const auto* trigger = t->getComponent<eng::Collider>();
        ASSERT_NE(trigger, nullptr) << c.prefab;
        EXPECT_TRUE(trigger->isTrigger()) << c.prefab;
    }
}

// Every level built for real: the start, each checkpoint and the finish stand on solid road with a
// fail volume somewhere below.
TEST_F(LevelCatalogueTest, EveryLevelStandsOnItsRoad) {
    // Open across all the builds, so a message from any level is kept. At the end every captured
    // line is reported as a failure.
    eng::LogCapture log;
    for (int mode : kModes) {
        for (int k = 0; k < kLevelsPerSet; ++k) {
            SCOPED_TRACE(BuildLevel::levelSetPath(mode, k));
            // The previous level is taken down first, and the frame after it lets the destruction
            // take effect. Without that, rays for this level could hit the road of the last one.
            for (const auto& o : builder->pooledObjects)
                if (o) scene().destroy(*o);
            frames(1);
            // The builder takes the mode and the level from the preferences, so both are written
            // before StartFtn() is called.
            Prefs::set(keys::ModeIs, mode);
            Prefs::setStarterMode(mode, k);
            builder->StartFtn();
            ASSERT_FALSE(builder->pooledObjects.empty());
            frames(1);
            // Brings the colliders to the positions of the objects just placed, which the rays
            // below depend on.
            eng::Physics::syncTransforms();

            int spots = 0;
            for (const auto& ref : builder->pooledObjects) {
                const eng::GameObject& o = *ref;
                if (o.name() != "PlayerStart" && o.tag() != "checkPoint" && o.tag() != "Complete") continue;
                ++spots;
                // The ray starts 0.3 m above the spot so that it does not begin inside the road's
                // surface. With a length of 2.5 m it accepts a road up to 2.2 m below the spot.
                const eng::Vec3 p = o.transform().position() + eng::Vec3(0, 0.3f, 0);
                eng::RaycastHit road;
                ASSERT_TRUE(eng::Physics::raycast(p, {0, -1, 0}, road, 2.5f)) << o.name() << " has no road below";
                // A pillar's top would also stop the ray, but it is scenery and not road to drive
                // on.
                EXPECT_NE(road.gameObject()->root().name(), "Pillar");
                bool fail = false;
                // Takes all hits down to 400 m, because the road lies in between and a single ray
                // would stop there. Triggers are asked for explicitly, as the fail volume is one.
                for (const auto& h : eng::Physics::raycastAll(p, {0, -1, 0}, 400.0f, eng::Physics::kAllLayers, eng::QueryTriggers::Collide))
                    fail = fail || h.gameObject()->name() == "FailVolume";
                EXPECT_TRUE(fail) << o.name() << " has no fail volume below";
            }
            // At least the start, one checkpoint and the finish; fewer would mean that the loop
            // above had checked next to nothing.
            EXPECT_GE(spots, 3);
        }
    }
    // Every piece's mesh and collider was usable.
    for (const auto& l : log.lines()) ADD_FAILURE() << l.text;
    // Leaves the shared scene as the suite set it up: the last level is destroyed, the mode goes
    // back to 5 and the builder runs once more in that mode, so cases that follow do not meet
    // leftovers.
    for (const auto& o : builder->pooledObjects)
        if (o) scene().destroy(*o);
    Prefs::set(keys::ModeIs, 5);
    builder->StartFtn();
    frames(1);
}

} // namespace
