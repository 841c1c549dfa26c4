/*
 * Derives world poses from local ones by way of the parent chain, and turns world-space writes
 * back into local values. Only local values are the stored truth; the world matrix is a cache
 * checked by version and stamp numbers, so each write to the pose or the parent must be followed
 * by touched(). Reparenting also keeps the child lists and the hierarchy counter in step.
 */
#include "platform/core/Transform.h"

#include <algorithm>
#include <string>

#include "platform/core/GameObject.h"

namespace eng {

Mat4 Transform::localMatrix() const {
    Mat4 m = glm::translate(Mat4(1.0f), localPosition_);
    m *= glm::mat4_cast(localRotation_);
    return glm::scale(m, localScale_);
}

const Mat4& Transform::worldMatrix() const {
    // Must come before the stamp is read, since this call may rebuild the parent's matrix and give
    // it a new stamp.
    const Mat4* parentWorld = parent_ ? &parent_->worldMatrix() : nullptr;
    const std::uint64_t parentStamp = parent_ ? parent_->worldStamp_ : 0;
    // When a grandparent moves, its rebuild takes a new stamp, the parent then sees a mismatch and
    // takes one too, and so this matrix is rebuilt. Stamps start at 1, so 0 means no parent or not
    // yet built.
    if (worldVersion_ == version_ && worldParentStamp_ == parentStamp && worldStamp_ != 0) return world_;
    world_ = parentWorld ? *parentWorld * localMatrix() : localMatrix();
    worldVersion_ = version_;
    worldParentStamp_ = parentStamp;
    worldStamp_ = ++worldStamps_;
    return world_;
}

Vec3 Transform::position() const {
    return parent_ ? Vec3(parent_->worldMatrix() * Vec4(localPosition_, 1.0f)) : localPosition_;
}

Quat Transform::rotation() const {
    return parent_ ? glm::normalize(parent_->rotation() * localRotation_) : localRotation_;
}

// Multiplies axis by axis and leaves out the rotations between the levels.
Vec3 Transform::lossyScale() const {
    return parent_ ? parent_->lossyScale() * localScale_ : localScale_;
}

void Transform::setPosition(const Vec3& world) {
    localPosition_ = parent_ ? Vec3(glm::inverse(parent_->worldMatrix()) * Vec4(world, 1.0f)) : world;
    touched();
}

void Transform::setRotation(const Quat& world) {
    localRotation_ = parent_ ? glm::normalize(glm::inverse(parent_->rotation()) * world) : glm::normalize(world);
    touched();
}

Vec3 Transform::transformPoint(const Vec3& local) const { return Vec3(localToWorld() * Vec4(local, 1.0f)); }
Vec3 Transform::inverseTransformPoint(const Vec3& world) const { return Vec3(worldToLocal() * Vec4(world, 1.0f)); }

void Transform::translate(const Vec3& delta, bool worldSpace) {
    if (worldSpace) setPosition(position() + delta);
    else setPosition(position() + rotation() * delta);
}

void Transform::rotate(const Vec3& eulerDegrees, bool worldSpace) {
    const Quat q = quatFromEuler(eulerDegrees);
    // Multiplying on the left turns about the world axes, on the right about the object's own.
    if (worldSpace) setRotation(q * rotation());
    else setLocalRotation(localRotation_ * q);
}

void Transform::lookAt(const Vec3& worldTarget, const Vec3& up) {
    setRotation(lookRotation(worldTarget - position(), up));
}

void Transform::detachFromParent() {
    if (!parent_) return;
    auto& siblings = parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    parent_ = nullptr;
    ++hierarchyWrites_;
    touched();
}

void Transform::setParent(Transform* newParent, bool worldPositionStays) {
    if (newParent == parent_ || newParent == this) return;
    if (newParent && newParent->isChildOf(*this)) return; // would make a cycle
    // The world pose and the active state are read first, because detaching changes what they are
    // worked out from.
    const Vec3 p = position();
    const Quat r = rotation();
    const Vec3 s = lossyScale();
    const bool wasActive = owner_.activeInHierarchy();
    detachFromParent();
    parent_ = newParent;
    touched();
    if (newParent) {
        newParent->children_.push_back(this);
        ++hierarchyWrites_;
    }
    if (worldPositionStays) {
        setPosition(p);
        setRotation(r);
        const Vec3 ps = parent_ ? parent_->lossyScale() : Vec3(1.0f);
        // World scale 6 under a parent scale of 2 gives local 3; an axis where the parent has 0
        // keeps the world value instead of dividing.
        setLocalScale(Vec3(ps.x != 0 ? s.x / ps.x : s.x, ps.y != 0 ? s.y / ps.y : s.y, ps.z != 0 ? s.z / ps.z : s.z));
    }
    owner_.hierarchyChanged(wasActive);
}

Transform* Transform::child(int index) const {
    return index >= 0 && index < childCount() ? children_[static_cast<std::size_t>(index)] : nullptr;
}

// Follows names down through direct children, the first match winning: "Body/Wheel" looks for
// "Body" here, then "Wheel" below it. A name that is not found gives null.
Transform* Transform::find(const std::string& path) const {
    const Transform* cur = this;
    std::size_t start = 0;
    while (cur && start <= path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        const Transform* next = nullptr;
        for (Transform* c : cur->children_)
            if (c->owner_.name() == part) { next = c; break; }
        cur = next;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return const_cast<Transform*>(cur);
}

Transform& Transform::root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return *t;
}

int Transform::siblingIndex() const {
    if (!parent_) return 0;
    const auto& s = parent_->children_;
    return static_cast<int>(std::find(s.begin(), s.end(), this) - s.begin());
}

// Counts a transform as a child of itself.
bool Transform::isChildOf(const Transform& other) const {
    for (const Transform* t = this; t; t = t->parent_)
        if (t == &other) return true;
    return false;
}

} // namespace eng
