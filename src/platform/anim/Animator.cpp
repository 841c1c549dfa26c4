/*
 * Runs a controller's state machine for one object and poses it from the playing clips. Each step
 * advances the current state, and the next one during a blend, fires the events passed, may take a
 * transition, and finally samples through the binder. ready() guards the calls that change the
 * machine: it notices a changed controller, prepares it and resets the state. params_ runs
 * parallel to the controller's parameter list, so one index serves both. generation_ rises on
 * every reset, play or cross-fade, which is how a step finds out that an event handler changed the
 * machine under it.
 */
#include "platform/anim/Animator.h"

#include <algorithm>
#include <cmath>

#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/Time.h"

namespace eng {

namespace {
// The name getters return references, so their empty answer needs an object that outlives the
// call.
const std::string kNoState;

const char* typeWord(AnimatorParameterType t) {
    switch (t) {
    case AnimatorParameterType::Bool: return "bool";
    case AnimatorParameterType::Float: return "float";
    case AnimatorParameterType::Int: return "int";
    case AnimatorParameterType::Trigger: return "trigger";
    }
    return "";
}
} // namespace

void Animator::reflect(Fields<Animator>& f) {
    f.field("controller", &Animator::controller)
        .field("speed", &Animator::speed)
        .op("play", &Animator::opPlay)
        .op("setBool", &Animator::opSetBool)
        .op("setTrigger", &Animator::opSetTrigger)
        .op("rebind", &Animator::opRebind);
}
ENG_REGISTER_COMPONENT(Animator)

bool Animator::ready() {
    // Returns true only with a prepared controller. A change is found by comparing instance ids,
    // so assigning the public controller field directly is picked up on the next call.
    AnimatorController* c = controller.get();
    if (!c) {
        // Forgetting the id makes the same controller count as new if it is assigned again later.
        boundControllerId_ = 0;
        return false;
    }
    if (c->instanceId() != boundControllerId_) {
        // A new controller (assigned by data, code or a swap).
        boundControllerId_ = c->instanceId();
        // Allows one error per bound controller; without the flag an unusable one would be logged
        // on every step.
        reportedBad_ = false;
        if (!c->prepared()) {
            try {
                c->prepare();
            } catch (const DataError& e) {
                Log::error("Animator on " + gameObject().path() + ": controller \"" + c->name() + "\": " + e.what());
                reportedBad_ = true;
            }
        }
        // Must follow prepare(), since reset() takes parameter defaults and the default state only
        // from a prepared controller.
        binder_.clear();
        reset();
    }
    if (!c->prepared()) {
        if (!reportedBad_) {
            Log::error("Animator on " + gameObject().path() + ": controller \"" + c->name() + "\" is not usable");
            reportedBad_ = true;
        }
        return false;
    }
    return true;
}

// Without a usable controller this leaves no parameters and state -1, for which def() returns
// null.
void Animator::reset() {
    // Tells an advance() that is still delivering events that its state is no longer the one
    // playing.
    ++generation_;
    transitioning_ = false;
    blendElapsed_ = blendDuration_ = 0;
    next_ = Playing{};
    params_.clear();
    const AnimatorController* c = controller.get();
    if (!c || !c->prepared()) {
        current_ = Playing{};
        return;
    }
    for (const auto& p : c->parameters) {
        Param v;
        v.f = p.defaultValue.v[0];
        // Each parameter fills all three forms: a default of 2.6 is stored as float 2.6, int 3 and
        // true. Triggers start unset whatever their default.
        v.i = static_cast<int>(std::lround(p.defaultValue.v[0]));
        v.b = p.type != AnimatorParameterType::Trigger && p.defaultValue.v[0] != 0.0f;
        params_.push_back(v);
    }
    // The true marks a fresh entry, so events at time 0 fire on the first step.
    current_ = Playing{c->defaultStateIndex(), 0.0, true};
}

void Animator::setRuntimeAnimatorController(AnimatorController* c) {
    controller = c;
    // Forces ready() to bind again, even when the same controller is passed.
    boundControllerId_ = 0;
    // With a null controller ready() returns before it clears anything, so the old bindings and
    // state are dropped here.
    if (!ready()) {
        binder_.clear();
        reset();
    }
}

void Animator::awake() {
    binder_.setRoot(gameObject());
    ready();
}

void Animator::onDisable() {
    // Switching the object off forgets the machine's state; switching only the component off pauses.
    if (!gameObject().activeInHierarchy() && controller && controller->prepared()) reset();
}

void Animator::update() { step(Time::deltaTime()); }

// Returns an index usable in both the controller's list and params_, or -1 after a warning.
int Animator::param(std::string_view name, AnimatorParameterType type, const char* what) const {
    const AnimatorController* c = controller.get();
    const int i = c && c->prepared() ? c->parameterIndex(name) : -1;
    // The size check matters to the getters, which do not call ready(): a controller just assigned
    // may have more parameters than params_ still holds.
    if (i >= 0 && c->parameters[static_cast<std::size_t>(i)].type == type && static_cast<std::size_t>(i) < params_.size()) return i;
    // The key joins call and name, so "setBool:Run" and "getBool:Run" are each reported once.
    // Resetting does not clear the set.
    const std::string key = std::string(what) + ":" + std::string(name);
    if (reported_.insert(key).second) {
        std::string why = !c ? "no controller" : i < 0 ? "no such parameter" : "it is not a " + std::string(typeWord(type));
        // Name and type were right, so only the size check can have failed.
        if (i >= 0 && c->parameters[static_cast<std::size_t>(i)].type == type) why = "no controller state yet";
        Log::warning("Animator on " + gameObject().path() + ": " + what + " \"" + std::string(name) + "\": " + why);
    }
    return -1;
}

void Animator::setBool(std::string_view name, bool value) {
    if (!ready()) return;
    if (int i = param(name, AnimatorParameterType::Bool, "setBool"); i >= 0) params_[static_cast<std::size_t>(i)].b = value;
}
bool Animator::getBool(std::string_view name) const {
    const int i = param(name, AnimatorParameterType::Bool, "getBool");
    return i >= 0 && params_[static_cast<std::size_t>(i)].b;
}
void Animator::setFloat(std::string_view name, float value) {
    if (!ready()) return;
    if (int i = param(name, AnimatorParameterType::Float, "setFloat"); i >= 0) params_[static_cast<std::size_t>(i)].f = value;
}
float Animator::getFloat(std::string_view name) const {
    const int i = param(name, AnimatorParameterType::Float, "getFloat");
    return i >= 0 ? params_[static_cast<std::size_t>(i)].f : 0.0f;
}
void Animator::setInteger(std::string_view name, int value) {
    if (!ready()) return;
    if (int i = param(name, AnimatorParameterType::Int, "setInteger"); i >= 0) params_[static_cast<std::size_t>(i)].i = value;
}
int Animator::getInteger(std::string_view name) const {
    const int i = param(name, AnimatorParameterType::Int, "getInteger");
    return i >= 0 ? params_[static_cast<std::size_t>(i)].i : 0;
}
void Animator::setTrigger(std::string_view name) {
    if (!ready()) return;
    if (int i = param(name, AnimatorParameterType::Trigger, "setTrigger"); i >= 0) params_[static_cast<std::size_t>(i)].b = true;
}
void Animator::resetTrigger(std::string_view name) {
    if (!ready()) return;
    if (int i = param(name, AnimatorParameterType::Trigger, "resetTrigger"); i >= 0) params_[static_cast<std::size_t>(i)].b = false;
}
// A quiet query: unlike param() it ignores the type and logs nothing.
bool Animator::hasParameter(std::string_view name) const {
    const AnimatorController* c = controller.get();
    return c && c->parameterIndex(name) >= 0;
}

bool Animator::play(std::string_view stateName, float normalizedTime) {
    if (!ready()) {
        Log::warning("Animator on " + gameObject().path() + ": cannot play \"" + std::string(stateName) + "\" without a controller");
        return false;
    }
    const int s = controller->stateIndex(stateName);
    if (s < 0) {
        Log::warning("Animator on " + gameObject().path() + ": cannot play \"" + std::string(stateName) + "\": no such state");
        return false;
    }
    ++generation_;
    transitioning_ = false;
    // Half of a 4 second state starts at 2 seconds, and negative input counts as 0. The pose
    // changes at the next step, not here.
    current_ = Playing{s, std::max(0.0f, normalizedTime) * stateLength(s), true};
    return true;
}

bool Animator::crossFade(std::string_view stateName, float duration) {
    // No duration means no blend, so this becomes a plain jump.
    if (duration <= 0) return play(stateName);
    if (!ready()) return false;
    const int s = controller->stateIndex(stateName);
    if (s < 0) {
        Log::warning("Animator on " + gameObject().path() + ": cannot cross-fade to \"" + std::string(stateName) + "\": no such state");
        return false;
    }
    // The current state keeps playing underneath. A cross-fade during a blend replaces the target
    // and restarts the blend from 0, dropping the old target.
    ++generation_;
    next_ = Playing{s, 0.0, true};
    transitioning_ = true;
    blendElapsed_ = 0;
    blendDuration_ = duration;
    return true;
}

void Animator::rebind() {
    // The pose is put back before the bindings are cleared.
    binder_.restoreInitial();
    binder_.clear();
    binder_.setRoot(gameObject());
    // Makes ready() treat the controller as new and reset. If it is not usable, the line below
    // resets instead.
    boundControllerId_ = 0;
    if (!ready()) reset();
}

// Accepts any index and returns null for one out of range, including the -1 of an empty machine;
// callers test the pointer instead of the index.
const AnimatorStateDef* Animator::def(int state) const {
    const AnimatorController* c = controller.get();
    if (!c || state < 0 || static_cast<std::size_t>(state) >= c->states.size()) return nullptr;
    return &c->states[static_cast<std::size_t>(state)];
}

double Animator::stateLength(int state) const {
    const AnimatorStateDef* d = def(state);
    // A state without a clip (or with an empty one) counts one second per pass.
    const double L = d && d->clip ? d->clip->length : 0.0;
    // Never 0, so normalized() can divide by it.
    return L > 0 ? L : 1.0;
}

bool Animator::stateLoops(int state) const {
    const AnimatorStateDef* d = def(state);
    if (!d) return false;
    if (d->loop) return true;
    const AnimationClip* c = d->clip.get();
    return c && (c->wrapMode == WrapMode::Loop || c->wrapMode == WrapMode::PingPong);
}

// A state that does not loop holds its last frame, even if its clip says once. When it loops, a
// ping-pong clip keeps its back and forth; any other clip restarts.
WrapMode Animator::stateWrap(int state) const {
    if (!stateLoops(state)) return WrapMode::ClampForever;
    const AnimatorStateDef* d = def(state);
    return d && d->clip && d->clip->wrapMode == WrapMode::PingPong ? WrapMode::PingPong : WrapMode::Loop;
}

const std::string& Animator::currentStateName() const {
    const AnimatorStateDef* d = def(current_.state);
    return d ? d->name : kNoState;
}

const std::string& Animator::nextStateName() const {
    const AnimatorStateDef* d = transitioning_ ? def(next_.state) : nullptr;
    return d ? d->name : kNoState;
}

float Animator::currentStateNormalizedTime() const {
    return def(current_.state) ? static_cast<float>(normalized(current_)) : 0.0f;
}

float Animator::currentStateLength() const {
    const AnimatorStateDef* d = def(current_.state);
    // Reports 0 for a state without a clip, unlike the one second that stateLength() assumes for
    // timing.
    return d && d->clip ? d->clip->length : 0.0f;
}

// Returns false when an event handler changed or destroyed the machine; the caller must then stop,
// as p may already describe another state.
bool Animator::advance(Playing& p, double dt) {
    const AnimatorStateDef* d = def(p.state);
    if (!d) return true;
    const double from = p.time;
    // A negative speed plays backwards and stops at 0.
    p.time = std::max(0.0, p.time + dt * d->speed);
    const AnimationClip* clip = d->clip.get();
    if (clip && !clip->events.empty()) {
        const std::uint64_t gen = generation_;
        bool intact = true;
        clip->forEachEventBetween(from, p.time, stateWrap(p.state), p.fromStart, [&](const AnimationEvent& e) {
            AnimationBinder::sendEvent(gameObject(), *clip, e);
            // A receiver may play, rebind or swap the machine, or destroy this animator.
            intact = alive() && generation_ == gen;
            return intact;
        });
        // Leaves before fromStart is cleared below: a handler that called play() has just set it
        // for the new state, whose opening events would otherwise be lost.
        if (!intact) return false;
    }
    p.fromStart = false;
    return true;
}

// Conditions are joined by "and", so an empty list holds. paramIndex is used unchecked and must be
// valid in both lists.
bool Animator::conditionsHold(const AnimatorTransitionDef& t) const {
    for (const auto& c : t.conditions) {
        const Param& v = params_[static_cast<std::size_t>(c.paramIndex)];
        const auto type = controller->parameters[static_cast<std::size_t>(c.paramIndex)].type;
        bool ok = false;
        switch (c.mode) {
        case ConditionMode::If: ok = v.b; break;
        case ConditionMode::IfNot: ok = !v.b; break;
        case ConditionMode::Greater: ok = type == AnimatorParameterType::Int ? v.i > c.threshold : v.f > c.threshold; break;
        case ConditionMode::Less: ok = type == AnimatorParameterType::Int ? v.i < c.threshold : v.f < c.threshold; break;
        // The threshold is rounded first, so 2.6 matches an integer of 3.
        case ConditionMode::Equals: ok = v.i == static_cast<int>(std::lround(c.threshold)); break;
        case ConditionMode::NotEqual: ok = v.i != static_cast<int>(std::lround(c.threshold)); break;
        }
        if (!ok) return false;
    }
    return true;
}

// n0 and n1 are the normalized times before and after this step; fromStart lets an exit time
// exactly at n0 count.
bool Animator::exitTimePassed(const AnimatorTransitionDef& t, double n0, double n1, bool fromStart) const {
    if (!t.hasExitTime) return true;
    const double e = t.exitTime;
    // A state that plays once stays past its exit time; a looping one passes it once per loop.
    if (!stateLoops(current_.state) || e >= 1.0) return n1 >= e;
    // Finds the first loop whose exit point lies after n0. With e = 0.75, going from 1.7 to 1.8
    // gives k = 1 and 1.75 is passed; from 1.8 on, k = 2 and the next chance is 2.75.
    double k = fromStart ? std::ceil(n0 - e) : std::floor(n0 - e) + 1.0;
    if (k < 0) k = 0;
    return k + e <= n1;
}

void Animator::takeTransition(const AnimatorTransitionDef& t) {
    // The triggers a transition tests are used up by taking it.
    for (const auto& c : t.conditions)
        if (controller->parameters[static_cast<std::size_t>(c.paramIndex)].type == AnimatorParameterType::Trigger)
            params_[static_cast<std::size_t>(c.paramIndex)].b = false;
    // A transition without duration swaps states at once, leaving no blend to track.
    if (t.duration <= 0) {
        current_ = Playing{t.toIndex, 0.0, true};
        return;
    }
    next_ = Playing{t.toIndex, 0.0, true};
    transitioning_ = true;
    blendElapsed_ = 0;
    blendDuration_ = t.duration;
}

void Animator::step(float frameDt) {
    if (!ready()) return;
    binder_.setRoot(gameObject());
    const double dt = static_cast<double>(frameDt) * speed;
    // Both values are read before advance(), which clears fromStart and moves the time; the exit
    // time test needs them as they were.
    const bool enteredNow = current_.fromStart;
    const double n0 = normalized(current_);
    // The machine was changed from within an event, so the rest of this step, sampling included,
    // is dropped.
    if (!advance(current_, dt)) return;
    if (transitioning_) {
        if (!advance(next_, dt)) return;
        // Blends run in scaled time: 0.5 seconds at speed 2 take 0.25 seconds of game time.
        blendElapsed_ += dt;
        if (blendElapsed_ >= blendDuration_) {
            // The target keeps the time it has already played. Transitions are not looked at
            // during a blend, so the earliest next one comes a step later.
            current_ = next_;
            transitioning_ = false;
        }
    } else {
        const double n1 = normalized(current_);
        const auto consider = [&](const AnimatorTransitionDef& t) {
            // A negative fromIndex matches every state. Without this test such a transition could
            // keep restarting its own target while its conditions hold.
            if (t.fromIndex < 0 && t.toIndex == current_.state && !t.canTransitionToSelf) return false;
            return exitTimePassed(t, n0, n1, enteredNow) && conditionsHold(t);
        };
        const AnimatorTransitionDef* taken = nullptr;
        // Transitions from any state go before the current state's own, and within each group the
        // first match in list order wins.
        for (const auto& t : controller->transitions)
            if (t.fromIndex < 0 && consider(t)) { taken = &t; break; }
        if (!taken)
            for (const auto& t : controller->transitions)
                if (t.fromIndex == current_.state && consider(t)) { taken = &t; break; }
        if (taken) takeTransition(*taken);
    }
    // Runs after the transition, so an instant change shows its new state, at time 0, in this same
    // frame.
    sample();
}

void Animator::sample() {
    // An idle state (a clip of constant values, playing alone) writes the same values every
    // frame: while the targets still hold them, another pass changes nothing.
    const AnimatorStateDef* alone = transitioning_ ? nullptr : def(current_.state);
    if (alone && alone->clip && binder_.repeats(*alone->clip)) return;
    binder_.begin();
    // Weight of the next state: 0.1 seconds into a 0.4 second blend gives 0.25, leaving 0.75 for
    // the current one. The duration test avoids dividing by zero.
    const float p = transitioning_ && blendDuration_ > 0 ? static_cast<float>(std::min(1.0, blendElapsed_ / blendDuration_)) : 0.0f;
    const auto add = [&](const Playing& pl, float w) {
        const AnimatorStateDef* d = def(pl.state);
        // States without a clip and zero weights add nothing, so the first frame of a blend shows
        // only the current state.
        if (d && d->clip && w > 0) binder_.accumulate(*d->clip, d->clip->localTime(pl.time, stateWrap(pl.state)), w);
    };
    add(current_, 1.0f - p);
    if (transitioning_) add(next_, p);
    binder_.apply();
    // Names the clip only when it played alone; during a blend it passes null, since that pose is
    // not one clip's own and the shortcut above must not rest on it.
    binder_.sampledAlone(alone ? alone->clip.get() : nullptr);
}

} // namespace eng
