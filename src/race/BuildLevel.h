#pragma once
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Ref.h"
#include "platform/core/TypeRegistry.h"
#include "state/LevelsData.h"
#include "state/PlacementRecords.h"
#include "state/StartAnimsData.h"

// Builds the chosen level of the race scene: loads the level's object set and (by mode) a start
// area from the resources, instantiates every template and moves each instance onto its marker.
// The start-area and intro markers come with the scene; a level's markers come with the level
// (a marker prefab of its own, made into the level's record unless the scene brings one), so a
// load reads only the played level's. On request of the intro director it also loads, places and later
// removes the intro's props. Bad scene data or an out-of-range stored choice is reported once in
// the log; whatever can still be placed is placed, and the store is never written.
class BuildLevel : public eng::Component {
    ENG_TYPE(BuildLevel)
public:
    // The last builder created.
    static eng::Ref<BuildLevel> instance;

    // Marker records by level index; modes 3 and 4 both use the mode 3 records. The played
    // level's record is filled from its marker prefab when the scene gives none.
    std::vector<Mode1_level_transform> mode1_Level_Transform;
    std::vector<Mode2_level_transform> mode2_Level_Transform;
    std::vector<Mode3_level_transform> mode3_Level_Transform;
    M1_commonStart_transform M1_commonStart_transform_;
    std::vector<M1_StartAnim_transform> M1_StartAnim_transform_; // one per intro index
    // Themed start areas of modes 3 and 4: records for variant 0 and 1.
    std::vector<M3M4_Start_transform_wood> M3M4_Start_transform_wood_;
    std::vector<M3M4_Start_transform_night> M3M4_Start_transform_night_;
    std::vector<M3M4_Start_transform_jungle> M3M4_Start_transform_jungle_;
    std::vector<M3M4_Start_transform_desert> M3M4_Start_transform_desert_;
    std::vector<M3M4_Start_transform_city> M3M4_Start_transform_city_;
    // Intro props of modes 3 and 4: record intro + 2 x variant, for intros 0 and 1.
    std::vector<M3M4_StartAnim_transform_wood> M3M4_StartAnim_transform_wood_;
    std::vector<M3M4_StartAnim_transform_night> M3M4_StartAnim_transform_night_;
    std::vector<M3M4_StartAnim_transform_jungle> M3M4_StartAnim_transform_jungle_;
    std::vector<M3M4_StartAnim_transform_desert> M3M4_StartAnim_transform_desert_;
    std::vector<M3M4_StartAnim_transform_city> M3M4_StartAnim_transform_city_;

    // The sets last loaded.
    eng::Ref<StartAnimsData> StartAnimData;
    eng::Ref<StartAnimsData> commonStartData;
    eng::Ref<LevelsData> levelsData;

    // Instances, in template order.
    std::vector<eng::Ref<eng::GameObject>> pooledObjects;
    std::vector<eng::Ref<eng::GameObject>> pooledObjCommonStart;
    std::vector<eng::Ref<eng::GameObject>> pooledObjStartAnim;

    int levelNumber = 0; // level index being built
    int ModeNo = 0;      // mode number being built
    eng::Ref<eng::GameObject> tempObj;       // last instance created
    eng::Ref<eng::GameObject> tempTransform; // last instance placed

    void awake() override;

    void StartFtn();
    void callBuildLevel();
    void callBuildStartAnim(int num);
    void destroyObjStartAnim();
    // The k-th level instance in modes 1 to 4; null otherwise, out of range, or destroyed.
    eng::GameObject* GetObject(int k) const;
    eng::GameObject* GetObjCommonStart(int k) const;
    eng::GameObject* GetObjStartAnim(int k) const;

    // Start-area themes of modes 3 and 4, in the order of the theme fields.
    enum class Theme { Wood, Night, Jungle, Desert, City };
    struct ThemedStart {
        Theme theme;
        int variant;
    };
    static constexpr int kThemedStartLevels = 20;
    // The themed start area of a level index; empty outside 0 to 19.
    static std::optional<ThemedStart> themedStartFor(int levelIndex);
    static const char* themeName(Theme theme); // "Wood", "Night", ...
    static std::string themedStartSet(Theme theme); // "AllStartAnims/M3M4_StartPoint_Wood"
    // Resource names.
    static std::string levelSetPath(int mode, int levelIndex); // mode 4 uses the mode 3 sets
    static std::string introSetPath(int num);
    static std::string levelMarkersPath(int mode, int levelIndex); // "Track/Markers/Mode_1/Level_1"
    // The markers of a marker prefab (or a copy of one): its children, in order.
    static MarkerList markersOf(const eng::GameObject& markerSet);
    static constexpr const char* kCommonStartSet = "AllStartAnims/M1_StartPointCommon";
    // Levels of a level-based mode (1 to 4), 0 for any other mode.
    static int levelCount(int mode);

    // Marker records; null when the scene has no such record.
    const MarkerList* levelMarkers(int mode, int levelIndex) const; // mode 4 uses the mode 3 records
    const MarkerList* themedStartMarkers(Theme theme, int variant) const;
    const MarkerList* themedIntroMarkers(Theme theme, int record) const;

private:
    bool levelIndexValid() const;
    // The played level's record from its marker prefab, unless the scene brought one.
    void makeLevelRecord();
    static const char* levelField(int mode);
    // Loads a set, reporting a missing or wrongly typed resource once.
    template <class T>
    T* loadSet(const std::string& path, const std::string& purpose);
    std::vector<eng::Ref<eng::GameObject>> instantiateAll(const std::vector<eng::Ref<eng::GameObject>>& templates,
                                                          const std::string& setPath,
                                                          std::vector<eng::Ref<eng::GameObject>>& into);
    void place(const std::vector<eng::Ref<eng::GameObject>>& instances, const MarkerList& markers,
               const std::string& what);
    void placeOn(eng::GameObject& object, const eng::GameObject& marker);
    void report(const std::string& problem);

    std::string levelSetName_;          // the level set this build asked for
    std::string markerProblem_;         // why the level's marker prefab gave no record
    bool levelUsable_ = false;          // the level set loaded and the index has a record
    bool commonStartUsable_ = false;    // the start area set loaded
    std::set<std::string> reported_;    // problems already in the log
};
