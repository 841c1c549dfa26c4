#pragma once
#include <cstring>
#include <vector>

#include "platform/core/Transform.h"

namespace eng {

// Remembers the local pose of a transform and its ancestors (up to, not including, a stop
// transform) so the physics world can tell when game code moved or re-parented something
// without any help from the transform itself.
class PoseWatch {
public:
    enum class Change { None, Pose, Parent };
    struct Link {
        const Transform* t;
        const Transform* parent;
        Vec3 p;
        Quat r;
        Vec3 s;
    };

    void capture(const Transform& from, const Transform* stopAt = nullptr) {
        links_.clear();
        captureInto(links_, from, stopAt);
    }
    Change check() const { return check(links_.data(), links_.size()); }
    // After the physics world wrote the first transform itself.
    void refreshFirst() {
        if (!links_.empty()) refresh(links_.front());
    }
    void clear() { links_.clear(); }
    const std::vector<Link>& links() const { return links_; }

    // The same on links kept elsewhere (the world keeps those of static colliders side by side).
    static void captureInto(std::vector<Link>& out, const Transform& from, const Transform* stopAt) {
        for (const Transform* t = &from; t && t != stopAt; t = t->parent())
            out.push_back({t, t->parent(), t->localPosition(), t->localRotation(), t->localScale()});
    }
    // Each link's parent pointer is checked before the next link is read, so a re-parented or
    // detached ancestor is reported before anything stale is touched.
    static Change check(const Link* links, std::size_t n) {
        Change result = Change::None;
        for (std::size_t i = 0; i < n; ++i) {
            const Link& l = links[i];
            if (l.t->parent() != l.parent) return Change::Parent;
            if (!unchanged(l)) result = Change::Pose;
        }
        return result;
    }
    // Bit-for-bit: any write that changes a value counts, and a NaN does not count forever.
    static bool unchanged(const Link& l) {
        return std::memcmp(&l.p, &l.t->localPosition(), sizeof(Vec3)) == 0 &&
               std::memcmp(&l.r, &l.t->localRotation(), sizeof(Quat)) == 0 &&
               std::memcmp(&l.s, &l.t->localScale(), sizeof(Vec3)) == 0;
    }
    // Re-reads the local values of an unchanged chain.
    static void refresh(Link& l) {
        l.p = l.t->localPosition();
        l.r = l.t->localRotation();
        l.s = l.t->localScale();
    }

private:
    std::vector<Link> links_;
};

} // namespace eng
