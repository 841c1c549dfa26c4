/*
 * Turns the stored race choice into placed scene objects. awake runs StartFtn, which reads the
 * mode and level, loads the start area and the level set, instantiates their templates into the
 * pools and ends in callBuildLevel, which moves instances onto markers. Intros take a separate
 * path: callBuildStartAnim loads and places one intro's props and, in modes 3 and 4, also puts the
 * themed start area in its place, so it relies on StartFtn having set ModeNo, levelNumber and the
 * usable flags. Instances and markers are paired purely by list index. A step whose data is absent
 * is reported and skipped while the others go on.
 */
#include "race/BuildLevel.h"

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Resources.h"
#include "platform/core/Scene.h"
#include "platform/core/SceneLoader.h"
#include "state/Keys.h"
#include "state/Prefs.h"

eng::Ref<BuildLevel> BuildLevel::instance;

// Ties the listed members to string keys. The keys do not follow the C++ identifiers by
// themselves, so renaming a member leaves its key as it is, while editing a key changes the name
// that lookups by name must use. The usable flags and the problem texts are left out because
// StartFtn works them out afresh.
void BuildLevel::reflect(eng::Fields<BuildLevel>& f) {
    f.instance(&BuildLevel::instance)
        .field("mode1_Level_Transform", &BuildLevel::mode1_Level_Transform)
        .field("mode2_Level_Transform", &BuildLevel::mode2_Level_Transform)
        .field("mode3_Level_Transform", &BuildLevel::mode3_Level_Transform)
        .field("M1_commonStart_transform_", &BuildLevel::M1_commonStart_transform_)
        .field("M1_StartAnim_transform_", &BuildLevel::M1_StartAnim_transform_)
        .field("M3M4_Start_transform_wood_", &BuildLevel::M3M4_Start_transform_wood_)
        .field("M3M4_Start_transform_night_", &BuildLevel::M3M4_Start_transform_night_)
        .field("M3M4_Start_transform_jungle_", &BuildLevel::M3M4_Start_transform_jungle_)
        .field("M3M4_Start_transform_desert_", &BuildLevel::M3M4_Start_transform_desert_)
        .field("M3M4_Start_transform_city_", &BuildLevel::M3M4_Start_transform_city_)
        .field("M3M4_StartAnim_transform_wood_", &BuildLevel::M3M4_StartAnim_transform_wood_)
        .field("M3M4_StartAnim_transform_night_", &BuildLevel::M3M4_StartAnim_transform_night_)
        .field("M3M4_StartAnim_transform_jungle_", &BuildLevel::M3M4_StartAnim_transform_jungle_)
        .field("M3M4_StartAnim_transform_desert_", &BuildLevel::M3M4_StartAnim_transform_desert_)
        .field("M3M4_StartAnim_transform_city_", &BuildLevel::M3M4_StartAnim_transform_city_)
        .field("StartAnimData", &BuildLevel::StartAnimData)
        .field("commonStartData", &BuildLevel::commonStartData)
        .field("levelsData", &BuildLevel::levelsData)
        .field("pooledObjects", &BuildLevel::pooledObjects)
        .field("pooledObjCommonStart", &BuildLevel::pooledObjCommonStart)
        .field("pooledObjStartAnim", &BuildLevel::pooledObjStartAnim)
        .field("levelNumber", &BuildLevel::levelNumber)
        .field("ModeNo", &BuildLevel::ModeNo)
        .field("tempObj", &BuildLevel::tempObj)
        .field("tempTransform", &BuildLevel::tempTransform)
        .op("StartFtn", &BuildLevel::StartFtn)
        .op("callBuildLevel", &BuildLevel::callBuildLevel)
        .op("callBuildStartAnim", &BuildLevel::callBuildStartAnim)
        .op("destroyObjStartAnim", &BuildLevel::destroyObjStartAnim);
}
ENG_REGISTER_COMPONENT(BuildLevel)

