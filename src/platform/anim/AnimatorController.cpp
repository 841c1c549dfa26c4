/*
 * Binds the state machine's data keys to members and turns its authored names into indices. After
 * an asset is read, loaded() calls prepare(), which checks states, parameters, the default state
 * and transitions in that order, since transitions refer back to the first two. The results are
 * cached in fromIndex, toIndex, paramIndex and defaultIndex_, so reordering the vectors afterwards
 * makes them stale until prepare() runs again. A broken rule surfaces as a DataError, which
 * loaded() turns into a LoadError naming the file.
 */
#include "platform/anim/AnimatorController.h"

#include "platform/core/Engine.h"
#include "platform/core/SceneLoader.h"

namespace eng {

void AnimatorStateDef::reflect(Fields<AnimatorStateDef>& f) {
    f.field("name", &AnimatorStateDef::name)
        .field("clip", &AnimatorStateDef::clip)
        .field("speed", &AnimatorStateDef::speed)
        .field("loop", &AnimatorStateDef::loop);
}

void AnimatorParameterDef::reflect(Fields<AnimatorParameterDef>& f) {
    f.field("name", &AnimatorParameterDef::name)
        .field("type", &AnimatorParameterDef::type)
        .field("default", &AnimatorParameterDef::defaultValue);
}

void AnimatorCondition::reflect(Fields<AnimatorCondition>& f) {
    f.field("param", &AnimatorCondition::param)
        .field("mode", &AnimatorCondition::mode)
        .field("threshold", &AnimatorCondition::threshold);
}

void AnimatorTransitionDef::reflect(Fields<AnimatorTransitionDef>& f) {
    f.field("from", &AnimatorTransitionDef::from)
        .field("to", &AnimatorTransitionDef::to)
        .field("conditions", &AnimatorTransitionDef::conditions)
        .field("hasExitTime", &AnimatorTransitionDef::hasExitTime)
        .field("exitTime", &AnimatorTransitionDef::exitTime)
        .field("duration", &AnimatorTransitionDef::duration)
        .field("canTransitionToSelf", &AnimatorTransitionDef::canTransitionToSelf);
}

void AnimatorController::reflect(Fields<AnimatorController>& f) {
    f.field("states", &AnimatorController::states)
        .field("defaultState", &AnimatorController::defaultState)
        .field("parameters", &AnimatorController::parameters)
        .field("transitions", &AnimatorController::transitions);
}
ENG_REGISTER_ASSET(AnimatorController)

int AnimatorController::stateIndex(std::string_view name) const {
    // The first match wins. prepare() relies on this to find duplicates.
    for (std::size_t i = 0; i < states.size(); ++i)
        if (states[i].name == name) return static_cast<int>(i);
    return -1;
}

int AnimatorController::parameterIndex(std::string_view name) const {
    for (std::size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i].name == name) return static_cast<int>(i);
    return -1;
}

void AnimatorController::prepare() {
    // Cleared first, so a check that throws halfway leaves prepared() false even if an earlier run
    // succeeded. Some indices may already be rewritten by then.
    prepared_ = false;
    if (states.empty()) dataError("a controller needs at least one state");
    for (std::size_t i = 0; i < states.size(); ++i) {
        const auto& s = states[i];
        const std::string where = "state " + std::to_string(i) + ": ";
        if (s.name.empty()) dataError(where + "no name");
        if (s.name == kAnyState) dataError(where + "\"Any\" is reserved for transitions from every state");
        // A later duplicate finds the earlier entry: with Idle, Run, Idle, the lookup at i = 2
        // returns 0, which differs from 2.
        if (stateIndex(s.name) != static_cast<int>(i)) dataError(where + "a second state named \"" + s.name + "\"");
    }
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        auto& p = parameters[i];
        const std::string where = "parameter " + std::to_string(i) + ": ";
        if (p.name.empty()) dataError(where + "no name");
        if (parameterIndex(p.name) != static_cast<int>(i)) dataError(where + "a second parameter named \"" + p.name + "\"");
        // A count of 0 passes, because an absent default stands for 0 or false.
        if (p.defaultValue.count > 1) dataError(where + "the default must be one value");
    }
    // Index 0 is valid here because an empty state list was rejected above.
    defaultIndex_ = defaultState.empty() ? 0 : stateIndex(defaultState);
    if (defaultIndex_ < 0) dataError("default state \"" + defaultState + "\" is not a state");
    for (std::size_t i = 0; i < transitions.size(); ++i) {
        auto& t = transitions[i];
        const std::string where = "transition " + std::to_string(i) + " (" + t.from + " -> " + t.to + "): ";
        // -1 stands both for "Any" and for a failed lookup, so the next check compares the name
        // again to tell them apart.
        t.fromIndex = t.from == kAnyState ? -1 : stateIndex(t.from);
        if (t.from != kAnyState && t.fromIndex < 0) dataError(where + "\"" + t.from + "\" is not a state");
        // "Any" as a target fails here, since no state may carry that name.
        t.toIndex = stateIndex(t.to);
        if (t.toIndex < 0) dataError(where + "\"" + t.to + "\" is not a state");
        if (!t.hasExitTime && t.conditions.empty()) dataError(where + "needs conditions or an exit time");
        if (t.duration < 0 || t.exitTime < 0) dataError(where + "duration and exit time must be 0 or more");
        for (auto& c : t.conditions) {
            // The index holds only while the parameters keep their order.
            c.paramIndex = parameterIndex(c.param);
            if (c.paramIndex < 0) dataError(where + "no parameter \"" + c.param + "\"");
            const auto type = parameters[static_cast<std::size_t>(c.paramIndex)].type;
            const bool flag = type == AnimatorParameterType::Bool || type == AnimatorParameterType::Trigger;
            // Bool takes if and ifNot, Trigger only if, Float greater and less, and Int the four
            // comparisons. For example, equals on a Float parameter is rejected, while equals on
            // an Int passes.
            const bool ok = flag ? (c.mode == ConditionMode::If || (c.mode == ConditionMode::IfNot && type == AnimatorParameterType::Bool))
                                 : type == AnimatorParameterType::Float
                                     ? (c.mode == ConditionMode::Greater || c.mode == ConditionMode::Less)
                                     : (c.mode != ConditionMode::If && c.mode != ConditionMode::IfNot);
            if (!ok) dataError(where + "the condition on \"" + c.param + "\" does not suit its type");
        }
    }
    // Reached only when no check has thrown.
    prepared_ = true;
}

void AnimatorController::loaded() {
    try {
        prepare();
    } catch (const DataError& e) {
        // Without a current engine there is no resource root to prepend, so the error names the
        // asset's relative path.
        const std::string file = Engine::hasCurrent() ? (Engine::current().resources().root() / (path() + ".json")).string()
                                                      : path() + ".json";
        throw LoadError(file, "/fields", e.what());
    }
}

} // namespace eng
