/*
 * Binds animation curves to transforms, active and enabled flags and component fields, then blends
 * sampled values into them. A pass is begin(), an accumulate() for each clip and apply(): the
 * first clears the sums, the second resolves curves to slots on first use and adds weighted
 * values, the last divides by the weights and writes. Clips that animate the same target share a
 * slot, addressed by index because the vector of slots grows. A slot also keeps the value found at
 * binding, for restoreInitial(), and the value last written, for repeats().
 */
#include "platform/anim/AnimationBinder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <set>

#include "platform/core/Log.h"
#include "platform/core/TypeRegistry.h"

namespace eng {

namespace {
// Field writes from animation never carry references.
struct NoRefs : RefResolver {
    Object* resolve(const json&) override { dataError("references cannot be animated"); }
    Object* asset(const std::string&) override { dataError("resources cannot be animated"); }
    json describe(const Object*) const override { return nullptr; }
};
NoRefs& noRefs() {
    static NoRefs r;
    return r;
}

const char* channelName(AnimChannel c) {
    switch (c) {
    case AnimChannel::Position: return "position";
    case AnimChannel::Euler: return "euler";
    case AnimChannel::Scale: return "scale";
    case AnimChannel::Active: return "active";
    case AnimChannel::Field: return "field";
    case AnimChannel::Enabled: return "enabled";
    }
    return "";
}
} // namespace

void AnimationBinder::sendEvent(GameObject& target, const AnimationClip& clip, const AnimationEvent& event) {
    static std::set<std::string> reported;
    const auto reportOnce = [&](const std::string& why) {
        // The key includes the target's path, so one clip on two objects warns once for each; the
        // set is static and so shared by all binders.
        const std::string key = std::to_string(clip.instanceId()) + "/" + event.function + "/" + target.path();
        if (reported.insert(key).second)
            Log::warning("animation event \"" + event.function + "\" of clip \"" + clip.name() + "\" on " + target.path() + ": " + why);
    };
    try {
        if (target.sendMessage(event.function, event.argument.value) == 0) reportOnce("no component has this operation");
    } catch (const DataError& e) {
        reportOnce(std::string("bad argument: ") + e.what());
    }
}

void AnimationBinder::clear() {
    // Clip links hold indexes into slots_, so both lists must go together. The initial values go
    // too: the next binding records whatever the targets hold then, so restoreInitial() has to
    // come first if the old ones matter. The root stays set.
    slots_.clear();
    clips_.clear();
    touched_.clear();
    aloneClip_ = aloneRevision_ = 0;
}

const AnimationBinder::ClipLinks& AnimationBinder::linksFor(const AnimationClip& clip) {
    for (auto& l : clips_)
        if (l.clipId == clip.instanceId()) {
            if (l.revision == clip.revision()) return l;
            // The clip was edited: bind its curves again.
            l.revision = clip.revision();
            // Existing slots stay in place with their initial values, so an edited clip finds its
            // former targets again and does not take an animated value for the original one.
            l.curves.clear();
            for (const auto& c : clip.curves) l.curves.push_back({slotFor(clip, c)});
            return l;
        }
    ClipLinks l;
    l.clipId = clip.instanceId();
    l.revision = clip.revision();
    for (const auto& c : clip.curves) l.curves.push_back({slotFor(clip, c)});
    clips_.push_back(std::move(l));
    return clips_.back();
}

int AnimationBinder::slotFor(const AnimationClip& clip, const AnimationCurve& curve) {
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        const Slot& s = slots_[i];
        // Compares the channel as the curve names it: resolve() may turn an enabled channel into a
        // field, and a match on the bound channel would then miss and bind the target twice.
        if (s.path == curve.path && s.keyChannel == curve.channel && s.componentType == curve.componentType &&
            s.fieldName == curve.fieldName)
            return s.missing ? -1 : static_cast<int>(i);
    }
    Slot s;
    s.path = curve.path;
    s.keyChannel = s.channel = curve.channel;
    s.componentType = curve.componentType;
    s.fieldName = curve.fieldName;
    const bool ok = resolve(s, clip, curve);
    // A failed slot is stored as well, so the next curve with the same key gets -1 without a
    // second search or warning.
    slots_.push_back(std::move(s));
    return ok ? static_cast<int>(slots_.size() - 1) : -1;
}

