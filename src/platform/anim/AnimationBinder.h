#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/anim/AnimationClip.h"
#include "platform/core/GameObject.h"

namespace eng {

struct FieldInfo;

// Puts sampled clips onto an object tree. Curves are resolved once per clip (child path, then
// component and field by registered name) and blended by weight: each animated value is the
// weighted mean of the clips that animate it this frame; true/false values come from the
// heaviest clip. The values found when a target is first bound are kept so a rebind can put
// them back.
class AnimationBinder {
public:
    void setRoot(GameObject& root) { root_ = &root; }

    void begin();
    void accumulate(const AnimationClip& clip, float clipTime, float weight);
    void apply();

    // After apply(): the clip sampled alone (weight 1), or null after a blend or no clip, so
    // that repeats() vouches only for the clip of the last sample.
    void sampledAlone(const AnimationClip* clip);
    // Whether sampling `clip` alone again would write only what the targets already hold: the
    // last sample was of it alone, its curves give the same values at every time, and every value
    // written then is still in place. A caller may then leave the pass out.
    bool repeats(const AnimationClip& clip) const;

    // Writes back the values seen when each target was first bound.
    void restoreInitial();
    // Forgets every binding (the hierarchy or the clips changed).
    void clear();

    // Calls an event's operation on the components of `target`. An event nobody takes, or one
    // whose arguments do not fit, is reported (once per clip and function) and skipped.
    static void sendEvent(GameObject& target, const AnimationClip& clip, const AnimationEvent& event);

private:
    struct Slot {
        std::string path;
        AnimChannel keyChannel = AnimChannel::Position; // as the curve names it
        AnimChannel channel = AnimChannel::Position;    // as bound
        std::string componentType, fieldName;
        Ref<GameObject> object;
        Ref<Component> component;
        const FieldInfo* field = nullptr;
        int width = 3;          // elements of the target value
        bool integer = false;   // an int field: rounded on write
        bool boolean = false;   // written as true/false
        bool missing = false;   // not found; reported once
        float initial[4] = {0, 0, 0, 0};
        float acc[4] = {0, 0, 0, 0};
        float wsum[4] = {0, 0, 0, 0};
        float boolWeight = -1;
        bool boolValue = false;
        bool touched = false;
        // What the last write put in the target, as the target holds it (the local rotation's
        // four numbers for angles).
        float written[4] = {0, 0, 0, 0};
        bool hasWritten = false;
    };
    struct CurveLink {
        int slot = -1; // -1: the target was not found
    };
    struct ClipLinks {
        std::uint64_t clipId = 0;
        std::uint64_t revision = 0;
        std::vector<CurveLink> curves;
    };

    const ClipLinks& linksFor(const AnimationClip& clip);
    int slotFor(const AnimationClip& clip, const AnimationCurve& curve);
    bool resolve(Slot& s, const AnimationClip& clip, const AnimationCurve& curve);
    void read(const Slot& s, float out[4]) const;
    void write(Slot& s, const float v[4], unsigned mask);
    bool holdsWritten(const Slot& s) const;

    GameObject* root_ = nullptr;
    std::vector<Slot> slots_;
    std::vector<ClipLinks> clips_;
    std::vector<int> touched_;
    std::uint64_t aloneClip_ = 0, aloneRevision_ = 0; // the clip of the last sample, when alone
    bool aloneConstant_ = false;                      // its curves give the same values at every time
};

} // namespace eng
