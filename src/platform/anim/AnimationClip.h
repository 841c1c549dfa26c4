#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/Asset.h"
#include "platform/core/TypeRegistry.h"
#include "platform/render/NamedEnum.h"

namespace eng {

// What happens when playback runs past the end of a clip.
enum class WrapMode { Once, Loop, PingPong, ClampForever };
ENG_NAMED_ENUM(WrapMode, {WrapMode::Once, "once"}, {WrapMode::Loop, "loop"}, {WrapMode::PingPong, "pingpong"},
               {WrapMode::ClampForever, "clampForever"})

// One key value: a number, a true/false, or a list of up to four numbers.
struct AnimValue {
    float v[4] = {0, 0, 0, 0};
    int count = 0;
    bool isBool = false;
};
template <>
struct Codec<AnimValue> {
    static std::string name() { return "number, bool or list of numbers"; }
    static void read(AnimValue& a, const json& j, RefResolver&);
    static json write(const AnimValue& a, const RefResolver*);
    static void remap(AnimValue&, const Remap&) {}
};

// Any JSON value, kept as it is (animation event arguments).
struct AnyJson {
    json value;
};
template <>
struct Codec<AnyJson> {
    static std::string name() { return "any"; }
    static void read(AnyJson& a, const json& j, RefResolver&) { a.value = j; }
    static json write(const AnyJson& a, const RefResolver*) { return a.value; }
    static void remap(AnyJson&, const Remap&) {}
};

struct Keyframe {
    float t = 0;
    AnimValue value;
    static void reflect(Fields<Keyframe>& f);
};

// Where a curve writes: a transform channel of the target object, its own active flag, or a
// registered field of one of its components ("Image.color.a", "CanvasGroup.alpha").
enum class AnimChannel { Position, Euler, Scale, Active, Field, Enabled };

struct AnimationCurve {
    std::string path;     // child path from the animated object; "" is the object itself
    std::string property; // "position.x", "euler", "active", "Type.field[.x|y|z|w|r|g|b|a]"
    std::vector<Keyframe> keys;
    static void reflect(Fields<AnimationCurve>& f);

    // Parsed from `property` by AnimationClip::prepare().
    AnimChannel channel = AnimChannel::Position;
    std::string componentType, fieldName;
    int offset = 0;        // first element written (".y" is 1)
    int count = 1;         // elements written
    bool stepped = false;  // bools hold their value until the next key

    // The value at clip time t (clamped to the keys), `count` elements into out.
    void sample(float t, float out[4]) const;
    // Whether sample() gives the same values, to the bit, at every time.
    bool constant() const;
};

struct AnimationEvent {
    float time = 0;
    std::string function;
    AnyJson argument;
    static void reflect(Fields<AnimationEvent>& f);
};

// A recorded animation: curves over time plus events that call operations by name.
class AnimationClip : public Asset {
    ENG_TYPE(AnimationClip)
public:
    float length = 0; // 0: the time of the last key or event
    WrapMode wrapMode = WrapMode::Once;
    std::vector<AnimationCurve> curves;
    std::vector<AnimationEvent> events;

    void loaded() override;
    // Sorts keys and events, parses properties and derives the length. Throws DataError naming the
    // curve or event at fault. Runs again automatically after the add* calls.
    void prepare();
    // Code-built clips.
    AnimationCurve& addCurve(std::string path, std::string property, std::vector<Keyframe> keys);
    void addEvent(float time, std::string function, json argument = nullptr);
    void setLength(float seconds) { length = seconds; ++revision_; }

    // Bumped whenever the curves change, so bindings know to resolve again.
    std::uint64_t revision() const { return revision_; }

    // Clip time for a play time under a wrap mode.
    float localTime(double playTime, WrapMode wrap) const;

    // Calls fn(event) for every event passed when play time moves from `from` to `to` under
    // `wrap`, in the order they are passed. Each event fires once per pass: events at the start
    // time fire only when `includeFrom` (the first step after a start). `fn` returns false to stop.
    template <class Fn>
    void forEachEventBetween(double from, double to, WrapMode wrap, bool includeFrom, Fn&& fn) const;

private:
    template <class Fn>
    bool fireRange(float a, float b, bool inclusiveA, Fn& fn) const;
    std::uint64_t revision_ = 1;
};

template <class Fn>
bool AnimationClip::fireRange(float a, float b, bool inclusiveA, Fn& fn) const {
    const int n = static_cast<int>(events.size());
    if (b >= a) {
        for (int i = 0; i < n; ++i) {
            const float e = events[static_cast<std::size_t>(i)].time;
            if ((inclusiveA ? e >= a : e > a) && e <= b)
                if (!fn(events[static_cast<std::size_t>(i)])) return false;
        }
    } else {
        for (int i = n - 1; i >= 0; --i) {
            const float e = events[static_cast<std::size_t>(i)].time;
            if ((inclusiveA ? e <= a : e < a) && e >= b)
                if (!fn(events[static_cast<std::size_t>(i)])) return false;
        }
    }
    return true;
}

template <class Fn>
void AnimationClip::forEachEventBetween(double from, double to, WrapMode wrap, bool includeFrom, Fn&& fn) const {
    if (events.empty()) return;
    const double L = length;
    if (L <= 0.0) {
        // A clip without length has all its events at its start.
        if (includeFrom)
            for (const auto& e : events)
                if (!fn(e)) return;
        return;
    }
    if (wrap == WrapMode::Once || wrap == WrapMode::ClampForever) {
        const double a = std::clamp(from, 0.0, L), b = std::clamp(to, 0.0, L);
        if (a == b && !includeFrom) return;
        fireRange(static_cast<float>(a), static_cast<float>(b), includeFrom, fn);
        return;
    }
    // Looping: walk the clip-length segments the step covers, in playback direction.
    const bool forward = to >= from;
    const auto segOf = [L](double t) { return static_cast<long long>(std::floor(t / L)); };
    const long long s0 = segOf(from), s1 = segOf(to);
    const long long steps = forward ? s1 - s0 : s0 - s1;
    constexpr long long kMaxSegments = 10000; // a tiny clip and a long frame must not hang the frame
    for (long long k = 0; k <= std::min(steps, kMaxSegments); ++k) {
        const long long s = forward ? s0 + k : s0 - k;
        const double segStart = static_cast<double>(s) * L;
        const bool backwardClip = wrap == WrapMode::PingPong && (s % 2 != 0);
        const auto local = [&](double t) {
            const double u = std::clamp(t - segStart, 0.0, L);
            return static_cast<float>(backwardClip ? L - u : u);
        };
        const double ta = k == 0 ? from : (forward ? segStart : segStart + L);
        const double tb = k == steps ? to : (forward ? segStart + L : segStart);
        // Loop: the segment's first moment is a different clip time from the last one's end, so
        // it fires; ping-pong turns round on the same clip time, which already fired.
        const bool inclusive = k == 0 ? includeFrom : wrap == WrapMode::Loop;
        if (!fireRange(local(ta), local(tb), inclusive, fn)) return;
    }
}

} // namespace eng
