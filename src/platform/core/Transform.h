#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/Math.h"

namespace eng {

class GameObject;

// Position, rotation and scale of a scene object relative to its parent, and the hierarchy.
class Transform {
public:
    explicit Transform(GameObject& owner) : owner_(owner) {}

    GameObject& gameObject() const { return owner_; }

    const Vec3& localPosition() const { return localPosition_; }
    const Quat& localRotation() const { return localRotation_; }
    const Vec3& localScale() const { return localScale_; }
    void setLocalPosition(const Vec3& p) {
        localPosition_ = p;
        touched();
    }
    void setLocalRotation(const Quat& q) {
        localRotation_ = glm::normalize(q);
        touched();
    }
    void setLocalScale(const Vec3& s) {
        localScale_ = s;
        touched();
    }
    Vec3 localEulerAngles() const { return eulerFromQuat(localRotation_); }
    void setLocalEulerAngles(const Vec3& e) { setLocalRotation(quatFromEuler(e)); }

    Vec3 position() const;
    Quat rotation() const;
    Vec3 lossyScale() const;
    Vec3 eulerAngles() const { return eulerFromQuat(rotation()); }
    void setPosition(const Vec3& world);
    void setRotation(const Quat& world);
    void setEulerAngles(const Vec3& e) { setRotation(quatFromEuler(e)); }
    void setPositionAndRotation(const Vec3& p, const Quat& q) { setPosition(p); setRotation(q); }

    Mat4 localMatrix() const;
    Mat4 localToWorld() const { return worldMatrix(); }
    Mat4 worldToLocal() const { return glm::inverse(localToWorld()); }
    Vec3 transformPoint(const Vec3& local) const;
    Vec3 inverseTransformPoint(const Vec3& world) const;
    Vec3 transformDirection(const Vec3& local) const { return rotation() * local; }
    Vec3 inverseTransformDirection(const Vec3& world) const { return glm::inverse(rotation()) * world; }

    Vec3 forward() const { return rotation() * kForward; }
    Vec3 up() const { return rotation() * kUp; }
    Vec3 right() const { return rotation() * kRight; }

    void translate(const Vec3& delta, bool worldSpace = false);
    void rotate(const Vec3& eulerDegrees, bool worldSpace = false);
    void lookAt(const Vec3& worldTarget, const Vec3& up = kUp);

    Transform* parent() const { return parent_; }
    // Keeps the world pose unless told otherwise; a null parent makes the object a scene root.
    void setParent(Transform* parent, bool worldPositionStays = true);
    const std::vector<Transform*>& children() const { return children_; }
    int childCount() const { return static_cast<int>(children_.size()); }
    Transform* child(int index) const;
    Transform* find(const std::string& path) const;
    Transform& root();
    int siblingIndex() const;
    bool isChildOf(const Transform& other) const;

    // A change counter for the transforms someone polls (the physics world's static colliders and
    // their ancestors): any write to a watched transform moves it on, so a poller that sees the
    // same count knows none of them changed without looking at each.
    void markWatched() const { watched_ = true; }
    static std::uint64_t watchedWrites() { return watchedWrites_; }
    // Moves on whenever any transform gains or loses a child, so a poller that kept a list of
    // children knows it still holds while the count is the same.
    static std::uint64_t hierarchyWrites() { return hierarchyWrites_; }

private:
    friend class Scene;
    friend class GameObject;
    void detachFromParent();
    void touched() {
        ++version_;
        if (watched_) ++watchedWrites_;
    }
    // The world matrix, kept from the last time it was asked for while neither this transform
    // (its pose or its parent) nor any ancestor has been written since: cars, wheels and routes
    // ask for the same chains many times a step. The kept matrix is the product localToWorld()
    // always made, so it is the same to the bit.
    const Mat4& worldMatrix() const;

    GameObject& owner_;
    Vec3 localPosition_{0, 0, 0};
    Quat localRotation_{1, 0, 0, 0};
    Vec3 localScale_{1, 1, 1};
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    mutable bool watched_ = false;
    inline static std::uint64_t watchedWrites_ = 0;
    inline static std::uint64_t hierarchyWrites_ = 0;
    std::uint64_t version_ = 0;                 // moves on with every write to this transform
    mutable Mat4 world_{1.0f};
    mutable std::uint64_t worldVersion_ = ~std::uint64_t{0}; // version_ that world_ was made from
    mutable std::uint64_t worldParentStamp_ = 0;             // the parent's worldStamp_ it was made from
    mutable std::uint64_t worldStamp_ = 0;                   // names this world_; unique across transforms
    inline static std::uint64_t worldStamps_ = 0;
};

} // namespace eng
