/*
 * Reads animation clips from JSON and answers what a curve's value and a clip's local time are at
 * a given moment. Loaded or code-built data first goes through prepare(), which parses each
 * curve's property text into a channel, offset and count, sorts keys and events by time and
 * settles the length. localTime() and sample() rely on that order and those derived fields, so
 * they belong after a successful prepare(). Each successful pass raises revision_, which tells
 * holders of older bindings to resolve again.
 */
#include "platform/anim/AnimationClip.h"

#include <algorithm>
#include <bit>

#include "platform/core/Engine.h"
#include "platform/core/SceneLoader.h"

namespace eng {

// Starts from an empty value so nothing from an earlier read survives in the unused elements. true
// becomes 1 with isBool set, which later makes the whole curve stepped; [0.5, 1] gives count 2
// with the last two elements 0.
void Codec<AnimValue>::read(AnimValue& a, const json& j, RefResolver&) {
    a = AnimValue{};
    if (j.is_boolean()) {
        a.v[0] = j.get<bool>() ? 1.0f : 0.0f;
        a.count = 1;
        a.isBool = true;
    } else if (j.is_number()) {
        a.v[0] = j.get<float>();
        a.count = 1;
    } else if (j.is_array() && !j.empty() && j.size() <= 4) {
        for (std::size_t i = 0; i < j.size(); ++i) {
            if (!j[i].is_number()) dataError("expected a list of numbers");
            a.v[i] = j[i].get<float>();
        }
        a.count = static_cast<int>(j.size());
    } else {
        dataError("expected a number, true/false or a list of 1 to 4 numbers");
    }
}

json Codec<AnimValue>::write(const AnimValue& a, const RefResolver*) {
    // Tested before count, since a bool also has count 1 and would otherwise be written back as a
    // number.
    if (a.isBool) return a.v[0] != 0.0f;
    if (a.count == 1) return a.v[0];
    json out = json::array();
    for (int i = 0; i < a.count; ++i) out.push_back(a.v[i]);
    return out;
}

void Keyframe::reflect(Fields<Keyframe>& f) { f.field("t", &Keyframe::t).field("value", &Keyframe::value); }

// Only the authored fields are listed; channel, offset, count and the other derived ones must be
// rebuilt by prepare() after loading.
void AnimationCurve::reflect(Fields<AnimationCurve>& f) {
    f.field("path", &AnimationCurve::path).field("property", &AnimationCurve::property).field("keys", &AnimationCurve::keys);
}

void AnimationEvent::reflect(Fields<AnimationEvent>& f) {
    f.field("time", &AnimationEvent::time).field("function", &AnimationEvent::function).field("argument", &AnimationEvent::argument);
}

void AnimationClip::reflect(Fields<AnimationClip>& f) {
    f.field("length", &AnimationClip::length)
        .field("wrapMode", &AnimationClip::wrapMode)
        .field("curves", &AnimationClip::curves)
        .field("events", &AnimationClip::events);
}
ENG_REGISTER_ASSET(AnimationClip)

namespace {

// Position and colour letters share the same indices. The caller compares the result with the
// channel's width, so "w" (3) is refused on a three-wide position but accepted on a component
// field.
int elementIndex(std::string_view s) {
    if (s == "x" || s == "r") return 0;
    if (s == "y" || s == "g") return 1;
    if (s == "z" || s == "b") return 2;
    if (s == "w" || s == "a") return 3;
    return -1;
}

// "position", "position.y", "localEulerAngles.z", "active", "Image.color.a", "CanvasGroup.alpha".
void parseProperty(AnimationCurve& c) {
    const std::string& p = c.property;
    if (p.empty()) dataError("a curve needs a \"property\"");
    std::vector<std::string> parts;
    std::size_t start = 0;
    // "Image.color.a" splits into three parts. A leading, trailing or doubled dot leaves an empty
    // part, which the next loop rejects.
    while (true) {
        const std::size_t dot = p.find('.', start);
        parts.push_back(p.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    for (const auto& part : parts)
        if (part.empty()) dataError("malformed property \"" + p + "\"");
    const std::string& head = parts[0];
    // prepare() can run many times on one curve, so the derived fields are cleared first; a stale
    // stepped flag would otherwise outlive the bool keys that set it.
    c.componentType.clear();
    c.fieldName.clear();
    c.stepped = false;
    int width = 3;
    // Index of the optional element letter: 1 in "position.y", but 2 in "Image.color.a", where
    // type and field come first.
    std::size_t subAt = 1;
    if (head == "position" || head == "localPosition") {
        c.channel = AnimChannel::Position;
    } else if (head == "euler" || head == "localEulerAngles" || head == "rotation") {
        c.channel = AnimChannel::Euler;
    } else if (head == "scale" || head == "localScale") {
        c.channel = AnimChannel::Scale;
    } else if (head == "active") {
        if (parts.size() != 1) dataError("\"active\" has no parts");
        c.channel = AnimChannel::Active;
        c.offset = 0;
        c.count = 1;
        c.stepped = true;
        return;
    } else {
        if (parts.size() < 2) dataError("unknown property \"" + p + "\" (expected position, euler, scale, active or Type.field)");
        c.channel = parts[1] == "enabled" ? AnimChannel::Enabled : AnimChannel::Field;
        c.componentType = head;
        c.fieldName = parts[1];
        width = 4; // checked against the field's type when bound
        subAt = 2;
        if (c.channel == AnimChannel::Enabled) {
            if (parts.size() != 2) dataError("\"" + p + "\": \"enabled\" has no parts");
            c.offset = 0;
            c.count = 1;
            c.stepped = true;
            return;
        }
    }
    if (parts.size() > subAt + 1) dataError("malformed property \"" + p + "\"");
    if (parts.size() == subAt + 1) {
        const int e = elementIndex(parts[subAt]);
        if (e < 0 || e >= width) dataError("\"" + p + "\": unknown part \"" + parts[subAt] + "\"");
        c.offset = e;
        c.count = 1;
    } else {
        c.offset = 0;
        c.count = c.channel == AnimChannel::Field ? 0 : 3; // 0: as wide as the keys
    }
}

} // namespace

// Works in place. If it throws, curves already visited stay parsed and sorted, but length and
// revision_ are unchanged because both are set at the end.
void AnimationClip::prepare() {
    float last = 0;
    for (std::size_t i = 0; i < curves.size(); ++i) {
        AnimationCurve& c = curves[i];
        const std::string where = "curve " + std::to_string(i) + " (\"" + c.path + "\" " + c.property + "): ";
        try {
            parseProperty(c);
        } catch (const DataError& e) {
            throw DataError(where + e.what());
        }
        if (c.keys.empty()) throw DataError(where + "no keys");
        // Keys with equal times keep their listed order, which allows a jump: with keys at 0, 1, 1
        // and 2, values blend towards the first key at 1, and from time 1 on start from the
        // second.
        std::stable_sort(c.keys.begin(), c.keys.end(), [](const Keyframe& a, const Keyframe& b) { return a.t < b.t; });
        const int width = c.keys.front().value.count;
        // A whole component field takes its width from the earliest key, and the loop below holds
        // the other keys to it.
        if (c.count == 0) c.count = width;
        for (const auto& k : c.keys) {
            if (!std::isfinite(k.t) || k.t < 0) throw DataError(where + "key times must be numbers of 0 or more");
            if (k.value.count != c.count)
                throw DataError(where + "every key needs " + std::to_string(c.count) + (c.count == 1 ? " value" : " values"));
            if (k.value.isBool) c.stepped = true;
        }
        if (c.offset + c.count > 4) throw DataError(where + "too many values");
        last = std::max(last, c.keys.back().t);
    }
    for (std::size_t i = 0; i < events.size(); ++i) {
        const auto& e = events[i];
        if (e.function.empty()) throw DataError("event " + std::to_string(i) + ": no \"function\"");
        if (!std::isfinite(e.time) || e.time < 0) throw DataError("event " + std::to_string(i) + ": time must be 0 or more");
        last = std::max(last, e.time);
    }
    // Event firing walks this list by index and counts on index order being time order.
    std::stable_sort(events.begin(), events.end(), [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
    if (!std::isfinite(length) || length < 0) throw DataError("length must be 0 or more");
    // Keys ending at 2 and an event at 2.5 give 2.5. Once filled in, the length is no longer 0 and
    // a later call keeps it, which is why the add calls zero it first.
    if (length == 0) length = last;
    ++revision_;
}

// Rethrows a data error as a load error that names the asset's file, with the resource root in
// front when an engine is running.
void AnimationClip::loaded() {
    try {
        prepare();
    } catch (const DataError& e) {
        const std::string file = Engine::hasCurrent() ? (Engine::current().resources().root() / (path() + ".json")).string()
                                                      : path() + ".json";
        throw LoadError(file, "/fields", e.what());
    }
}

// Prepares the whole clip again, not just the new curve. The returned reference points into the
// vector, so a later addCurve() may invalidate it.
AnimationCurve& AnimationClip::addCurve(std::string path, std::string property, std::vector<Keyframe> keys) {
    AnimationCurve c;
    c.path = std::move(path);
    c.property = std::move(property);
    c.keys = std::move(keys);
    curves.push_back(std::move(c));
    const float oldLength = length;
    length = 0;
    try {
        prepare();
    } catch (...) {
        // prepare() never reorders curves, so the last one is still the one just added.
        curves.pop_back();
        length = oldLength;
        throw;
    }
    // A longer earlier length wins: 5 stays 5 when the last key is at 3.
    if (oldLength > length) length = oldLength;
    return curves.back();
}

void AnimationClip::addEvent(float time, std::string function, json argument) {
    AnimationEvent e;
    e.time = time;
    e.function = std::move(function);
    e.argument.value = std::move(argument);
    events.push_back(std::move(e));
    const float oldLength = length;
    length = 0;
    prepare();
    if (oldLength > length) length = oldLength;
}

float AnimationClip::localTime(double t, WrapMode wrap) const {
    const double L = length;
    if (L <= 0) return 0;
    switch (wrap) {
    case WrapMode::Loop: {
        double u = std::fmod(t, L);
        // fmod keeps the sign of t, so a negative time is shifted up into the clip.
        if (u < 0) u += L;
        // The end of a whole number of loops shows the last frame, not the first.
        if (u == 0 && t > 0) u = L;
        return static_cast<float>(u);
    }
    case WrapMode::PingPong: {
        double u = std::fmod(t, 2 * L);
        // One cycle is there and back. With L = 2, t = 3 lies in the second half and gives 4 - 3 =
        // 1.
        if (u < 0) u += 2 * L;
        return static_cast<float>(u <= L ? u : 2 * L - u);
    }
    case WrapMode::Once:
    case WrapMode::ClampForever:
        break;
    }
    return static_cast<float>(std::clamp(t, 0.0, L));
}

bool AnimationCurve::constant() const {
    if (keys.empty() || count < 0 || count > 4) return false;
    const float* first = keys.front().value.v;
    // Between two keys the value is a + (b - a) * f: a itself for a finite a, except that -0
    // comes out as +0.
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(first[i]) || std::bit_cast<std::uint32_t>(first[i]) == 0x80000000u) return false;
    // Compared by bits, because == would treat 0 and -0 as equal.
    for (std::size_t k = 1; k < keys.size(); ++k)
        for (int i = 0; i < count; ++i)
            if (std::bit_cast<std::uint32_t>(keys[k].value.v[i]) != std::bit_cast<std::uint32_t>(first[i])) return false;
    return true;
}

// Needs at least one key, sorted by time. Fills out from index 0; applying offset is left to the
// caller.
void AnimationCurve::sample(float t, float out[4]) const {
    const auto& k = keys;
    if (t <= k.front().t || k.size() == 1) {
        for (int i = 0; i < count; ++i) out[i] = k.front().value.v[i];
        return;
    }
    if (t >= k.back().t) {
        for (int i = 0; i < count; ++i) out[i] = k.back().value.v[i];
        return;
    }
    // First key after t.
    auto it = std::upper_bound(k.begin(), k.end(), t, [](float x, const Keyframe& key) { return x < key.t; });
    const Keyframe& b = *it;
    const Keyframe& a = *(it - 1);
    if (stepped) {
        for (int i = 0; i < count; ++i) out[i] = a.value.v[i];
        return;
    }
    const float span = b.t - a.t;
    // Keys at 1 and 3 sampled at 1.5 give f = 0.25, so values 10 and 20 yield 12.5.
    const float f = span > 0 ? (t - a.t) / span : 1.0f;
    for (int i = 0; i < count; ++i) out[i] = a.value.v[i] + (b.value.v[i] - a.value.v[i]) * f;
}

} // namespace eng