namespace {

// The member pointer lets record types whose marker list goes by different names share one bounds
// check. The result points into the vector, so it is good only until that vector is resized, as
// fillRecord may do.
template <class R, class M>
const MarkerList* recordAt(const std::vector<R>& records, int index, M R::*field) {
    // The size test is made on an unsigned value, so the sign is tested first. With 3 records,
    // indices 0 to 2 pass, while -1 and 3 give null.
    if (index < 0 || static_cast<std::size_t>(index) >= records.size()) return nullptr;
    return &(records[static_cast<std::size_t>(index)].*field);
}

std::string inQuotes(const std::string& s) { return "\"" + s + "\""; }

// The theme as the marker fields spell it ("M3M4_Start_transform_wood_").
const char* fieldTheme(BuildLevel::Theme theme) {
    switch (theme) {
    case BuildLevel::Theme::Wood: return "wood";
    case BuildLevel::Theme::Night: return "night";
    case BuildLevel::Theme::Jungle: return "jungle";
    case BuildLevel::Theme::Desert: return "desert";
    case BuildLevel::Theme::City: return "city";
    }
    // Reached only by a value outside the enumerators, since each of the five returns from the
    // switch.
    return "";
}

} // namespace

// ---- names and tables ---------------------------------------------------------------------------

int BuildLevel::levelCount(int mode) { return state::Prefs::levelCount(mode); }

// Level indices count from 0 but the resource names count from 1, so mode 4 with index 6 gives
// "Mode_3/Level_7". A mode outside 1 to 4 gives an empty string, which callers can test; the index
// itself is not checked here.
std::string BuildLevel::levelSetPath(int mode, int levelIndex) {
    if (mode < 1 || mode > 4) return {};
    const int setMode = mode == 4 ? 3 : mode; // mode 4 races on the mode 3 tracks
    return "Mode_" + std::to_string(setMode) + "/Level_" + std::to_string(levelIndex + 1);
}

// The suffix does not follow the intro number: 0 gives _1, 1 gives _2, and 2 and 3 share _3. Any
// other number also falls through to _1, so a path always comes back.
std::string BuildLevel::introSetPath(int num) {
    if (num == 1) return "AllStartAnims/StartAnim_M1_M3_M4_2";
    if (num == 2 || num == 3) return "AllStartAnims/StartAnim_M1_M3_M4_3";
    return "AllStartAnims/StartAnim_M1_M3_M4_1";
}

std::string BuildLevel::levelMarkersPath(int mode, int levelIndex) {
    const std::string set = levelSetPath(mode, levelIndex);
    // An empty set name is passed on as it is; prefixing it would turn an invalid mode into a path
    // to the bare folder.
    return set.empty() ? set : "Track/Markers/" + set;
}

// Child order is the contract here, because place pairs child k with template k. Reordering the
// children of a marker prefab therefore moves objects to other spots. The list refers to the
// children themselves and does not copy their transforms.
MarkerList BuildLevel::markersOf(const eng::GameObject& markerSet) {
    MarkerList out;
    const eng::Transform& t = markerSet.transform();
    out.reserve(static_cast<std::size_t>(t.childCount()));
    for (int i = 0; i < t.childCount(); ++i) out.emplace_back(&t.child(i)->gameObject());
    return out;
}

// StartFtn and callBuildStartAnim dereference the result after checking only levelIndexValid, so
// the level counts of modes 3 and 4 must not exceed kThemedStartLevels. Raising a count means
// extending the table first.
std::optional<BuildLevel::ThemedStart> BuildLevel::themedStartFor(int levelIndex) {
    using T = Theme;
    // The theme picks the object set and the variant picks only the marker record. Index 1 and
    // index 0 therefore load the same Wood set and place it differently, and index 6 is Night on
    // record 1 while index 16 is Night on record 0.
    static const ThemedStart table[kThemedStartLevels] = {
        {T::Wood, 0},   {T::Wood, 1},   {T::Night, 0},  {T::Desert, 0}, {T::Jungle, 0}, // 0-4
        {T::City, 0},   {T::Night, 1},  {T::Desert, 1}, {T::Jungle, 1}, {T::City, 1},   // 5-9
        {T::Wood, 0},   {T::Wood, 1},   {T::Night, 0},  {T::Desert, 0}, {T::Jungle, 0}, // 10-14
        {T::City, 0},   {T::Night, 0},  {T::Desert, 0}, {T::Jungle, 0}, {T::City, 0},   // 15-19
    };
    if (levelIndex < 0 || levelIndex >= kThemedStartLevels) return std::nullopt;
    return table[levelIndex];
}