bool AnimationBinder::resolve(Slot& s, const AnimationClip& clip, const AnimationCurve& curve) {
    const auto fail = [&](const std::string& why) {
        s.missing = true;
        Log::warning("animation clip \"" + clip.name() + "\" on " + (root_ ? root_->path() : std::string("?")) + ": curve \"" +
                     curve.path + "\" " + curve.property + " not bound: " + why);
        return false;
    };
    if (!root_) return fail("no animated object");
    GameObject* target = root_;
    if (!curve.path.empty()) {
        Transform* t = root_->transform().find(curve.path);
        if (!t) return fail("no child \"" + curve.path + "\"");
        target = &t->gameObject();
    }
    s.object = target;
    switch (s.channel) {
    case AnimChannel::Position:
    case AnimChannel::Euler:
    case AnimChannel::Scale: s.width = 3; break;
    case AnimChannel::Active: s.width = 1; s.boolean = true; break;
    case AnimChannel::Enabled:
    case AnimChannel::Field: {
        Component* c = target->getComponent(s.componentType);
        if (!c) return fail("no " + s.componentType + " component");
        s.component = c;
        // A component type that registers its own "enabled" field takes the field path below; the
        // component's own switch is used only when there is no such field.
        if (s.channel == AnimChannel::Enabled && !c->type().field("enabled")) {
            s.width = 1;
            s.boolean = true;
            break;
        }
        s.channel = AnimChannel::Field;
        s.field = c->type().field(s.fieldName);
        if (!s.field) return fail(s.componentType + " has no field \"" + s.fieldName + "\"");
        const std::string& tn = s.field->typeName;
        if (tn == "float") s.width = 1;
        else if (tn == "int") { s.width = 1; s.integer = true; }
        else if (tn == "bool") { s.width = 1; s.boolean = true; }
        else if (tn == "vec2") s.width = 2;
        else if (tn == "vec3") s.width = 3;
        else if (tn == "vec4") s.width = 4;
        else return fail("a " + tn + " field cannot be animated");
        break;
    }
    }
    // Offset and count must fit the target: a lone z curve on a position gives 2 + 1 = 3 and fits,
    // while two values from offset 2 give 4 and are refused.
    if (curve.offset + curve.count > s.width)
        return fail("the keys have " + std::to_string(curve.count) + " values for a " + std::to_string(s.width) + "-value " +
                    channelName(s.channel));
    // Taken before this slot's first write, since binding happens in accumulate() and writing in
    // apply().
    read(s, s.initial);
    return true;
}

