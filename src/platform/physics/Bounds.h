/*
 * Box arithmetic on a centre and half sizes: conversion from and to corners, and containment and
 * overlap tests done per axis on centre distances.
 */
#pragma once
#include <algorithm>

#include "platform/core/Math.h"

namespace eng {

// An axis-aligned box in world space, given by its centre and half sizes.
struct Bounds {
    Vec3 center{0.0f};
    Vec3 extents{0.0f};

    static Bounds fromMinMax(const Vec3& lo, const Vec3& hi) { return {(lo + hi) * 0.5f, (hi - lo) * 0.5f}; }
    Vec3 min() const { return center - extents; }
    Vec3 max() const { return center + extents; }
    Vec3 size() const { return extents * 2.0f; }
    bool contains(const Vec3& p) const {
        const Vec3 d = glm::abs(p - center);
        return d.x <= extents.x && d.y <= extents.y && d.z <= extents.z;
    }
    // Touching counts as overlap: on an axis with half sizes 1 and 2, centres 3 apart pass as 3 <=
    // 3.
    bool intersects(const Bounds& o) const {
        const Vec3 d = glm::abs(o.center - center);
        const Vec3 e = extents + o.extents;
        return d.x <= e.x && d.y <= e.y && d.z <= e.z;
    }
    Vec3 closestPoint(const Vec3& p) const { return glm::clamp(p, min(), max()); }
};

} // namespace eng
