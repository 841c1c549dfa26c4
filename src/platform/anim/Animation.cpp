/*
 * Plays clips by name on one object, with a state for each name that holds its time, weight and
 * fade. Play, fade and stop calls change those states; step(), called by update(), then moves
 * weights and times on, fires events and hands the weighted clips to the binder, which writes the
 * blended pose. Event receivers can call back into the player in the middle of a step, so starts,
 * stops and jumps bump a generation number that step() checks.
 */
#include "platform/anim/Animation.h"

#include <algorithm>
#include <cmath>

#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/Time.h"

namespace eng {

void AnimationState::setTime(float seconds) {
    time_ = seconds;
    // An event lying exactly on the new position can fire on the next step; the new generation
    // makes a step that has not reached this state yet pass over it.
    fromStart_ = true;
    ++generation_;
}

void AnimationState::setWeight(float w) {
    weight_ = std::clamp(w, 0.0f, 1.0f);
    fading_ = false;
}

void Animation::reflect(Fields<Animation>& f) {
    f.field("clip", &Animation::clip)
        .field("clips", &Animation::clips)
        .field("playAutomatically", &Animation::playAutomatically)
        .op("play", &Animation::opPlay)
        .op("crossFade", &Animation::opCrossFade)
        .op("stop", &Animation::opStop);
}
ENG_REGISTER_COMPONENT(Animation)

void Animation::ensureStates() {
    if (statesBuilt_) return;
    // Set before the clips are added because addClip() calls back into this method; otherwise the
    // two would recurse without end.
    statesBuilt_ = true;
    binder_.setRoot(gameObject());
    for (const auto& c : clips)
        if (c) addClip(*c);
    if (clip && !find(clip->name())) addClip(*clip);
}

AnimationState* Animation::addClip(AnimationClip& c, std::string name) {
    ensureStates();
    if (name.empty()) name = c.name();
    AnimationState* s = find(name);
    if (!s) {
        states_.push_back(std::make_unique<AnimationState>());
        s = states_.back().get();
        s->name_ = name;
    } else {
        // The state object is kept and only its clip replaced, so pointers handed out earlier stay
        // valid.
        stopState(*s);
    }
    s->clip_ = &c;
    s->wrapMode = c.wrapMode;
    s->speed = 1.0f;
    return s;
}

AnimationState* Animation::find(std::string_view name) {
    for (auto& s : states_)
        if (s->name_ == name) return s.get();
    return nullptr;
}

AnimationState* Animation::state(std::string_view name) {
    ensureStates();
    return find(name);
}

const std::vector<std::unique_ptr<AnimationState>>& Animation::states() {
    ensureStates();
    return states_;
}

int Animation::clipCount() {
    ensureStates();
    return static_cast<int>(states_.size());
}

AnimationState* Animation::findOrWarn(std::string_view name, const char* what) {
    ensureStates();
    if (name.empty()) {
        if (!clip) {
            Log::warning(std::string("Animation on ") + gameObject().path() + ": " + what + " without a name and no default clip");
            return nullptr;
        }
        name = clip->name();
    }
    AnimationState* s = find(name);
    if (!s || !s->clip_)
        Log::warning(std::string("Animation on ") + gameObject().path() + ": cannot " + what + " \"" + std::string(name) +
                     "\": no such clip");
    return s && s->clip_ ? s : nullptr;
}

void Animation::start(AnimationState& s) {
    s.enabled_ = true;
    // Played backwards, a clip begins at its end: a 2 s clip at speed -1 starts at time 2 and
    // counts down to 0.
    s.time_ = s.speed < 0 ? s.length() : 0.0;
    s.fromStart_ = true;
    ++s.generation_;
}

void Animation::stopState(AnimationState& s) {
    if (!s.enabled_ && s.time_ == 0 && s.weight_ == 0) return;
    s.enabled_ = false;
    s.time_ = 0;
    s.weight_ = 0;
    s.fading_ = false;
    s.stopWhenFaded_ = false;
    ++s.generation_;
}

bool Animation::play(std::string_view name) {
    AnimationState* s = findOrWarn(name, "play");
    if (!s) return false;
    for (auto& o : states_)
        if (o.get() != s) stopState(*o);
    if (!s->enabled_) start(*s);
    s->weight_ = 1.0f;
    s->fading_ = false;
    s->stopWhenFaded_ = false;
    return true;
}

bool Animation::crossFade(std::string_view name, float fadeLength) {
    if (fadeLength <= 0) return play(name);
    AnimationState* s = findOrWarn(name, "cross-fade to");
    if (!s) return false;
    if (!s->enabled_) {
        start(*s);
        s->weight_ = 0;
    }
    const auto fadeTo = [fadeLength](AnimationState& st, float target, bool stopAtZero) {
        st.fadeTarget_ = target;
        // The rate covers the remaining distance in the full fade length: from weight 0.25 to 1
        // over 0.3 s it is 2.5 per second.
        st.fadeRate_ = std::abs(target - st.weight_) / fadeLength;
        st.fading_ = st.fadeRate_ > 0;
        st.stopWhenFaded_ = stopAtZero;
    };
    fadeTo(*s, 1.0f, false);
    for (auto& o : states_) {
        if (o.get() == s || !o->enabled_) continue;
        fadeTo(*o, 0.0f, true);
        // A playing state already at weight 0 has no fade whose end could stop it, so it stops
        // here.
        if (!o->fading_) stopState(*o);
    }
    return true;
}

void Animation::stop() {
    ensureStates();
    for (auto& s : states_) stopState(*s);
}

void Animation::stop(std::string_view name) {
    if (AnimationState* s = state(name)) stopState(*s);
}

void Animation::rewind(std::string_view name) {
    if (AnimationState* s = state(name)) s->setTime(s->speed < 0 ? s->length() : 0.0f);
}

bool Animation::isPlaying() const {
    for (const auto& s : states_)
        if (s->enabled_) return true;
    return false;
}

bool Animation::isPlaying(std::string_view name) const {
    for (const auto& s : states_)
        if (s->name_ == name) return s->enabled_;
    return false;
}

void Animation::awake() { ensureStates(); }

void Animation::onEnable() {
    // A player paused by switching off only the component still has its enabled states, so it goes
    // on where it was instead of starting the default clip.
    if (playAutomatically && clip && !isPlaying()) play();
}

void Animation::onDisable() {
    // Switching the object off ends playback; switching only this component off pauses it.
    if (!gameObject().activeInHierarchy()) stop();
}

void Animation::update() { step(Time::deltaTime()); }

bool Animation::fireEvents(AnimationState& s, double from, double to) {
    const AnimationClip* c = s.clip_.get();
    if (!c || c->events.empty()) return true;
    const std::uint64_t gen = s.generation_;
    bool intact = true;
    c->forEachEventBetween(from, to, s.wrapMode, s.fromStart_, [&](const AnimationEvent& e) {
        AnimationBinder::sendEvent(gameObject(), *c, e);
        // A receiver may stop, restart or jump this state, or destroy this player.
        intact = alive() && s.generation_ == gen && s.enabled_;
        return intact;
    });
    return intact;
}

void Animation::step(float dt) {
    ensureStates();
    // Stamps the states before any event runs. A state not yet reached that a receiver starts or
    // jumps no longer matches its stamp and is passed over; one newly added and started has
    // generation 1 against a stamp of 0.
    for (auto& s : states_) s->stepGeneration_ = s->generation_;
    finished_.clear();
    // Index loop: an event receiver may add states.
    for (std::size_t i = 0; i < states_.size(); ++i) {
        AnimationState& s = *states_[i];
        if (!s.enabled_ || s.generation_ != s.stepGeneration_ || !s.clip_) continue;
        if (s.fading_) {
            const float delta = s.fadeRate_ * dt;
            // Snaps to the target when the rest fits in one step: at 2.5 per second and a 0.02 s
            // frame the weight moves by 0.05.
            if (std::abs(s.fadeTarget_ - s.weight_) <= delta) {
                s.weight_ = s.fadeTarget_;
                s.fading_ = false;
                if (s.weight_ <= 0 && s.stopWhenFaded_) {
                    stopState(s);
                    continue;
                }
            } else {
                s.weight_ += s.fadeTarget_ > s.weight_ ? delta : -delta;
            }
        }
        const double from = s.time_;
        s.time_ += static_cast<double>(dt) * s.speed;
        if (!fireEvents(s, from, s.time_)) {
            // Once the player is destroyed its members may not be touched. Otherwise the
            // receiver's stop or jump stands, and fromStart_ keeps what the receiver set.
            if (!alive()) return;
            continue;
        }
        s.fromStart_ = false;
        const double L = s.length();
        // Only noted here, so that the end pose is still written below before the state stops.
        // Played backwards, the end is time 0.
        if (s.wrapMode == WrapMode::Once && (s.speed >= 0 ? s.time_ >= L : s.time_ <= 0)) finished_.push_back(&s);
    }
    binder_.begin();
    for (auto& s : states_)
        if (s->enabled_ && s->weight_ > 0 && s->clip_)
            binder_.accumulate(*s->clip_, s->clip_->localTime(s->time_, s->wrapMode), s->weight_);
    binder_.apply();
    // A clip played once ends on its last frame, then stops and rewinds.
    for (AnimationState* s : finished_)
        if (s->enabled_) stopState(*s);
    finished_.clear();
}

} // namespace eng
