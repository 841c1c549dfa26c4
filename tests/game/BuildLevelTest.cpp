/*
 * Checks the track builder by comparing where its objects stand with the marker records it was
 * given. The mode and level choice goes into Prefs first, because the builder reads it as it wakes
 * and builds the level at once. The tests then read its pooled object lists and the list of
 * resources loaded since the scene began, and ask for intros with callBuildStartAnim. The later
 * tests store bad choices or supply records and files that don't fit, and count the error lines
 * logged over one or more builds.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/Log.h"
#include "platform/core/Resources.h"
#include "platform/core/SceneLoader.h"
#include "platform/store/KeyValueStore.h"
#include "race/BuildLevel.h"
#include "state/Prefs.h"
#include "support/EngineFixture.h"

using state::Prefs;
namespace keys = state::keys;
using Objects = std::vector<eng::Ref<eng::GameObject>>;

namespace {

// A race scene as the level builder sees it: a small scene that includes the track part, so the
// real builder object and markers are used.
void loadRaceScene(eng::Engine& e) {
    // The extra braces matter: they make "objects" an array holding one object. With one pair
    // fewer, nlohmann would turn the name pair itself into an object.
    const nlohmann::json doc = {{"include", {"Levels/Track"}}, {"objects", {{{"name", "RaceSceneUnderTest"}}}}};
    eng::SceneLoader::Result r = eng::SceneLoader::loadJson(doc, e.scenePath("BuildLevelTestScene").string(), e.resources());
    // The order counts. The scene is parsed before the mark, so what the parse loads stays out of
    // loadedSinceSceneStart. The trees are adopted after the mark, and adopting them wakes the
    // builder, so its own loads are the ones recorded. HighwayModeBuildsNothing needs this when it
    // expects an empty list.
    e.scene().clearForLoad("Levels");
    e.resources().markSceneStart();
    for (auto& tree : r.roots) e.scene().adopt(std::move(tree));
}

// Only lines at Error level count; a warning would not make a test fail.
int errorCount(const eng::LogCapture& log) {
    int n = 0;
    for (const auto& l : log.lines()) n += l.level == eng::LogLevel::Error ? 1 : 0;
    return n;
}

::testing::AssertionResult samePose(const eng::GameObject& o, const eng::Vec3& p, const eng::Quat& q, const eng::Vec3& s) {
    // Position and rotation are read in world space but scale is the local one, while onMarkers
    // passes the marker's lossy scale. The two can be compared as long as the object has no scaled
    // parent.
    const eng::Transform& t = o.transform();
    // The dot product is taken absolute because q and -q are the same rotation. The limit of 1 -
    // 1e-5 allows about half a degree: 2 * acos(0.99999) is roughly 0.0089 radians, or 0.51
    // degrees.
    if (glm::length(t.position() - p) > 1e-3f || std::abs(glm::dot(t.rotation(), q)) < 1.0f - 1e-5f ||
        glm::length(t.localScale() - s) > 1e-3f)
        return ::testing::AssertionFailure() << o.name() << " is not at the expected pose";
    return ::testing::AssertionSuccess();
}

// Instance k of `objects` stands on marker k, for every marker.
::testing::AssertionResult onMarkers(const Objects& objects, const MarkerList& markers) {
    // An empty list fails, since the loop below would otherwise pass without comparing anything.
    if (markers.empty()) return ::testing::AssertionFailure() << "no markers";
    // Surplus objects are accepted and left unchecked; only a shortage fails. The check also keeps
    // objects[k] in range in the loop.
    if (objects.size() < markers.size())
        return ::testing::AssertionFailure() << objects.size() << " objects for " << markers.size() << " markers";
    for (std::size_t k = 0; k < markers.size(); ++k) {
        const eng::GameObject* o = objects[k].get();
        const eng::GameObject* m = markers[k].get();
        if (!o || !m) return ::testing::AssertionFailure() << "object or marker " << k << " is missing";
        const eng::Transform& mt = m->transform();
        // Stops at the first mismatch and adds the marker's index to the message from samePose.
        if (auto r = samePose(*o, mt.position(), mt.rotation(), mt.lossyScale()); !r) return r << " (marker " << k << ")";
    }
    return ::testing::AssertionSuccess();
}

class BuildLevelTest : public enginetest::EngineTest {
protected:
    // Stores the choice, loads the scene and returns the builder that woke in it, with its level
    // already built. levelIndex counts from zero, so index 3 plays the set named Level_4. The
    // reference is good only while that scene's builder lives.
    BuildLevel& race(int mode, int levelIndex) {
        Prefs::set(keys::ModeIs, mode);
        Prefs::setStarterMode(mode, levelIndex);
        loadRaceScene(*engine);
        BuildLevel* b = BuildLevel::instance.get();
        // Throws instead of using ASSERT, which can't be used in a function that returns a value.
        if (!b) throw std::runtime_error("the race scene has no level builder");
        // Ten records are required because IntroSetsByIndexInMode1 indexes this list with intro
        // numbers up to 9.
        if (b->M1_StartAnim_transform_.size() != 10) throw std::runtime_error("the race scene's level builder lacks marker records");
        return *b;
    }
    // Paths stand in load order, so back() is the latest load and [0] the builder's first.
    const std::vector<std::string>& loaded() const { return engine->resources().loadedSinceSceneStart(); }
    bool wasLoaded(const std::string& path) const {
        return std::find(loaded().begin(), loaded().end(), path) != loaded().end();
    }
    int loadedWithPrefix(const std::string& prefix) const {
        int n = 0;
        // rfind with position 0 matches only at the start of the path.
        // "Track/Markers/Mode_3/Level_10" therefore counts for "Track/Markers/" but not for
        // "Mode_".
        for (const auto& p : loaded()) n += p.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }
};

// Mode 4 has no level sets of its own here: ModeNo stays 4, while the set and the marker records
// are those of mode 3 at the same index.
TEST_F(BuildLevelTest, Mode4PlaysTheMode3TrackWithItsThemedStart) {
    BuildLevel& b = race(4, 3);
    EXPECT_TRUE(wasLoaded("Mode_3/Level_4"));
    EXPECT_TRUE(wasLoaded("AllStartAnims/M3M4_StartPoint_Desert"));
    EXPECT_EQ(loadedWithPrefix("Mode_4"), 0);
    EXPECT_EQ(b.ModeNo, 4);
    EXPECT_EQ(b.levelNumber, 3);
    EXPECT_TRUE(onMarkers(b.pooledObjects, b.mode3_Level_Transform[3].levelTransform));

    // The themed start area waits for the intro; then it goes on variant 0 of the desert records.
    b.callBuildStartAnim(0);
    EXPECT_TRUE(onMarkers(b.pooledObjCommonStart, b.M3M4_Start_transform_desert_[0].startTransform));
    EXPECT_TRUE(onMarkers(b.pooledObjStartAnim, b.M3M4_StartAnim_transform_desert_[0].startAnimTransform));
}

TEST_F(BuildLevelTest, Mode4LastLevelUsesMode3RecordNine) {
    BuildLevel& b = race(4, 9);
    EXPECT_TRUE(wasLoaded("Mode_3/Level_10"));
    ASSERT_TRUE(b.levelsData);
    EXPECT_EQ(b.levelsData->path(), "Mode_3/Level_10");
    EXPECT_TRUE(onMarkers(b.pooledObjects, b.mode3_Level_Transform[9].levelTransform));
    // Only the played level's markers are read.
    EXPECT_EQ(loadedWithPrefix("Track/Markers/"), 1);
    EXPECT_TRUE(wasLoaded("Track/Markers/Mode_3/Level_10"));
    // This load comes after the marker count above, so it can't disturb it. Index 8 is the level
    // next to the played one; the objects must not match its markers, which shows that onMarkers
    // can tell two levels apart.
    const auto* other = engine->resources().load<eng::GameObject>(BuildLevel::levelMarkersPath(3, 8));
    ASSERT_NE(other, nullptr);
    EXPECT_FALSE(onMarkers(b.pooledObjects, BuildLevel::markersOf(*other)));
}

// Start-area set and placement variant by level index, in modes 3 and 4; intros 0 and 1 use the
// intro records 0 + 2v and 1 + 2v.
struct ThemedCase {
    int mode, index;
    const char* set;
    BuildLevel::Theme theme;
    int variant;
};

// Runs once per row of the table below, each time with a new engine and scene.
class ThemedStartTest : public BuildLevelTest, public ::testing::WithParamInterface<ThemedCase> {};

// With variant 1, intro 0 must use intro record 2 and intro 1 record 3; with variant 0 they use
// records 0 and 1. Exactly one themed start set may be loaded.
TEST_P(ThemedStartTest, PlacesTheVariantsRecords) {
    const ThemedCase c = GetParam();
    BuildLevel& b = race(c.mode, c.index);
    EXPECT_TRUE(wasLoaded(c.set));
    EXPECT_EQ(loadedWithPrefix("AllStartAnims/M3M4_StartPoint_"), 1);

    b.callBuildStartAnim(0);
    const MarkerList* start = b.themedStartMarkers(c.theme, c.variant);
    ASSERT_NE(start, nullptr);
    EXPECT_TRUE(onMarkers(b.pooledObjCommonStart, *start));
    EXPECT_TRUE(onMarkers(b.pooledObjStartAnim, *b.themedIntroMarkers(c.theme, 0 + 2 * c.variant)));

    // The next intro of the same race: its own props go on record 1 + 2v, the old ones are gone.
    b.destroyObjStartAnim();
    frames(1);
    // Destroying the props does not shorten the list, so the old entries stay in front and the new
    // props are appended. The size taken here marks where the new ones begin; onMarkers must get
    // only that tail, or it would compare stale entries with the markers.
    const std::size_t before = b.pooledObjStartAnim.size();
    b.callBuildStartAnim(1);
    const Objects latest(b.pooledObjStartAnim.begin() + static_cast<long>(before), b.pooledObjStartAnim.end());
    EXPECT_TRUE(onMarkers(latest, *b.themedIntroMarkers(c.theme, 1 + 2 * c.variant)));
    // Index 0 still belongs to the destroyed first intro, so the getter gives null and not a prop
    // of the second one.
    EXPECT_EQ(b.GetObjStartAnim(0), nullptr);
}

// The variant does not follow the order of the levels: Night is variant 1 at index 6 but variant 0
// at index 16. Each row therefore states both theme and variant. Modes 3 and 4 draw on the same
// five themes.
INSTANTIATE_TEST_SUITE_P(
    ByLevelIndex, ThemedStartTest,
    ::testing::Values(ThemedCase{3, 0, "AllStartAnims/M3M4_StartPoint_Wood", BuildLevel::Theme::Wood, 0},
                      ThemedCase{3, 11, "AllStartAnims/M3M4_StartPoint_Wood", BuildLevel::Theme::Wood, 1},
                      ThemedCase{3, 6, "AllStartAnims/M3M4_StartPoint_Night", BuildLevel::Theme::Night, 1},
                      ThemedCase{3, 16, "AllStartAnims/M3M4_StartPoint_Night", BuildLevel::Theme::Night, 0},
                      ThemedCase{4, 7, "AllStartAnims/M3M4_StartPoint_Desert", BuildLevel::Theme::Desert, 1},
                      ThemedCase{4, 8, "AllStartAnims/M3M4_StartPoint_Jungle", BuildLevel::Theme::Jungle, 1},
                      ThemedCase{3, 18, "AllStartAnims/M3M4_StartPoint_Jungle", BuildLevel::Theme::Jungle, 0},
                      ThemedCase{4, 9, "AllStartAnims/M3M4_StartPoint_City", BuildLevel::Theme::City, 1},
                      ThemedCase{3, 19, "AllStartAnims/M3M4_StartPoint_City", BuildLevel::Theme::City, 0}));

TEST_F(BuildLevelTest, IntroThreeSharesIntroTwosPropsAndLeavesThemUnplacedInMode3) {
    BuildLevel& b = race(3, 2);
    b.callBuildStartAnim(3);
    EXPECT_EQ(loaded().back(), "AllStartAnims/StartAnim_M1_M3_M4_3");
    ASSERT_TRUE(b.StartAnimData);
    // Keeps the address of the loaded set, so that the end of the test can tell whether intro 2
    // works with the very same data.
    const StartAnimsData* three = b.StartAnimData.get();
    // The props keep the pose they were created with (their template's).
    ASSERT_EQ(b.pooledObjStartAnim.size(), three->start_anims_prefabs.size());
    // Both lists were found equally long above, so one index serves both. The template's own pose
    // is the expected one, as no intro record is applied to these props.
    for (std::size_t k = 0; k < three->start_anims_prefabs.size(); ++k) {
        const eng::Transform& t = three->start_anims_prefabs[k]->transform();
        EXPECT_TRUE(samePose(*b.pooledObjStartAnim[k], t.position(), t.rotation(), t.localScale())) << k;
    }
    // The start area is placed all the same.
    EXPECT_TRUE(onMarkers(b.pooledObjCommonStart, b.M3M4_Start_transform_night_[0].startTransform));

    // Intro 2 asks for the same set as intro 3; the pointer must not change, so the data already
    // loaded is used again.
    b.callBuildStartAnim(2);
    EXPECT_EQ(loaded().back(), "AllStartAnims/StartAnim_M1_M3_M4_3");
    EXPECT_EQ(b.StartAnimData.get(), three);
}

TEST_F(BuildLevelTest, IntroSetsByIndexInMode1) {
    // 1 -> set 2; 2 and 3 -> set 3; 0 and every other index -> set 1. Mode 1 places the props of
    // any intro on that intro's record.
    const std::pair<int, const char*> cases[] = {{0, "AllStartAnims/StartAnim_M1_M3_M4_1"}, {1, "AllStartAnims/StartAnim_M1_M3_M4_2"},
                                                 {2, "AllStartAnims/StartAnim_M1_M3_M4_3"}, {3, "AllStartAnims/StartAnim_M1_M3_M4_3"},
                                                 {7, "AllStartAnims/StartAnim_M1_M3_M4_1"}, {9, "AllStartAnims/StartAnim_M1_M3_M4_1"}};
    // Opened before the scene loads, so errors logged while the level is built count too.
    eng::LogCapture log;
    BuildLevel& b = race(1, 0);
    for (const auto& [num, set] : cases) {
        // Each intro appends its props behind the dead entries of earlier ones, so only the tail
        // from this size on belongs to the current intro.
        const std::size_t before = b.pooledObjStartAnim.size();
        b.callBuildStartAnim(num);
        EXPECT_EQ(loaded().back(), set) << num;
        const Objects latest(b.pooledObjStartAnim.begin() + static_cast<long>(before), b.pooledObjStartAnim.end());
        // The record is picked by the intro number, not by the set: intros 2 and 3 share set 3 but
        // stand on records 2 and 3, and intro 7 puts set 1 on record 7.
        EXPECT_TRUE(onMarkers(latest, b.M1_StartAnim_transform_[static_cast<std::size_t>(num)].startAnim_transform)) << num;
        b.destroyObjStartAnim();
        frames(1);
    }
    // The list keeps its stale entries; every prop is gone.
    EXPECT_GT(b.pooledObjStartAnim.size(), 0u);
    // A list entry tests false once its object is destroyed, so this holds for the props of all
    // six intros.
    for (const auto& p : b.pooledObjStartAnim) EXPECT_FALSE(p);
    EXPECT_EQ(errorCount(log), 0); // every prop's mesh was usable
}

TEST_F(BuildLevelTest, Mode1BuildsTheCommonStartAndTheLevel) {
    BuildLevel& b = race(1, 6);
    // Guards the two indexed reads below. The start area is loaded before the level set.
    ASSERT_GE(loaded().size(), 2u);
    EXPECT_EQ(loaded()[0], "AllStartAnims/M1_StartPointCommon");
    EXPECT_EQ(loaded()[1], "Mode_1/Level_7");
    EXPECT_TRUE(onMarkers(b.pooledObjCommonStart, b.M1_commonStart_transform_.commonStartTransform));
    EXPECT_TRUE(onMarkers(b.pooledObjects, b.mode1_Level_Transform[6].levelTransform));
    ASSERT_NE(b.GetObject(0), nullptr);
    EXPECT_EQ(b.GetObject(0)->name(), "PlayerStart");
    // An index just below or just past the list gives null instead of reading outside it.
    EXPECT_EQ(b.GetObject(-1), nullptr);
    EXPECT_EQ(b.GetObject(static_cast<int>(b.pooledObjects.size())), nullptr);
    EXPECT_EQ(b.GetObjCommonStart(0), b.pooledObjCommonStart[0].get());
    // After a build tempObj refers to the last level object placed.
    EXPECT_EQ(b.tempObj.get(), b.pooledObjects.back().get());
}

// A second build has to reuse the pool. An unchanged number of scene roots and equal lists of
// references show that nothing new was created.
TEST_F(BuildLevelTest, SecondBuildPlacesTheSameInstancesAgain) {
    BuildLevel& b = race(1, 4);
    // These are copies of the lists, needed for the comparison after the builder has worked on its
    // own again.
    const Objects level = b.pooledObjects, start = b.pooledObjCommonStart;
    const std::size_t roots = scene().roots().size();
    // Everything is moved far away first; otherwise the pose checks below would pass even if the
    // second build placed nothing.
    for (const auto* list : {&level, &start})
        for (const auto& o : *list) o->transform().setPosition({500, -40, 900});

    b.callBuildLevel();
    EXPECT_EQ(scene().roots().size(), roots);
    EXPECT_TRUE(b.pooledObjects == level);
    EXPECT_TRUE(b.pooledObjCommonStart == start);
    EXPECT_TRUE(onMarkers(b.pooledObjects, b.mode1_Level_Transform[4].levelTransform));
    EXPECT_TRUE(onMarkers(b.pooledObjCommonStart, b.M1_commonStart_transform_.commonStartTransform));
}

TEST_F(BuildLevelTest, Mode2NeverLoadsStartAreaOrIntroProps) {
    BuildLevel& b = race(2, 7);
    // A few frames and a second build give a late load of the start area or intro props the chance
    // to show up.
    frames(3);
    b.callBuildLevel();
    EXPECT_TRUE(wasLoaded("Mode_2/Level_8"));
    EXPECT_EQ(loadedWithPrefix("AllStartAnims/"), 0);
    EXPECT_TRUE(b.pooledObjCommonStart.empty());
    EXPECT_FALSE(b.commonStartData);
    EXPECT_TRUE(b.pooledObjStartAnim.empty());
    EXPECT_TRUE(onMarkers(b.pooledObjects, b.mode2_Level_Transform[7].levelTransform));
}

// Mode 5 is a valid choice with no level to build, so unlike an unknown mode it neither falls back
// to level 1 nor logs an error.
TEST_F(BuildLevelTest, HighwayModeBuildsNothing) {
    eng::LogCapture log;
    BuildLevel& b = race(5, 0);
    EXPECT_TRUE(loaded().empty());
    EXPECT_TRUE(b.pooledObjects.empty());
    EXPECT_EQ(b.GetObject(0), nullptr);
    EXPECT_EQ(errorCount(log), 0);
}

// Mode 5 keeps both builders from building, so only the instance pointer is at stake. The newer
// builder takes it over as soon as the component is added, without a frame in between.
TEST_F(BuildLevelTest, TheLastBuilderCreatedIsTheInstance) {
    BuildLevel& first = race(5, 0);
    eng::GameObject& g = scene().createObject("SecondBuilder");
    auto* second = g.addComponent<BuildLevel>();
    EXPECT_NE(second, &first);
    EXPECT_EQ(BuildLevel::instance.get(), second);
}

// ---- bad data: the first valid level is built, nothing stored changes -----------------------

struct StoredChoice {
    int mode, index;
    const char* key;
    const char* builtSet; // the level set built instead
};

class BadStoredChoiceTest : public BuildLevelTest, public ::testing::WithParamInterface<StoredChoice> {};

TEST_P(BadStoredChoiceTest, BuildsTheFirstValidLevelNothingStoredChanges) {
    const StoredChoice c = GetParam();
    Prefs::set(keys::ModeIs, c.mode);
    Prefs::setStarterMode(c.mode, c.index);
    // An unrelated value, read back at the end to show that the fallback leaves the rest of the
    // store alone.
    Prefs::set(keys::Coins, 1234);
    eng::LogCapture log;
    loadRaceScene(*engine);
    BuildLevel& b = *BuildLevel::instance;
    // The level is built again, an intro is built and frames run before the checks, so an error or
    // a store write from a later step would be caught as well.
    frames(2);
    b.callBuildLevel();
    b.callBuildStartAnim(0);
    frames(2);

    EXPECT_EQ(errorCount(log), 0);
    EXPECT_TRUE(wasLoaded(c.builtSet));
    // The fallback must go straight to the valid set: trying the bad one first would add a second
    // path starting with "Mode_".
    EXPECT_EQ(loadedWithPrefix("Mode_"), 1);
    EXPECT_FALSE(b.pooledObjects.empty());
    EXPECT_EQ(Prefs::get(keys::ModeIs), c.mode);
    EXPECT_EQ(Prefs::starterMode(c.mode), c.index);
    EXPECT_EQ(Prefs::get(keys::Coins), 1234);
}

// The upper limit depends on the mode: index 10 is out of range in mode 4, though mode 3 accepts
// indexes up to 19. Mode 4 falls back to mode 3's first set, whose levels it shares, and the
// unknown mode 9 falls back to mode 1.
INSTANTIATE_TEST_SUITE_P(OutOfRange, BadStoredChoiceTest,
                         ::testing::Values(StoredChoice{1, 25, "StarterMode1", "Mode_1/Level_1"},
                                           StoredChoice{2, -1, "StarterMode2", "Mode_2/Level_1"},
                                           StoredChoice{3, 20, "StarterMode3", "Mode_3/Level_1"},
                                           StoredChoice{4, 10, "StarterMode4", "Mode_3/Level_1"},
                                           StoredChoice{9, 0, "ModeIs", "Mode_1/Level_1"}));

TEST_F(BuildLevelTest, OutOfRangeLevelBuildsTheFirstLevelWithTheMode1StartArea) {
    eng::LogCapture log;
    BuildLevel& b = race(1, 40);
    EXPECT_EQ(errorCount(log), 0);
    // The builder's own level number becomes 0, so the level, its markers and the intro all agree
    // on the level built.
    EXPECT_EQ(b.levelNumber, 0);
    EXPECT_TRUE(onMarkers(b.pooledObjCommonStart, b.M1_commonStart_transform_.commonStartTransform));
    EXPECT_TRUE(onMarkers(b.pooledObjects, b.mode1_Level_Transform[0].levelTransform));
    b.callBuildStartAnim(0);
    EXPECT_TRUE(onMarkers(b.pooledObjStartAnim, b.M1_StartAnim_transform_[0].startAnim_transform));
    EXPECT_EQ(errorCount(log), 0);
}

// A builder made in code, with scene data that does not fit its level set.
class BuildLevelDataTest : public BuildLevelTest {
protected:
    // Makes a builder without the track scene. The object is inactive while the component is added
    // and filled, because an active one would wake and build before `data` had set the records.
    // The callback must therefore not count on anything being built yet.
    BuildLevel& builder(int mode, int index, const std::function<void(BuildLevel&)>& data) {
        Prefs::set(keys::ModeIs, mode);
        Prefs::setStarterMode(mode, index);
        eng::GameObject& g = scene().createObject("Builder");
        g.setActive(false);
        auto* b = g.addComponent<BuildLevel>();
        data(*b);
        g.setActive(true); // creation: builds the level
        return *b;
    }
    // Makes n markers with poses that differ: marker 2 stands at (20, 5, 3), so a swapped pair
    // would be noticed. The uneven scale of (2, 3, 4) shows whether scale is applied on the right
    // axes.
    MarkerList markers(int n) {
        MarkerList m;
        for (int i = 0; i < n; ++i) {
            eng::GameObject& g = scene().createObject("Marker" + std::to_string(i));
            g.transform().setPosition({static_cast<float>(i) * 10.0f, 5.0f, 3.0f});
            g.transform().setLocalScale({2.0f, 3.0f, 4.0f});
            m.emplace_back(&g);
        }
        return m;
    }
};

TEST_F(BuildLevelDataTest, FewerObjectsThanMarkersPlacesWhatItCan) {
    auto* set = engine->resources().load<LevelsData>("Mode_1/Level_1");
    ASSERT_NE(set, nullptr);
    const int n = static_cast<int>(set->levels_Prefabs.size());
    eng::LogCapture log;
    // Two markers more than the set has objects, so the last two have nothing to carry.
    BuildLevel& b = builder(1, 0, [&](BuildLevel& x) { x.mode1_Level_Transform = {Mode1_level_transform{markers(n + 2)}}; });
    ASSERT_EQ(errorCount(log), 1);
    const std::string& line = log.lines().front().text;
    EXPECT_NE(line.find("Mode_1/Level_1"), std::string::npos) << line;
    EXPECT_NE(line.find(std::to_string(n + 2) + " markers"), std::string::npos) << line;
    EXPECT_NE(line.find(std::to_string(n) + " objects"), std::string::npos) << line;
    const MarkerList& m = b.mode1_Level_Transform[0].levelTransform;
    // The full list would fail onMarkers on its size, so it is cut to the first n markers, the
    // ones that do have an object.
    EXPECT_TRUE(onMarkers(b.pooledObjects, MarkerList(m.begin(), m.begin() + n)));

    b.callBuildLevel(); // the pool's second build reports nothing new
    EXPECT_EQ(errorCount(log), 1);
}

TEST_F(BuildLevelDataTest, MissingRecordIsMadeFromTheLevelsMarkersAndAMissingMarkerIsNamed) {
    {
        eng::LogCapture log;
        BuildLevel& b = builder(2, 3, [](BuildLevel&) {});
        EXPECT_EQ(errorCount(log), 0);
        // Playing index 3 with no records grows the list to four entries. Only the played one is
        // filled from the level's marker file; entry 2 stays empty and nothing is logged.
        ASSERT_EQ(b.mode2_Level_Transform.size(), 4u);
        EXPECT_TRUE(b.mode2_Level_Transform[2].levelTransform.empty());
        EXPECT_TRUE(onMarkers(b.pooledObjects, b.mode2_Level_Transform[3].levelTransform));
        EXPECT_EQ(b.pooledObjects.size(), engine->resources().load<LevelsData>("Mode_2/Level_4")->levels_Prefabs.size());
    }
    {
        eng::LogCapture log;
        // Kept outside the callback so that a marker can be destroyed after the build has used it.
        MarkerList m;
        builder(3, 0, [&](BuildLevel& x) {
            m = markers(3);
            x.mode3_Level_Transform = {Mode3_level_transform{m}};
        });
        // Marker 1 goes away between two builds. The count below covers both, so the first build,
        // with all three markers present, must log nothing, and the second must name index 1.
        scene().destroy(*m[1]);
        frames(1);
        BuildLevel::instance->callBuildLevel();
        ASSERT_EQ(errorCount(log), 1);
        EXPECT_TRUE(log.contains("markers 1 are missing"));
    }
}

// A level set whose marker prefab is missing or is no prefab: one error naming the record and the
// file; the objects are built where their templates stand.
TEST(BuildLevelResources, LevelWithoutUsableMarkersIsOneError) {
    const auto dir = std::filesystem::temp_directory_path() / "skyramp-no-markers";
    // Cleared first, since a marker file left by an interrupted run could stand in for the one
    // that case 0 needs to be missing.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "resources" / "Mode_2");
    std::filesystem::create_directories(dir / "resources" / "Track" / "Markers" / "Mode_2");
    for (const char* level : {"Level_1", "Level_2"}) {
        std::ofstream set(dir / "resources" / "Mode_2" / (std::string(level) + ".json"));
        // The single object has no pose of its own, so it stands at the origin; the position check
        // at the end relies on this.
        set << R"({"type": "LevelsData", "fields": {"levels_Prefabs": [{"object": {"name": "PlayerStart"}}]}})";
    }
    // Level_1 gets no marker file at all, and Level_2 gets a readable one of the wrong type. These
    // are the two problems told apart below.
    std::ofstream(dir / "resources" / "Track" / "Markers" / "Mode_2" / "Level_2.json") << R"({"type": "LevelsData"})";
    struct Case {
        int index;
        const char* markers;
        const char* problem;
    } cases[] = {{0, "Track/Markers/Mode_2/Level_1", "missing or unreadable"}, {1, "Track/Markers/Mode_2/Level_2", "is not a prefab"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.markers);
        // Each case runs its own engine on the temporary folder, so nothing loaded for one case
        // reaches the next.
        eng::Engine::Config config;
        config.seed = 1;
        config.assetDir = dir;
        eng::Engine e(config);
        Prefs::set(keys::ModeIs, 2);
        Prefs::setStarterMode(2, c.index);
        eng::LogCapture log;
        BuildLevel* b = e.scene().createObject("Builder").addComponent<BuildLevel>();
        e.frame(1.0 / 60);
        ASSERT_EQ(errorCount(log), 1);
        // The record is named by its zero-based index, so Level_2 is reported as
        // mode2_Level_Transform[1].
        EXPECT_TRUE(log.contains("mode2_Level_Transform[" + std::to_string(c.index) + "]"));
        EXPECT_TRUE(log.contains(c.markers));
        EXPECT_TRUE(log.contains(c.problem));
        ASSERT_EQ(b->pooledObjects.size(), 1u);
        EXPECT_EQ(b->pooledObjects[0]->transform().position(), eng::Vec3(0.0f));
    }
    std::filesystem::remove_all(dir);
}

TEST(BuildLevelResources, MissingLevelSetIsOneErrorAndNoCrash) {
    const auto empty = std::filesystem::temp_directory_path() / "skyramp-no-assets";
    std::filesystem::create_directories(empty / "resources");
    eng::Engine::Config c;
    c.seed = 1;
    c.assetDir = empty;
    eng::Engine e(c);
    Prefs::set(keys::ModeIs, 2);
    Prefs::setStarterMode(2, 0);
    // Writes the two choices out before the builder exists, so a dirty store at the end could only
    // come from the builder.
    e.store().flush();
    eng::LogCapture log;
    eng::GameObject& g = e.scene().createObject("Builder");
    BuildLevel* b = g.addComponent<BuildLevel>();
    e.frame(1.0 / 60);
    // The second attempt finds the set missing again but must not log it again: the count below is
    // one for both builds.
    b->callBuildLevel();
    ASSERT_EQ(errorCount(log), 1);
    EXPECT_TRUE(log.contains("\"Mode_2/Level_1\""));
    EXPECT_TRUE(b->pooledObjects.empty());
    EXPECT_FALSE(e.store().dirty());
}

} // namespace
