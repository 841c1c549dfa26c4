#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/core/Math.h"

namespace app {

// The CPU side of the world bend (the same formula as the vertex stages in RendererShaders), and
// the view maths the renderer needs around it: culling and fitting the shadow map.
struct WorldBend {
    eng::Mat4 view{1.0f};    // world to the bending camera's eye space (looking down -z)
    eng::Mat4 viewInv{1.0f};
    eng::Vec4 curvature{0.0f};
    float distance = 0.0f;

    // From the global shader values "_Curvature" and "_Distance".
    static WorldBend fromGlobals(const eng::Mat4& view);
    bool flat() const { return curvature.y == 0.0f && curvature.z == 0.0f; }
    // Where the vertex stage moves a world point.
    eng::Vec3 apply(const eng::Vec3& world) const;
};

// The six planes of a view-projection (normals inwards, plane.w the offset).
struct Frustum {
    eng::Vec4 planes[6];
    static Frustum fromViewProj(const eng::Mat4& viewProj);
    bool intersectsSphere(const eng::Vec3& centre, float radius) const;
};

// A directional light's view-projection that covers what a camera sees up to `shadowDistance`
// (bent as the camera bends it), snapped to whole shadow-map texels so that shadows do not
// shimmer while the camera moves.
eng::Mat4 fitShadow(const eng::Mat4& cameraView, float fovDegrees, float aspect, float nearClip, bool orthographic,
                    float orthoSize, float shadowDistance, const eng::Vec3& lightDirection, int mapSize,
                    const WorldBend& bend, float casterReach = 200.0f);

// The bend moves vertices, not pixels: a long flat face with only its corners would bend as one
// straight slab. Before upload, every edge longer than `maxEdge` is split at its midpoint (and
// the triangles round it re-cut) until none is left or `maxTriangles` is reached. The choice
// depends only on an edge's two end positions, so faces that share an edge split it alike and no
// cracks open between them.
struct BendVertex {
    eng::Vec3 position;
    eng::Vec3 normal;
    eng::Vec2 uv;
};
void splitLongEdges(std::vector<BendVertex>& vertices, std::vector<std::uint32_t>& indices, float maxEdge,
                    std::size_t maxTriangles);

} // namespace app