// This capitalised spelling becomes part of a resource path through themedStartSet, so it must
// match the resource names. The lower-case spelling in fieldTheme serves the field names in
// messages, and the two cannot be swapped.
const char* BuildLevel::themeName(Theme theme) {
    switch (theme) {
    case Theme::Wood: return "Wood";
    case Theme::Night: return "Night";
    case Theme::Jungle: return "Jungle";
    case Theme::Desert: return "Desert";
    case Theme::City: return "City";
    }
    return "";
}

std::string BuildLevel::themedStartSet(Theme theme) { return std::string("AllStartAnims/M3M4_StartPoint_") + themeName(theme); }

// Used for the text of messages. Modes other than 1 and 2 get the mode 3 name, which holds for 3
// and 4, the only others callBuildLevel lets through.
const char* BuildLevel::levelField(int mode) {
    if (mode == 1) return "mode1_Level_Transform";
    if (mode == 2) return "mode2_Level_Transform";
    return "mode3_Level_Transform";
}

// Null means that no record exists at that index. A record that exists without markers gives a
// pointer to an empty list instead, and makeLevelRecord treats both cases as nothing given.
const MarkerList* BuildLevel::levelMarkers(int mode, int levelIndex) const {
    switch (mode) {
    case 1: return recordAt(mode1_Level_Transform, levelIndex, &Mode1_level_transform::levelTransform);
    case 2: return recordAt(mode2_Level_Transform, levelIndex, &Mode2_level_transform::levelTransform);
    case 3:
    case 4: return recordAt(mode3_Level_Transform, levelIndex, &Mode3_level_transform::levelTransform);
    default: return nullptr;
    }
}

// Each theme has a record type of its own, so a new theme needs a case here, in themedIntroMarkers
// and in both spelling functions.
const MarkerList* BuildLevel::themedStartMarkers(Theme theme, int variant) const {
    switch (theme) {
    case Theme::Wood: return recordAt(M3M4_Start_transform_wood_, variant, &M3M4_Start_transform_wood::startTransform);
    case Theme::Night: return recordAt(M3M4_Start_transform_night_, variant, &M3M4_Start_transform_night::startTransform);
    case Theme::Jungle: return recordAt(M3M4_Start_transform_jungle_, variant, &M3M4_Start_transform_jungle::startTransform);
    case Theme::Desert: return recordAt(M3M4_Start_transform_desert_, variant, &M3M4_Start_transform_desert::startTransform);
    case Theme::City: return recordAt(M3M4_Start_transform_city_, variant, &M3M4_Start_transform_city::startTransform);
    }
    return nullptr;
}

// The record number is not the intro number: callBuildStartAnim folds the variant into it before
// calling.
const MarkerList* BuildLevel::themedIntroMarkers(Theme theme, int record) const {
    switch (theme) {
    case Theme::Wood: return recordAt(M3M4_StartAnim_transform_wood_, record, &M3M4_StartAnim_transform_wood::startAnimTransform);
    case Theme::Night: return recordAt(M3M4_StartAnim_transform_night_, record, &M3M4_StartAnim_transform_night::startAnimTransform);
    case Theme::Jungle: return recordAt(M3M4_StartAnim_transform_jungle_, record, &M3M4_StartAnim_transform_jungle::startAnimTransform);
    case Theme::Desert: return recordAt(M3M4_StartAnim_transform_desert_, record, &M3M4_StartAnim_transform_desert::startAnimTransform);
    case Theme::City: return recordAt(M3M4_StartAnim_transform_city_, record, &M3M4_StartAnim_transform_city::startAnimTransform);
    }
    return nullptr;
}

