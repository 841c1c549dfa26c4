#pragma once
#include <vector>

#include "platform/anim/AnimationClip.h"
#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Ref.h"
#include "platform/core/TypeRegistry.h"

// The victory cut-scene stage of the race scene: the two characters, the celebration effects,
// the display copy of every car and the three stage cameras, all kept switched off until a
// finish shows them. It only holds the references: the finish line comes with the level set as
// a prefab, which cannot point at scene objects, so completecheck copies whatever it lacks from
// here on its first frame.
class cutSceneSet : public eng::Component {
    ENG_TYPE(cutSceneSet)
public:
    eng::Ref<eng::GameObject> particleEffects;
    eng::Ref<eng::GameObject> winChar1, winChar2;
    std::vector<eng::Ref<eng::AnimationClip>> girlAnimClip; // element 0: winChar1's idle clip
    std::vector<eng::Ref<eng::GameObject>> cutScenePlayer;   // by car index
    std::vector<eng::Ref<eng::GameObject>> cutSceneCamera;   // three stage cameras
};
