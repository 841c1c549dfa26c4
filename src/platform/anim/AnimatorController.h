#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/anim/AnimationClip.h"
#include "platform/core/Asset.h"
#include "platform/core/TypeRegistry.h"
#include "platform/render/NamedEnum.h"

namespace eng {

enum class AnimatorParameterType { Bool, Float, Int, Trigger };
ENG_NAMED_ENUM(AnimatorParameterType, {AnimatorParameterType::Bool, "bool"}, {AnimatorParameterType::Float, "float"},
               {AnimatorParameterType::Int, "int"}, {AnimatorParameterType::Trigger, "trigger"})

enum class ConditionMode { If, IfNot, Greater, Less, Equals, NotEqual };
ENG_NAMED_ENUM(ConditionMode, {ConditionMode::If, "if"}, {ConditionMode::IfNot, "ifNot"}, {ConditionMode::Greater, "greater"},
               {ConditionMode::Less, "less"}, {ConditionMode::Equals, "equals"}, {ConditionMode::NotEqual, "notEqual"})

struct AnimatorStateDef {
    std::string name;
    Ref<AnimationClip> clip; // may be empty: the state holds the pose
    float speed = 1.0f;
    bool loop = false;       // loops also when the clip itself loops or ping-pongs
    static void reflect(Fields<AnimatorStateDef>& f);
};

struct AnimatorParameterDef {
    std::string name;
    AnimatorParameterType type = AnimatorParameterType::Bool;
    AnimValue defaultValue;  // "default": number or true/false; absent is 0/false
    static void reflect(Fields<AnimatorParameterDef>& f);
};

struct AnimatorCondition {
    std::string param;
    ConditionMode mode = ConditionMode::If;
    float threshold = 0;
    static void reflect(Fields<AnimatorCondition>& f);
    int paramIndex = -1; // resolved by prepare()
};

struct AnimatorTransitionDef {
    std::string from;        // a state name, or "Any"
    std::string to;
    std::vector<AnimatorCondition> conditions;
    bool hasExitTime = false;
    float exitTime = 1.0f;   // normalized time of the source state
    float duration = 0.25f;  // blend seconds
    bool canTransitionToSelf = false; // "Any" transitions only
    static void reflect(Fields<AnimatorTransitionDef>& f);
    int fromIndex = -1;      // -1: Any
    int toIndex = -1;
};

// A state machine for Animator: states playing clips, parameters, and transitions between states.
class AnimatorController : public Asset {
    ENG_TYPE(AnimatorController)
public:
    static constexpr const char* kAnyState = "Any";

    std::vector<AnimatorStateDef> states;
    std::string defaultState; // empty: the first state
    std::vector<AnimatorParameterDef> parameters;
    std::vector<AnimatorTransitionDef> transitions;

    void loaded() override;
    // Resolves names to indices and checks the machine; throws DataError naming the fault.
    // Animator runs it on first use when a controller was built in code.
    void prepare();
    bool prepared() const { return prepared_; }

    int stateIndex(std::string_view name) const;
    int parameterIndex(std::string_view name) const;
    int defaultStateIndex() const { return defaultIndex_; }

private:
    bool prepared_ = false;
    int defaultIndex_ = 0;
};

} // namespace eng