// ---- building -----------------------------------------------------------------------------------

void BuildLevel::awake() {
    // Overwrites the reference even when an earlier builder is still alive, so the newest one
    // wins.
    instance = this;
    // The build runs to its end inside this call, so the level's instances exist when awake
    // returns.
    StartFtn();
}

// levelCount is 0 for a mode outside 1 to 4, so no index passes there. With 20 levels, 0 to 19
// pass.
bool BuildLevel::levelIndexValid() const { return levelNumber >= 0 && levelNumber < levelCount(ModeNo); }

// May be run again by name, so it first empties the pools and resets the flags; an early return or
// a failed load then cannot leave an earlier build's state in use. Clearing a pool drops
// references and destroys no object. reported_ is kept on purpose across builds, so a repeat does
// not log the same lines again.
void BuildLevel::StartFtn() {
    pooledObjects.clear();
    pooledObjCommonStart.clear();
    pooledObjStartAnim.clear();
    // Later steps test these flags and not the loaded set references, because commonStartData and
    // levelsData keep what an earlier build loaded whenever this one skips the load.
    levelUsable_ = false;
    commonStartUsable_ = false;
    levelSetName_.clear();
    markerProblem_.clear();

    // A stored mode or level out of range builds the first valid one (the race controller says so).
    const state::Prefs::RaceChoice choice = state::Prefs::raceChoice();
    ModeNo = choice.mode;
    levelNumber = choice.level;
    if (ModeNo == 5) return; // the highway run builds its own world

    // A bad index does not end the build. Mode 1's start area does not depend on the level and is
    // still created; the themed start area and the level set need the index and are skipped.
    const bool indexOk = levelIndexValid();
    if (!indexOk)
        report("the stored level index (\"" + state::keys::starterMode(ModeNo) + "\" = " + std::to_string(levelNumber) +
               ") is outside mode " + std::to_string(ModeNo) + "'s levels 0 to " + std::to_string(levelCount(ModeNo) - 1) +
               "; the level is not built");

    // The start area comes first: the mode 1 one for every level, a themed one in modes 3 and 4.
    std::string startSet;
    // Mode 2 matches neither branch, so startSet stays empty and no start area is loaded. In the
    // second branch indexOk must be tested before themedStartFor is dereferenced.
    if (ModeNo == 1) startSet = kCommonStartSet;
    else if ((ModeNo == 3 || ModeNo == 4) && indexOk) startSet = themedStartSet(themedStartFor(levelNumber)->theme);
    if (!startSet.empty()) {
        commonStartData = loadSet<StartAnimsData>(startSet, "start area");
        if (commonStartData) {
            instantiateAll(commonStartData->start_anims_prefabs, startSet, pooledObjCommonStart);
            // Set as soon as the set has loaded, even if some of its templates were empty; place
            // copes with the gaps.
            commonStartUsable_ = true;
        }
    }

    if (indexOk) {
        // Kept in a member because callBuildLevel names the set in its messages and can also be
        // called on its own.
        levelSetName_ = levelSetPath(ModeNo, levelNumber);
        levelsData = loadSet<LevelsData>(levelSetName_, "level set");
        if (levelsData) {
            // Has to come before callBuildLevel, which looks the record up. It runs only under
            // indexOk, since the index sizes a vector in fillRecord.
            makeLevelRecord();
            instantiateAll(levelsData->levels_Prefabs, levelSetName_, pooledObjects);
            levelUsable_ = true;
        }
    }

    // Called even when the level set failed, so that mode 1's start area still reaches its
    // markers.
    callBuildLevel();
}

