/*
 * Finds the MeshFilter on the same object and turns its mesh's local bounds into a world-space
 * box.
 */
#include "platform/render/MeshRenderer.h"

#include "platform/core/GameObject.h"
#include "platform/render/MeshFilter.h"

namespace eng {

void MeshRenderer::reflect(Fields<MeshRenderer>& f) { f.inherit<Renderer>(); }
ENG_REGISTER_COMPONENT(MeshRenderer)

MeshFilter* MeshRenderer::filter() const { return gameObject().getComponent<MeshFilter>(filter_); }

bool MeshRenderer::worldBounds(Vec3& min, Vec3& max) const {
    MeshFilter* f = filter();
    // On false, min and max are left as they were.
    if (!f) return false;
    const Mesh& m = f->mesh();
    if (m.empty()) return false;
    const Mat4 w = transform().localToWorld();
    // Bits 0, 1 and 2 of i choose max or min for x, y and z: i = 5 is (max, min, max). Rotation
    // can make any corner the outermost, so all eight are transformed.
    for (int i = 0; i < 8; ++i) {
        const Vec3 corner((i & 1) ? m.boundsMax.x : m.boundsMin.x, (i & 2) ? m.boundsMax.y : m.boundsMin.y,
                          (i & 4) ? m.boundsMax.z : m.boundsMin.z);
        const Vec3 p = Vec3(w * Vec4(corner, 1.0f));
        if (i == 0) min = max = p;
        min = glm::min(min, p);
        max = glm::max(max, p);
    }
    return true;
}

} // namespace eng
