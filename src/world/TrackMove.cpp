/*
 * Scrolls four track parts towards negative z and sends each one forward again once it is far
 * enough back. The stored positions lead and the transforms are set from them, so start() must
 * read them in before update() runs.
 */
#include "world/TrackMove.h"

#include <array>
#include <utility>

#include "platform/core/Transform.h"

void TrackMove::reflect(eng::Fields<TrackMove>& f) {
    f.field("part1", &TrackMove::part1)
        .field("part2", &TrackMove::part2)
        .field("part3", &TrackMove::part3)
        .field("part4", &TrackMove::part4)
        .field("part1Pos", &TrackMove::part1Pos)
        .field("part2Pos", &TrackMove::part2Pos)
        .field("part3Pos", &TrackMove::part3Pos)
        .field("part4Pos", &TrackMove::part4Pos)
        .field("resetValue", &TrackMove::resetValue);
}
ENG_REGISTER_COMPONENT(TrackMove)

namespace {
using Part = std::pair<eng::Ref<eng::GameObject>*, eng::Vec3*>;
// Pairs hold pointers to the members, so changes made through them land in `t` itself.
std::array<Part, 4> partsOf(TrackMove& t) {
    return {Part{&t.part1, &t.part1Pos}, Part{&t.part2, &t.part2Pos}, Part{&t.part3, &t.part3Pos}, Part{&t.part4, &t.part4Pos}};
}
} // namespace

void TrackMove::start() {
    for (auto [part, pos] : partsOf(*this))
        if (*part) *pos = (*part)->transform().localPosition();
    // Replaces any value set on the field before the start.
    resetValue = 562.0f;
}

void TrackMove::update() {
    const auto parts = partsOf(*this);
    for (auto [part, pos] : parts) {
        // One unit per frame, whatever the frame time; a missing part's position advances too.
        pos->z -= 1.0f;
        if (*part) (*part)->transform().setLocalPosition(*pos);
    }
    for (auto [part, pos] : parts) {
        if (!*part || (*part)->transform().localPosition().z > kResetAt) continue;
        // Adding rather than assigning keeps any overshoot past kResetAt, so the spacing between
        // parts survives the jump.
        pos->z += resetValue;
        (*part)->transform().setLocalPosition(*pos);
    }
}