// Creates nothing and writes absolute placements, so calling it again simply puts the objects back
// on their markers. The themed start areas of modes 3 and 4 are not placed here but in
// callBuildStartAnim.
void BuildLevel::callBuildLevel() {
    if (ModeNo < 1 || ModeNo > 4) return;
    if (ModeNo == 1 && commonStartUsable_)
        place(pooledObjCommonStart, M1_commonStart_transform_.commonStartTransform,
              "start area " + inQuotes(kCommonStartSet) + " on M1_commonStart_transform_");
    if (!levelUsable_) return; // already reported
    const MarkerList* markers = levelMarkers(ModeNo, levelNumber);
    const std::string field = levelField(ModeNo);
    if (!markers) {
        // When makeLevelRecord left a cause in markerProblem_, it is joined on with "and", so one
        // line tells both that the record is absent and why the marker prefab could not supply it.
        report("the scene has no marker record " + field + "[" + std::to_string(levelNumber) + "] for level set " +
               inQuotes(levelSetName_) + (markerProblem_.empty() ? "" : " and " + markerProblem_) +
               "; its objects stay where they were created");
        return;
    }
    place(pooledObjects, *markers, "level set " + inQuotes(levelSetName_) + " on " + field + "[" + std::to_string(levelNumber) + "]");
}

// The props are loaded and created before the mode is looked at. Modes 1, 3 and 4 then try to
// place them; in any other mode they stay where they were created.
void BuildLevel::callBuildStartAnim(int num) {
    const std::string setPath = introSetPath(num);
    StartAnimData = loadSet<StartAnimsData>(setPath, "intro prop set");
    std::vector<eng::Ref<eng::GameObject>> props; // this intro's props (the list may hold earlier, stale ones)
    // instantiateAll both appends to the pool and returns the new instances, and only the returned
    // list starts at marker 0. After an intro with 5 props, the next intro's first prop sits at
    // pool index 5.
    if (StartAnimData) props = instantiateAll(StartAnimData->start_anims_prefabs, setPath, pooledObjStartAnim);
    const bool propsUsable = static_cast<bool>(StartAnimData);

    if (ModeNo == 3 || ModeNo == 4) {
        if (!levelIndexValid()) return; // reported when the level was built
        const ThemedStart start = *themedStartFor(levelNumber);
        const std::string themeField = fieldTheme(start.theme);
        // Does not depend on propsUsable, so a failed prop set does not keep the start area from
        // being placed.
        if (commonStartUsable_) {
            const std::string field = "M3M4_Start_transform_" + themeField + "_[" + std::to_string(start.variant) + "]";
            if (const MarkerList* markers = themedStartMarkers(start.theme, start.variant))
                place(pooledObjCommonStart, *markers, "start area " + inQuotes(themedStartSet(start.theme)) + " on " + field);
            else
                report("the scene has no marker record " + field + " for the start area " + inQuotes(themedStartSet(start.theme)));
        }
        // Intros 2 and above leave their props where they were created.
        if ((num == 0 || num == 1) && propsUsable) {
            // Each variant owns two records in a row. At level index 6, Night variant 1, intro 0
            // takes record 2 and intro 1 takes record 3; with variant 0 they take records 0 and 1.
            const int record = num + 2 * start.variant;
            const std::string field = "M3M4_StartAnim_transform_" + themeField + "_[" + std::to_string(record) + "]";
            if (const MarkerList* markers = themedIntroMarkers(start.theme, record))
                place(props, *markers, "intro props " + inQuotes(setPath) + " on " + field);
            else
                report("the scene has no marker record " + field + " for intro " + std::to_string(num));
        }
    } else if (ModeNo == 1 && propsUsable) {
        // Mode 1 uses the intro number directly as the record index. introSetPath accepts any
        // number, so an intro beyond the records still gets props, which stay unplaced and are
        // reported.
        const std::string field = "M1_StartAnim_transform_[" + std::to_string(num) + "]";
        if (const MarkerList* markers = recordAt(M1_StartAnim_transform_, num, &M1_StartAnim_transform::startAnim_transform))
            place(props, *markers, "intro props " + inQuotes(setPath) + " on " + field);
        else
            report("the scene has no marker record " + field + " for intro " + std::to_string(num) + " (it holds " +
                   std::to_string(M1_StartAnim_transform_.size()) + ")");
    }
}

