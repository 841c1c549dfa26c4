#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/anim/AnimationBinder.h"
#include "platform/anim/AnimationClip.h"
#include "platform/core/Component.h"
#include "platform/core/TypeRegistry.h"

namespace eng {

class Animation;

// The playback state of one clip in an Animation, named after the clip.
class AnimationState {
public:
    const std::string& name() const { return name_; }
    AnimationClip* clip() const { return clip_.get(); }
    float length() const { return clip_ ? clip_->length : 0.0f; }

    // Playback speed; negative plays backwards.
    float speed = 1.0f;
    WrapMode wrapMode = WrapMode::Once;

    // Seconds since the clip started (keeps growing through loops).
    float time() const { return static_cast<float>(time_); }
    // Jumping does not fire the events jumped over.
    void setTime(float seconds);
    float normalizedTime() const { return length() > 0 ? time() / length() : 0.0f; }
    void setNormalizedTime(float t) { setTime(t * length()); }

    // Blend weight, 0..1; changed by crossFade over time.
    float weight() const { return weight_; }
    void setWeight(float w);
    bool enabled() const { return enabled_; }
    bool isFading() const { return fading_; }

private:
    friend class Animation;
    std::string name_;
    Ref<AnimationClip> clip_;
    double time_ = 0;
    float weight_ = 0;
    bool enabled_ = false;
    bool fromStart_ = false;  // events at the current time fire on the next step
    bool fading_ = false;
    float fadeTarget_ = 0;
    float fadeRate_ = 0;      // weight per second
    bool stopWhenFaded_ = false;
    std::uint64_t generation_ = 0; // bumped by every start, stop and jump
    std::uint64_t stepGeneration_ = 0;
};

// Plays clips on its object and the children the clips name. Advances in scaled game time in the
// per-frame pass; events call operations by name on the components of this object.
class Animation : public Component {
    ENG_TYPE(Animation)
public:
    Ref<AnimationClip> clip;                // played by play() without a name and automatically
    std::vector<Ref<AnimationClip>> clips;  // the clips this player knows, by their names
    bool playAutomatically = true;

    // Plays a clip at full weight and stops all others. A state that is already playing goes on
    // from where it is (rewind() restarts it). False, with a warning, for an unknown name.
    bool play(std::string_view name = {});
    // Fades `name` in and every other playing state out over `fadeLength` seconds; states that
    // reach weight 0 stop.
    bool crossFade(std::string_view name, float fadeLength = 0.3f);
    void stop();
    void stop(std::string_view name);
    void rewind(std::string_view name);
    bool isPlaying() const;
    bool isPlaying(std::string_view name) const;

    // Null for an unknown name.
    AnimationState* state(std::string_view name);
    const std::vector<std::unique_ptr<AnimationState>>& states();
    // Adds a clip under a name (the clip's own name when empty); replaces a state of that name.
    AnimationState* addClip(AnimationClip& clip, std::string name = {});
    int clipCount();

    // Advances by `dt` seconds of game time and samples: the per-frame pass calls it with the
    // frame time.
    void step(float dt);

    void awake() override;
    void onEnable() override;
    void onDisable() override;
    void update() override;

private:
    void ensureStates();
    AnimationState* find(std::string_view name);
    AnimationState* findOrWarn(std::string_view name, const char* what);
    void start(AnimationState& s);
    void stopState(AnimationState& s);
    bool fireEvents(AnimationState& s, double from, double to);
    // Bound operations (plain arguments for data and messages).
    void opPlay(std::string name) { play(name); }
    void opCrossFade(std::string name, float fade) { crossFade(name, fade); }
    void opStop() { stop(); }

    std::vector<std::unique_ptr<AnimationState>> states_;
    bool statesBuilt_ = false;
    AnimationBinder binder_;
    std::vector<AnimationState*> finished_;
};

} // namespace eng
