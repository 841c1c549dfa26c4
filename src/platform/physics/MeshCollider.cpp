/*
 * Turns explicit triangles or a named primitive into a Bullet shape. triangles() picks the source
 * and checks explicit data; createShape() and volume() both start from it. createShape() then
 * builds either a convex hull, which holds its own points, or an exact triangle mesh, which points
 * into buffers owned by this component. Those buffers must therefore outlive the shape.
 */
#include "platform/physics/MeshCollider.h"

#include <algorithm>

#include <btBulletCollisionCommon.h>
#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletCollision/CollisionShapes/btTriangleInfoMap.h>

#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/physics/BulletMath.h"

namespace eng {

void MeshCollider::reflect(Fields<MeshCollider>& f) {
    f.inherit<Collider>()
        .field("vertices", &MeshCollider::vertices_)
        .field("indices", &MeshCollider::indices_)
        .field("convex", &MeshCollider::convex_)
        .field("mesh", &MeshCollider::mesh_)
        .field("size", &MeshCollider::size_)
        .field("radius", &MeshCollider::radius_)
        .field("height", &MeshCollider::height_)
        .field("segments", &MeshCollider::segments_);
}
ENG_REGISTER_COMPONENT(MeshCollider)

// The shape that points into the mesh storage goes first.
MeshCollider::~MeshCollider() { releaseShape(); }

void MeshCollider::setMesh(std::vector<Vec3> vertices, std::vector<int> indices) {
    vertices_ = std::move(vertices);
    indices_ = std::move(indices);
    // A leftover primitive name would take precedence over the new triangles.
    mesh_.clear();
    shapeChanged();
}

void MeshCollider::setPrimitive(std::string name, const PrimitiveParams& params) {
    mesh_ = std::move(name);
    size_ = params.size;
    radius_ = params.radius;
    height_ = params.height;
    segments_ = params.segments;
    shapeChanged();
}

void MeshCollider::setConvex(bool convex) {
    convex_ = convex;
    shapeChanged();
}

// A named primitive wins even when explicit vertices are present, since setPrimitive() leaves
// those in place. On failure `error` holds the reason and the caller decides whether to log it.
bool MeshCollider::triangles(MeshData& out, std::string& error) const {
    if (!mesh_.empty()) return makePrimitiveMesh(mesh_, {size_, radius_, height_, segments_}, out, error);
    if (vertices_.empty()) {
        error = "no vertices";
        return false;
    }
    if (indices_.empty() || indices_.size() % 3 != 0) {
        error = "index count " + std::to_string(indices_.size()) + " is not a positive multiple of 3";
        return false;
    }
    const int n = static_cast<int>(vertices_.size());
    // Bullet reads vertices by these indices without checking them, so a bad one must be stopped
    // here. With 3 vertices, 0 to 2 pass and 3 is refused.
    for (std::size_t i = 0; i < indices_.size(); ++i) {
        if (indices_[i] < 0 || indices_[i] >= n) {
            error = "index " + std::to_string(indices_[i]) + " at position " + std::to_string(i) +
                    " is outside the " + std::to_string(n) + " vertices";
            return false;
        }
    }
    out.vertices = vertices_;
    out.indices = indices_;
    return true;
}

std::unique_ptr<btCollisionShape> MeshCollider::createShape(const Vec3& scale, bool convex) {
    meshArray_.reset();
    edgeInfo_.reset();
    MeshData data;
    std::string error;
    if (!triangles(data, error)) {
        Log::error(gameObject().path() + ": MeshCollider: " + error + "; the collider is left out");
        return nullptr;
    }
    if (convex || convex_) {
        auto hull = std::make_unique<btConvexHullShape>();
        // Passing false puts off the bounding box update, which is done once after the loop
        // instead of for each point.
        for (const Vec3& v : data.vertices) hull->addPoint(toBt(v * scale), false);
        hull->recalcLocalAabb();
        hull->optimizeConvexHull();
        hull->setMargin(0.02f);
        return hull;
    }
    meshVertices_.clear();
    meshVertices_.reserve(data.vertices.size() * 3);
    for (const Vec3& v : data.vertices) {
        // The scale is baked into the vertices, so a new scale needs a new shape.
        const Vec3 s = v * scale;
        meshVertices_.insert(meshVertices_.end(), {s.x, s.y, s.z});
    }
    meshIndices_ = std::move(data.indices);
    // Bullet keeps these pointers rather than copying the data. The vectors are members for that
    // reason and must not be resized while the shape is in use.
    meshArray_ = std::make_unique<btTriangleIndexVertexArray>(
        static_cast<int>(meshIndices_.size() / 3), meshIndices_.data(), static_cast<int>(3 * sizeof(int)),
        static_cast<int>(data.vertices.size()), meshVertices_.data(), static_cast<int>(3 * sizeof(float)));
    auto shape = std::make_unique<btBvhTriangleMeshShape>(meshArray_.get(), true);
    edgeInfo_ = std::make_unique<btTriangleInfoMap>();
    // Stores the edge data in the map and attaches the map to the shape, which does not own it;
    // edgeInfo_ keeps it alive.
    btGenerateInternalEdgeInfo(shape.get(), edgeInfo_.get());
    return shape;
}

// An estimate from the box around the scaled vertices, not the enclosed volume: a mesh spanning 2
// by 1 by 3 counts as 6, whatever its form. Unusable data gives 0, without a log entry.
float MeshCollider::volume(const Vec3& scale) const {
    MeshData data;
    std::string error;
    if (!triangles(data, error) || data.vertices.empty()) return 0.0f;
    Vec3 lo(data.vertices.front() * scale), hi(lo);
    for (const Vec3& v : data.vertices) {
        // Scaling before comparing keeps lo below hi even when a scale component is negative.
        lo = glm::min(lo, v * scale);
        hi = glm::max(hi, v * scale);
    }
    const Vec3 d = hi - lo;
    return d.x * d.y * d.z;
}

} // namespace eng