// The null test passes over entries kept for empty templates and objects that are already gone.
// The list itself is not shortened, so indices into it do not shift.
void BuildLevel::destroyObjStartAnim() {
    for (const auto& r : pooledObjStartAnim)
        if (eng::GameObject* g = r.get()) eng::scene().destroy(*g);
}

// k counts templates, gaps included, so null may also mean that the set had an empty entry at k.
eng::GameObject* BuildLevel::GetObject(int k) const {
    if (ModeNo < 1 || ModeNo > 4 || k < 0 || static_cast<std::size_t>(k) >= pooledObjects.size()) return nullptr;
    return pooledObjects[static_cast<std::size_t>(k)].get();
}

// Has no mode test: StartFtn fills this pool only in modes 1, 3 and 4, so elsewhere the bounds
// check alone gives null.
eng::GameObject* BuildLevel::GetObjCommonStart(int k) const {
    if (k < 0 || static_cast<std::size_t>(k) >= pooledObjCommonStart.size()) return nullptr;
    return pooledObjCommonStart[static_cast<std::size_t>(k)].get();
}

// k runs over the props of all intros built since the last StartFtn, oldest first, not over the
// latest intro alone.
eng::GameObject* BuildLevel::GetObjStartAnim(int k) const {
    if (k < 0 || static_cast<std::size_t>(k) >= pooledObjStartAnim.size()) return nullptr;
    return pooledObjStartAnim[static_cast<std::size_t>(k)].get();
}

// ---- helpers ------------------------------------------------------------------------------------

namespace {
// Works for the three level record types because each calls its marker list levelTransform.
template <class R>
void fillRecord(std::vector<R>& records, int index, MarkerList markers) {
    // Grows the vector just far enough. Index 4 on an empty vector gives 5 records, of which 0 to
    // 3 stay empty. The index must not be negative, as the cast would turn it into an enormous
    // size.
    if (records.size() <= static_cast<std::size_t>(index)) records.resize(static_cast<std::size_t>(index) + 1);
    records[static_cast<std::size_t>(index)].levelTransform = std::move(markers);
}
} // namespace

void BuildLevel::makeLevelRecord() {
    // A record with at least one marker takes precedence over the prefab. An empty one does not
    // count, which also covers the padding records that fillRecord adds below a higher index.
    if (const MarkerList* given = levelMarkers(ModeNo, levelNumber); given && !given->empty()) return;
    const std::string path = levelMarkersPath(ModeNo, levelNumber);
    const eng::GameObject* markerSet = nullptr;
    try {
        markerSet = dynamic_cast<const eng::GameObject*>(eng::resources().require(path));
        // Stored and not logged here, so that callBuildLevel can give the cause in the same line
        // as the absent record.
        if (!markerSet) markerProblem_ = "its marker set " + inQuotes(path) + " is not a prefab";
    } catch (const eng::LoadError& e) {
        markerProblem_ = "its marker set " + inQuotes(path) + " is missing or unreadable (" + e.what() + ")";
    }
    if (!markerSet) return;
    // The markers are read where the resources keep them: a copy in the scene would cost objects
    // and round each rotation once more (copies renormalise), moving the level by a hair.
    MarkerList markers = markersOf(*markerSet);
    // The default branch stands for modes 3 and 4, matching the record that levelMarkers reads for
    // them.
    switch (ModeNo) {
    case 1: fillRecord(mode1_Level_Transform, levelNumber, std::move(markers)); break;
    case 2: fillRecord(mode2_Level_Transform, levelNumber, std::move(markers)); break;
    default: fillRecord(mode3_Level_Transform, levelNumber, std::move(markers)); break;
    }
}

