#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/anim/AnimationBinder.h"
#include "platform/anim/AnimatorController.h"
#include "platform/core/Component.h"
#include "platform/core/TypeRegistry.h"

namespace eng {

// Runs an AnimatorController on its object: one current state playing its clip, transitions
// taken when their conditions hold (and their exit time has passed), blended over their duration.
// Advances in scaled game time (times `speed`) in the per-frame pass and samples the clips onto
// the object and the children they name. Events of the playing clips call operations by name on
// the components of this object.
class Animator : public Component {
    ENG_TYPE(Animator)
public:
    Ref<AnimatorController> controller;
    float speed = 1.0f;

    AnimatorController* runtimeAnimatorController() const { return controller.get(); }
    // Swapping the controller starts its default state with its parameter defaults.
    void setRuntimeAnimatorController(AnimatorController* c);

    // Unknown names (or a parameter of another type) are reported once and ignored; getters then
    // read 0/false.
    void setBool(std::string_view name, bool value);
    bool getBool(std::string_view name) const;
    void setFloat(std::string_view name, float value);
    float getFloat(std::string_view name) const;
    void setInteger(std::string_view name, int value);
    int getInteger(std::string_view name) const;
    // A trigger stays set until a transition that tests it is taken (or it is reset).
    void setTrigger(std::string_view name);
    void resetTrigger(std::string_view name);
    bool hasParameter(std::string_view name) const;

    // Jumps to a state at once (restarting it when it is the current one), cancelling any blend.
    bool play(std::string_view stateName, float normalizedTime = 0.0f);
    // Blends from the current state into `stateName` over `duration` seconds.
    bool crossFade(std::string_view stateName, float duration);
    // Puts back the pose found when the clips were first bound, resets the parameters and starts
    // over in the default state.
    void rebind();

    const std::string& currentStateName() const;
    bool isInState(std::string_view name) const { return currentStateName() == name; }
    // Grows past 1 as a state plays on (2.5: halfway through the third loop).
    float currentStateNormalizedTime() const;
    float currentStateLength() const;
    bool isInTransition() const { return transitioning_; }
    const std::string& nextStateName() const;

    // Advances by `dt` seconds (before `speed`) and samples: the per-frame pass calls it with the
    // frame time.
    void step(float dt);

    void awake() override;
    void onDisable() override;
    void update() override;

private:
    struct Param {
        float f = 0;
        int i = 0;
        bool b = false;
    };
    struct Playing {
        int state = -1;
        double time = 0;
        bool fromStart = true;
    };

    bool ready();
    void reset();
    int param(std::string_view name, AnimatorParameterType type, const char* what) const;
    const AnimatorStateDef* def(int state) const;
    double stateLength(int state) const;
    bool stateLoops(int state) const;
    WrapMode stateWrap(int state) const;
    double normalized(const Playing& p) const { return p.time / stateLength(p.state); }
    bool advance(Playing& p, double dt);
    bool conditionsHold(const AnimatorTransitionDef& t) const;
    bool exitTimePassed(const AnimatorTransitionDef& t, double n0, double n1, bool fromStart) const;
    void takeTransition(const AnimatorTransitionDef& t);
    void sample();
    // Bound operations.
    void opPlay(std::string name) { play(name); }
    void opSetBool(std::string name, bool v) { setBool(name, v); }
    void opSetTrigger(std::string name) { setTrigger(name); }
    void opRebind() { rebind(); }

    std::vector<Param> params_;
    Playing current_, next_;
    bool transitioning_ = false;
    double blendElapsed_ = 0, blendDuration_ = 0;
    std::uint64_t boundControllerId_ = 0;
    std::uint64_t generation_ = 0;
    bool reportedBad_ = false;
    mutable std::set<std::string, std::less<>> reported_;
    AnimationBinder binder_;
};

} // namespace eng
