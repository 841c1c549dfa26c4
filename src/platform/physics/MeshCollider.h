#pragma once
#include <string>
#include <vector>

#include "platform/physics/Collider.h"
#include "platform/physics/PrimitiveMesh.h"

class btTriangleIndexVertexArray;
struct btTriangleInfoMap;

namespace eng {

// A triangle mesh: the explicit `vertices` and `indices` (three per triangle, object space), or,
// when `mesh` names a primitive (see PrimitiveMesh.h), that primitive built from `size`,
// `radius`, `height` and `segments`. Static meshes collide as exact triangle meshes, with the
// seams between neighbouring triangles smoothed so wheels and bodies roll over them without
// bumping. On a rigid body, as a trigger, or with `convex` set, the mesh collides as its convex
// hull.
class MeshCollider : public Collider {
    ENG_TYPE(MeshCollider)
public:
    ~MeshCollider() override;

    const std::vector<Vec3>& vertices() const { return vertices_; }
    const std::vector<int>& indices() const { return indices_; }
    void setMesh(std::vector<Vec3> vertices, std::vector<int> indices);
    const std::string& primitive() const { return mesh_; }
    void setPrimitive(std::string name, const PrimitiveParams& params);
    bool convex() const { return convex_; }
    void setConvex(bool convex);
    // The triangles the collider uses (the primitive's when one is named), unscaled.
    bool triangles(MeshData& out, std::string& error) const;

    std::unique_ptr<btCollisionShape> createShape(const Vec3& scale, bool convex) override;
    Vec3 shapeCenter() const override { return Vec3(0.0f); }
    float volume(const Vec3& scale) const override;

private:
    std::vector<Vec3> vertices_;
    std::vector<int> indices_;
    bool convex_ = false;
    std::string mesh_;
    Vec3 size_{1.0f};
    float radius_ = 0.5f;
    float height_ = 1.0f;
    int segments_ = 16;

    // Storage the triangle-mesh shape points into.
    std::vector<float> meshVertices_;
    std::vector<int> meshIndices_;
    std::unique_ptr<btTriangleIndexVertexArray> meshArray_;
    std::unique_ptr<btTriangleInfoMap> edgeInfo_;
};

} // namespace eng