// Both failures, a LoadError and an object of another type, end in one report and a null result,
// so callers need only test the pointer. Other exceptions pass through.
template <class T>
T* BuildLevel::loadSet(const std::string& path, const std::string& purpose) {
    try {
        eng::Object* o = eng::resources().require(path);
        if (auto* set = dynamic_cast<T*>(o)) return set;
        report(purpose + " " + inQuotes(path) + " is not a " + T::staticType().name + " record");
    } catch (const eng::LoadError& e) {
        report(purpose + " " + inQuotes(path) + " is missing or unreadable (" + e.what() + ")");
    }
    return nullptr;
}

// The returned list has as many entries as templates, with null for an empty one: templates A,
// empty, B give a, null, b, and b still meets marker 2.
std::vector<eng::Ref<eng::GameObject>> BuildLevel::instantiateAll(const std::vector<eng::Ref<eng::GameObject>>& templates,
                                                                  const std::string& setPath,
                                                                  std::vector<eng::Ref<eng::GameObject>>& into) {
    std::vector<eng::Ref<eng::GameObject>> made;
    made.reserve(templates.size());
    std::string empty;
    for (std::size_t k = 0; k < templates.size(); ++k) {
        const eng::GameObject* t = templates[k].get();
        if (!t) {
            // An empty entry keeps its place, so later templates still meet their own markers.
            empty += (empty.empty() ? "" : ", ") + std::to_string(k);
            made.emplace_back();
            continue;
        }
        eng::GameObject& g = eng::scene().instantiate(*t);
        // Makes the instance active whatever state its template was stored in.
        g.setActive(true);
        tempObj = &g;
        made.emplace_back(&g);
    }
    into.insert(into.end(), made.begin(), made.end());
    // Gathers the gaps into one line, such as "(1, 4)", instead of reporting each.
    if (!empty.empty()) report("set " + inQuotes(setPath) + " has empty template entries (" + empty + ")");
    return made;
}

// Walks the markers, not the instances, so objects beyond the last marker stay where they were
// created. A position lacking both marker and object counts only as a missing marker.
void BuildLevel::place(const std::vector<eng::Ref<eng::GameObject>>& instances, const MarkerList& markers,
                       const std::string& what) {
    std::size_t noObject = 0;
    std::string noMarker;
    for (std::size_t k = 0; k < markers.size(); ++k) {
        const eng::GameObject* marker = markers[k].get();
        eng::GameObject* object = k < instances.size() ? instances[k].get() : nullptr;
        if (!marker) noMarker += (noMarker.empty() ? "" : ", ") + std::to_string(k);
        else if (!object) ++noObject;
        else placeOn(*object, *marker);
    }
    if (noObject > 0) {
        std::size_t live = 0;
        // Counts real objects, since the list may hold nulls. With 10 markers and 9 entries, one
        // of them null, the message says 8 objects and 2 empty markers.
        for (const auto& i : instances) live += i ? 1 : 0;
        report(what + ": " + std::to_string(markers.size()) + " markers but only " + std::to_string(live) +
               " objects to place; " + std::to_string(noObject) + " markers stay empty");
    }
    if (!noMarker.empty()) report(what + ": markers " + noMarker + " are missing from the scene");
}

void BuildLevel::placeOn(eng::GameObject& object, const eng::GameObject& marker) {
    eng::Transform& t = object.transform();
    const eng::Transform& m = marker.transform();
    t.setPosition(m.position());
    t.setRotation(m.rotation());
    // The marker's overall scale goes into the object's local scale. A marker of scale 3 under a
    // parent of scale 2 gives 6, which is right as long as the object itself has no scaled parent.
    t.setLocalScale(m.lossyScale());
    tempTransform = &object;
}

// The mode and level index are part of the text that is compared, so the same problem on another
// level is logged again.
void BuildLevel::report(const std::string& problem) {
    const std::string line = "BuildLevel (mode " + std::to_string(ModeNo) + ", level index " + std::to_string(levelNumber) +
                             "): " + problem;
    if (!reported_.insert(line).second) return; // each problem once, however often the pool rebuilds
    eng::Log::error(line);
}
