#pragma once
// Placement and object records held in arrays by the level builder and the level object pool.
// A marker is a scene object used only for its world position, rotation and scale; marker k of a
// record receives object k of the matching resource set.
#include <vector>

#include "platform/core/GameObject.h"
#include "platform/core/Ref.h"
#include "platform/core/TypeRegistry.h"

using MarkerList = std::vector<eng::Ref<eng::GameObject>>;

// Markers of one level's objects; modes 3 and 4 share the mode 3 records.
struct Mode1_level_transform {
    MarkerList levelTransform;
    static void reflect(eng::Fields<Mode1_level_transform>& f) { f.field("levelTransform", &Mode1_level_transform::levelTransform); }
};
struct Mode2_level_transform {
    MarkerList levelTransform;
    static void reflect(eng::Fields<Mode2_level_transform>& f) { f.field("levelTransform", &Mode2_level_transform::levelTransform); }
};
struct Mode3_level_transform {
    MarkerList levelTransform;
    static void reflect(eng::Fields<Mode3_level_transform>& f) { f.field("levelTransform", &Mode3_level_transform::levelTransform); }
};

// Markers of the mode 1 start area, shared by every mode 1 level.
struct M1_commonStart_transform {
    MarkerList commonStartTransform;
    static void reflect(eng::Fields<M1_commonStart_transform>& f) {
        f.field("commonStartTransform", &M1_commonStart_transform::commonStartTransform);
    }
};

// Markers of one intro's props in mode 1.
struct M1_StartAnim_transform {
    MarkerList startAnim_transform;
    static void reflect(eng::Fields<M1_StartAnim_transform>& f) {
        f.field("startAnim_transform", &M1_StartAnim_transform::startAnim_transform);
    }
};

// Markers of a themed start area in modes 3 and 4 (one record per placement variant).
struct M3M4_Start_transform_wood {
    MarkerList startTransform;
    static void reflect(eng::Fields<M3M4_Start_transform_wood>& f) { f.field("startTransform", &M3M4_Start_transform_wood::startTransform); }
};
struct M3M4_Start_transform_night {
    MarkerList startTransform;
    static void reflect(eng::Fields<M3M4_Start_transform_night>& f) { f.field("startTransform", &M3M4_Start_transform_night::startTransform); }
};
struct M3M4_Start_transform_jungle {
    MarkerList startTransform;
    static void reflect(eng::Fields<M3M4_Start_transform_jungle>& f) { f.field("startTransform", &M3M4_Start_transform_jungle::startTransform); }
};
struct M3M4_Start_transform_desert {
    MarkerList startTransform;
    static void reflect(eng::Fields<M3M4_Start_transform_desert>& f) { f.field("startTransform", &M3M4_Start_transform_desert::startTransform); }
};
struct M3M4_Start_transform_city {
    MarkerList startTransform;
    static void reflect(eng::Fields<M3M4_Start_transform_city>& f) { f.field("startTransform", &M3M4_Start_transform_city::startTransform); }
};

// Markers of the intro props in modes 3 and 4: record intro + 2 x variant, for intros 0 and 1.
struct M3M4_StartAnim_transform_wood {
    MarkerList startAnimTransform;
    static void reflect(eng::Fields<M3M4_StartAnim_transform_wood>& f) {
        f.field("startAnimTransform", &M3M4_StartAnim_transform_wood::startAnimTransform);
    }
};
struct M3M4_StartAnim_transform_night {
    MarkerList startAnimTransform;
    static void reflect(eng::Fields<M3M4_StartAnim_transform_night>& f) {
        f.field("startAnimTransform", &M3M4_StartAnim_transform_night::startAnimTransform);
    }
};
struct M3M4_StartAnim_transform_jungle {
    MarkerList startAnimTransform;
    static void reflect(eng::Fields<M3M4_StartAnim_transform_jungle>& f) {
        f.field("startAnimTransform", &M3M4_StartAnim_transform_jungle::startAnimTransform);
    }
};
struct M3M4_StartAnim_transform_desert {
    MarkerList startAnimTransform;
    static void reflect(eng::Fields<M3M4_StartAnim_transform_desert>& f) {
        f.field("startAnimTransform", &M3M4_StartAnim_transform_desert::startAnimTransform);
    }
};
struct M3M4_StartAnim_transform_city {
    MarkerList startAnimTransform;
    static void reflect(eng::Fields<M3M4_StartAnim_transform_city>& f) {
        f.field("startAnimTransform", &M3M4_StartAnim_transform_city::startAnimTransform);
    }
};

// Objects the level object pool instantiates for one level.
struct Mode1_level_objects {
    std::vector<eng::Ref<eng::GameObject>> levelObject;
    static void reflect(eng::Fields<Mode1_level_objects>& f) { f.field("levelObject", &Mode1_level_objects::levelObject); }
};
struct Mode2_level_objects {
    std::vector<eng::Ref<eng::GameObject>> levelObject;
    static void reflect(eng::Fields<Mode2_level_objects>& f) { f.field("levelObject", &Mode2_level_objects::levelObject); }
};
struct Mode3_level_objects {
    std::vector<eng::Ref<eng::GameObject>> levelObject;
    static void reflect(eng::Fields<Mode3_level_objects>& f) { f.field("levelObject", &Mode3_level_objects::levelObject); }
};