// Leaves `out` as it was when the object or component is gone, so callers fill it beforehand.
void AnimationBinder::read(const Slot& s, float out[4]) const {
    GameObject* g = s.object.get();
    if (!g) return;
    Vec3 v;
    switch (s.channel) {
    case AnimChannel::Position: v = g->transform().localPosition(); break;
    case AnimChannel::Euler: v = g->transform().localEulerAngles(); break;
    case AnimChannel::Scale: v = g->transform().localScale(); break;
    case AnimChannel::Active: out[0] = g->activeSelf() ? 1.0f : 0.0f; return;
    case AnimChannel::Enabled:
        if (Component* c = s.component.get()) out[0] = c->enabled() ? 1.0f : 0.0f;
        return;
    case AnimChannel::Field: {
        Component* c = s.component.get();
        if (!c || !s.field) return;
        if (s.field->getFloats) {
            s.field->getFloats(c->type().self(c), out);
            return;
        }
        const json j = s.field->write(c->type().self(c), nullptr);
        if (j.is_boolean()) out[0] = j.get<bool>() ? 1.0f : 0.0f;
        else if (j.is_number()) out[0] = j.get<float>();
        else if (j.is_array())
            for (std::size_t i = 0; i < j.size() && i < 4; ++i) out[i] = j[i].get<float>();
        return;
    }
    }
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

void AnimationBinder::write(Slot& s, const float in[4], unsigned mask) {
    GameObject* g = s.object.get();
    if (!g) return;
    float v[4] = {0, 0, 0, 0};
    // Bit i of the mask says that element i is animated. For a target of width 3 full is 7; a mask
    // of 4 brings only z, so x and y are filled in first because the setter takes all three.
    const unsigned full = (1u << s.width) - 1u;
    if ((mask & full) != full) {
        // Angles not animated keep their values from binding time: read back from the rotation
        // every frame they could come out as another set of angles and drift.
        if (s.channel == AnimChannel::Euler) std::copy(s.initial, s.initial + 4, v);
        else read(s, v);
    }
    for (int i = 0; i < s.width; ++i)
        if (mask & (1u << i)) v[i] = in[i];
    Transform& t = g->transform();
    // Stays false on the early exits below, so repeats() does not vouch for a value that did not
    // arrive or is held in another form.
    s.hasWritten = false;
    std::copy(v, v + 4, s.written);
    switch (s.channel) {
    case AnimChannel::Position: t.setLocalPosition({v[0], v[1], v[2]}); break;
    case AnimChannel::Euler: {
        t.setLocalEulerAngles({v[0], v[1], v[2]});
        // The rotation is kept instead of the angles because holdsWritten() compares against it;
        // angles read back could differ although nothing moved.
        const Quat& q = t.localRotation();
        s.written[0] = q.w, s.written[1] = q.x, s.written[2] = q.y, s.written[3] = q.z;
        break;
    }
    case AnimChannel::Scale: t.setLocalScale({v[0], v[1], v[2]}); break;
    case AnimChannel::Active: g->setActive(v[0] != 0.0f); break;
    case AnimChannel::Enabled:
        if (Component* c = s.component.get()) c->setEnabled(v[0] != 0.0f);
        break;
    case AnimChannel::Field: {
        Component* c = s.component.get();
        if (!c || !s.field) return;
        if (s.field->setFloats) {
            s.field->setFloats(c->type().self(c), v);
            s.hasWritten = true;
            return;
        }
        // The JSON value takes the field's own kind. Integers round with halves away from zero:
        // 2.5 gives 3 and -2.5 gives -3.
        json j;
        if (s.boolean) j = v[0] != 0.0f;
        else if (s.integer) j = static_cast<int>(std::lround(v[0]));
        else if (s.width == 1) j = v[0];
        else {
            j = json::array();
            for (int i = 0; i < s.width; ++i) j.push_back(v[i]);
        }
        try {
            s.field->read(c->type().self(c), j, noRefs());
        } catch (const DataError& e) {
            Log::warning("animation: cannot write " + s.componentType + "." + s.fieldName + ": " + e.what());
            // Takes the slot out of later passes, so a field that refuses its value warns once and
            // not on each frame.
            s.missing = true;
            s.object = nullptr;
        }
        return; // held as the field's own text form: not vouched for
    }
    }
    s.hasWritten = true;
}

bool AnimationBinder::holdsWritten(const Slot& s) const {
    if (!s.hasWritten) return false;
    const GameObject* g = s.object.get();
    if (!g) return false;
    const auto same = [&](const float* now, int n) {
        // Compares bits, not numbers: 0 and -0 count as different, and a NaN matches the same NaN.
        // A needless mismatch only means that the caller samples again.
        for (int i = 0; i < n; ++i)
            if (std::bit_cast<std::uint32_t>(now[i]) != std::bit_cast<std::uint32_t>(s.written[i])) return false;
        return true;
    };
    const Transform& t = g->transform();
    switch (s.channel) {
    case AnimChannel::Position:
    case AnimChannel::Scale: {
        const Vec3& v = s.channel == AnimChannel::Position ? t.localPosition() : t.localScale();
        const float now[3] = {v.x, v.y, v.z};
        return same(now, 3);
    }
    case AnimChannel::Euler: {
        const Quat& q = t.localRotation();
        const float now[4] = {q.w, q.x, q.y, q.z};
        return same(now, 4);
    }
    case AnimChannel::Active: {
        const float now = g->activeSelf() ? 1.0f : 0.0f;
        return same(&now, 1);
    }
    case AnimChannel::Enabled: {
        const Component* c = s.component.get();
        const float now = c && c->enabled() ? 1.0f : 0.0f;
        return c && same(&now, 1);
    }
    case AnimChannel::Field: {
        const Component* c = s.component.get();
        if (!c || !s.field || !s.field->getFloats) return false;
        float now[4] = {0, 0, 0, 0};
        s.field->getFloats(c->type().self(const_cast<Component*>(c)), now);
        return same(now, s.width);
    }
    }
    return false;
}

void AnimationBinder::sampledAlone(const AnimationClip* clip) {
    if (!clip) {
        aloneClip_ = aloneRevision_ = 0;
        return;
    }
    if (clip->instanceId() == aloneClip_ && clip->revision() == aloneRevision_) return;
    // Curves change only with a new revision, so the answer holds until then.
    aloneClip_ = clip->instanceId();
    aloneRevision_ = clip->revision();
    aloneConstant_ = std::all_of(clip->curves.begin(), clip->curves.end(), [](const AnimationCurve& c) { return c.constant(); });
}

bool AnimationBinder::repeats(const AnimationClip& clip) const {
    // An empty touched_ means that the last pass reached no target or that begin() has just run,
    // so there is no written value to vouch for.
    if (!aloneConstant_ || touched_.empty() || clip.instanceId() != aloneClip_ || clip.revision() != aloneRevision_)
        return false;
    for (int i : touched_) {
        const Slot& s = slots_[static_cast<std::size_t>(i)];
        if (!s.missing && !holdsWritten(s)) return false;
    }
    return true;
}

void AnimationBinder::begin() {
    // Only slots used in the last pass need a reset, so the cost follows what was animated, not
    // everything ever bound.
    for (int i : touched_) {
        Slot& s = slots_[static_cast<std::size_t>(i)];
        s.touched = false;
        for (int k = 0; k < 4; ++k) s.acc[k] = s.wsum[k] = 0;
        s.boolWeight = -1;
    }
    touched_.clear();
}

void AnimationBinder::accumulate(const AnimationClip& clip, float clipTime, float weight) {
    if (weight <= 0) return;
    const ClipLinks& links = linksFor(clip);
    for (std::size_t ci = 0; ci < clip.curves.size() && ci < links.curves.size(); ++ci) {
        const int si = links.curves[ci].slot;
        // An unbound curve drops out alone; the clip's other curves still play.
        if (si < 0) continue;
        Slot& s = slots_[static_cast<std::size_t>(si)];
        const AnimationCurve& curve = clip.curves[ci];
        float v[4];
        curve.sample(clipTime, v);
        if (!s.touched) {
            s.touched = true;
            touched_.push_back(si);
        }
        if (s.boolean) {
            // Only a strictly heavier clip takes over, so of two clips at weight 0.5 the one
            // accumulated first decides.
            if (weight > s.boolWeight) {
                s.boolWeight = weight;
                s.boolValue = v[0] >= 0.5f;
            }
            s.wsum[0] += weight;
            continue;
        }
        for (int i = 0; i < curve.count; ++i) {
            // A curve may cover part of a target: with offset 2 its first sampled value lands in
            // element 2. Each element has its own weight sum, as clips may animate different ones.
            const int e = curve.offset + i;
            s.acc[e] += v[i] * weight;
            s.wsum[e] += weight;
        }
    }
}

void AnimationBinder::apply() {
    // The list is left filled afterwards, since repeats() walks it to check the written values.
    for (int i : touched_) {
        Slot& s = slots_[static_cast<std::size_t>(i)];
        if (s.missing) continue;
        float v[4] = {0, 0, 0, 0};
        unsigned mask = 0;
        if (s.boolean) {
            v[0] = s.boolValue ? 1.0f : 0.0f;
            mask = 1;
        } else {
            for (int e = 0; e < s.width; ++e)
                if (s.wsum[e] > 0) {
                    // Dividing by the sum normalises the weights: 10 at 0.75 and 20 at 0.25 give
                    // 12.5, and a lone clip with value 10 at weight 0.2 still gives 2 / 0.2 = 10.
                    v[e] = s.acc[e] / s.wsum[e];
                    mask |= 1u << e;
                }
        }
        if (mask) write(s, v, mask);
    }
}

void AnimationBinder::restoreInitial() {
    // The targets are about to lose the last sample, so the remembered clip is dropped and
    // repeats() returns false until a clip is reported again. Bindings and initial values stay, so
    // playback can go on without binding anew.
    aloneClip_ = aloneRevision_ = 0;
    for (auto& s : slots_)
        if (!s.missing) write(s, s.initial, (1u << s.width) - 1u);
}

} // namespace eng
