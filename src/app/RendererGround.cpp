/*
 * Keeps the GPU copies of scene meshes and picks the one whose edges are short enough to follow
 * the bend of the world. meshFor() turns a mesh into a cached entry, shared between owners whose
 * content is equal, and bentBuffer() takes such an entry and returns its plain buffer, a version
 * with long edges split, or a grid laid round the camera. Owners hold the entries through meshes_,
 * while contents_ finds them by hash without keeping them alive. sweepCache() drops what dead
 * owners leave behind. Static scratch arrays tie this work to one thread.
 */
#include "app/Renderer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/RendererDetail.h"
#include "platform/render/Mesh.h"

namespace app {

using eng::Mat4;
using eng::Vec3;
using eng::Vec4;
using rdetail::scaleOf;

namespace {

// Most triangles one bent cut of a mesh may have.
constexpr std::size_t kBendTriangleLimit = 200000;

// FNV-1a over raw bytes: meshes of equal content share one upload.
std::uint64_t hashBytes(std::uint64_t h, const void* data, std::size_t n) {
    // The caller passes the running value in h, so hashing vertices and then indices gives one
    // hash over both.
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

void uploadBend(gl::MeshBuffer& buffer, const std::vector<BendVertex>& tess, const std::vector<std::uint32_t>& indices) {
    static std::vector<gl::Vertex> vertices; // reused between uploads (main thread only)
    vertices.resize(tess.size());
    for (std::size_t i = 0; i < tess.size(); ++i) {
        const BendVertex& t = tess[i];
        // A BendVertex carries no colour, so white is filled in for the fourth attribute.
        vertices[i] = gl::Vertex{{t.position.x, t.position.y, t.position.z}, {t.normal.x, t.normal.y, t.normal.z}, {t.uv.x, t.uv.y}, {1, 1, 1, 1}};
    }
    buffer.upload(vertices, indices);
}

// The bend moves a point at distance d from the camera by c·d²; a straight edge of length L then
// strays c·L²/4 at its middle. The longest edge that keeps within the tolerance, as a power of two
// (rounded down), or INT_MAX while the world is flat.
constexpr float kBendTolerance = 0.02f; // metres
// With c = 0.001 the edge is 2 * sqrt(20) = 8.94 m, log2 is 3.16, and the level is 3, meaning 8 m.
// The level does not go below 1, so under a very strong bend edges stay at 2 m even if that
// exceeds the tolerance.
int bendEdgeLevel(const WorldBend& b) {
    const float c = std::max(std::fabs(b.curvature.y), std::fabs(b.curvature.z));
    if (!(c > 0.0f)) return std::numeric_limits<int>::max();
    const float edge = 2.0f * std::sqrt(kBendTolerance / c);
    return std::max(1, static_cast<int>(std::floor(std::log2(edge))));
}

// Grounds wider than this are drawn as a grid round the camera while the world bends.
constexpr float kGroundGridMin = 256.0f;
constexpr float kGridCell = 4.0f;    // metres, near the camera
constexpr float kGridGrowth = 0.15f; // farther cells grow by this part of their distance

// Grid lines from `from` to `to` through `centre`: kGridCell apart near it, wider with distance.
void gridLines(float from, float to, float centre, std::vector<float>& out) {
    // From 0 to 20 with the centre at 10 this gives 0, 2, 6, 10, 14, 18, 20. Steps start to widen
    // beyond about 27 m from the centre, where 0.15 of the distance passes 4 m; at 40 m the step
    // is 6 m.
    out.clear();
    if (!(to > from)) {
        // An empty range still yields two lines, so the grid has cells, though of no area.
        out = {from, from};
        return;
    }
    centre = std::clamp(centre, from, to);
    std::vector<float> below;
    for (float x = centre; x > from;) {
        below.push_back(x);
        x -= std::max(kGridCell, (centre - x) * kGridGrowth);
    }
    out.push_back(from);
    // The lines were collected outward from the centre, hence the reverse walk. One within a
    // millimetre of the edge is dropped to avoid a sliver of a cell.
    for (auto it = below.rbegin(); it != below.rend(); ++it)
        if (*it > from + 1e-3f) out.push_back(*it);
    for (float x = centre;;) {
        x += std::max(kGridCell, (x - centre) * kGridGrowth);
        if (x >= to - 1e-3f) break;
        out.push_back(x);
    }
    out.push_back(to);
}

} // namespace

// Returns the entry for this owner, rebuilding it when the mesh seems changed. The pointer belongs
// to the cache: a later rebuild for the same owner or a sweep may free the entry.
const Renderer::MeshEntry* Renderer::meshFor(const eng::Object& owner, const eng::Mesh& mesh) {
    CachedMesh& c = meshes_[&owner];
    // The lifetime check catches a new object at a dead one's address. Changes are noticed by
    // storage address, counts and bounds, so an edit in place that alters none of these keeps the
    // old upload.
    const bool stale = !c.entry || c.life.expired() || c.life.lock() != owner.lifetime() || c.data != mesh.vertices.data() ||
                       c.vertexCount != mesh.vertices.size() || c.indexCount != mesh.indices.size() ||
                       c.boundsMin != mesh.boundsMin || c.boundsMax != mesh.boundsMax;
    if (stale) {
        std::vector<BendVertex> tess(mesh.vertices.size());
        const bool hasNormals = mesh.normals.size() == mesh.vertices.size();
        const bool hasUvs = mesh.uvs.size() == mesh.vertices.size();
        for (std::size_t i = 0; i < mesh.vertices.size(); ++i)
            tess[i] = {mesh.vertices[i], hasNormals ? mesh.normals[i] : Vec3(0, 1, 0), hasUvs ? mesh.uvs[i] : eng::Vec2(0.0f)};
        std::vector<std::uint32_t> indices = mesh.indices;
        // An index past the last vertex would make the GPU read outside the buffer.
        std::erase_if(indices, [n = tess.size()](std::uint32_t i) { return i >= n; });
        // Keeps whole triangles: 8 indices become 6.
        indices.resize(indices.size() / 3 * 3);
        std::uint64_t h = 14695981039346656037ull;
        h = hashBytes(h, tess.data(), tess.size() * sizeof(BendVertex));
        h = hashBytes(h, indices.data(), indices.size() * sizeof(std::uint32_t));
        std::shared_ptr<MeshEntry> entry;
        if (auto it = contents_.find(h); it != contents_.end()) entry = it->second.lock();
        // The hash alone does not decide: vertex count and indices must match as well before an
        // upload is shared.
        if (!entry || entry->vertices.size() != tess.size() || entry->indices != indices) {
            entry = std::make_shared<MeshEntry>();
            uploadBend(entry->buffer, tess, indices);
            entry->boundsMin = mesh.boundsMin;
            entry->boundsMax = mesh.boundsMax;
            // Two triangles, no height and normals pointing up: such a mesh can be replaced by a
            // grid without changing its shape.
            entry->flatQuad = indices.size() == 6 && mesh.boundsMax.y == mesh.boundsMin.y &&
                              std::all_of(tess.begin(), tess.end(), [](const BendVertex& v) { return v.normal.y > 0.99f; });
            entry->vertices = std::move(tess);
            entry->indices = std::move(indices);
            contents_[h] = entry;
            ++stats_.meshUploads;
        }
        // The owner's reference is what keeps the entry alive, as contents_ holds it weakly. The
        // entry replaced here is freed with its GL buffers if no other owner shares it.
        c.entry = std::move(entry);
        c.life = owner.lifetime();
        c.data = mesh.vertices.data();
        c.vertexCount = mesh.vertices.size();
        c.indexCount = mesh.indices.size();
        c.boundsMin = mesh.boundsMin;
        c.boundsMax = mesh.boundsMax;
    }
    return c.entry.get();
}

const gl::MeshBuffer* Renderer::bentBuffer(MeshEntry& e, const Mat4& model, const WorldBend& bend, const Vec3& eye, float reach,
                                           bool& ground) {
    const Vec3 scale = scaleOf(model);
    const Vec3 extent = (e.boundsMax - e.boundsMin) * scale;
    const float longest = std::max({extent.x, extent.y, extent.z});
    // Set before the early returns, so the caller learns that this is a ground even when the plain
    // buffer is used. Both sides must exceed the limit: 1000 x 200 does not count.
    ground = e.flatQuad && std::min(extent.x, extent.z) > kGroundGridMin;
    if (bend.flat()) return &e.buffer;
    const int level = bendEdgeLevel(bend);
    const float edge = std::ldexp(1.0f, level);
    if (longest <= edge) return &e.buffer;
    // Keeps the divisions by s below finite when the model is scaled to zero along an axis.
    const Vec3 s = glm::max(scale, Vec3(1e-6f));
    if (ground) {
        // Lines in scaled (metre) units of the plane, centred where the camera stands above it.
        const Vec3 local = Vec3(glm::inverse(model) * Vec4(eye, 1.0f)) * s;
        const Vec3 lo = e.boundsMin * s, hi = e.boundsMax * s;
        const float r = std::max(reach, kGridCell);
        // The camera is snapped to 4 m cells, so the grid is rebuilt when it enters another cell
        // and not at each movement: 10.5 gives cell 2 and a centre at 8. Reach counts in whole
        // metres and scale in sixteenths.
        const std::array<int, 5> key{static_cast<int>(std::floor(local.x / kGridCell)), static_cast<int>(std::floor(local.z / kGridCell)),
                                     static_cast<int>(r), static_cast<int>(std::lround(s.x * 16.0f)), static_cast<int>(std::lround(s.z * 16.0f))};
        if (e.grid.empty() || key != e.gridKey) {
            static std::vector<float> xs, zs;
            const float cx = static_cast<float>(key[0]) * kGridCell, cz = static_cast<float>(key[1]) * kGridCell;
            gridLines(std::max(lo.x, cx - r), std::min(hi.x, cx + r), cx, xs);
            gridLines(std::max(lo.z, cz - r), std::min(hi.z, cz + r), cz, zs);
            std::vector<BendVertex> verts;
            std::vector<std::uint32_t> idx;
            verts.reserve(xs.size() * zs.size());
            const float y = e.boundsMin.y;
            // Positions are divided by the scale because the model matrix applies it again.
            // Texture coordinates run from 0 to 1 over the whole ground, not over the part within
            // reach, so the picture stays put as the grid moves: on a ground from -500 to 500, x =
            // 250 gives 0.75.
            for (float z : zs)
                for (float x : xs)
                    verts.push_back({Vec3(x / s.x, y, z / s.z), Vec3(0, 1, 0),
                                     eng::Vec2((x - lo.x) / std::max(hi.x - lo.x, 1e-6f), (z - lo.z) / std::max(hi.z - lo.z, 1e-6f))});
            const auto nx = static_cast<std::uint32_t>(xs.size());
            for (std::uint32_t j = 0; j + 1 < zs.size(); ++j)
                for (std::uint32_t i = 0; i + 1 < nx; ++i) {
                    const std::uint32_t a = j * nx + i, b = a + 1, c = a + nx, d = c + 1;
                    idx.insert(idx.end(), {a, c, b, b, c, d}); // facing up
                }
            // An entry holds one grid, so a buffer returned earlier for the same entry now has
            // this content; draw it before asking again.
            uploadBend(e.grid, verts, idx);
            e.gridKey = key;
        }
        return &e.grid;
    }
    // Cuts are kept per bend level and per scale in hundredths, so scales of 1.0 and 1.004 share
    // one.
    const std::array<int, 4> key{level, static_cast<int>(std::lround(s.x * 100.0f)), static_cast<int>(std::lround(s.y * 100.0f)),
                                 static_cast<int>(std::lround(s.z * 100.0f))};
    auto [it, fresh] = e.bent.try_emplace(key);
    if (fresh) {
        std::vector<BendVertex> verts = e.vertices;
        std::vector<std::uint32_t> idx = e.indices;
        // The edge limit is in metres, so the vertices are scaled before the split and scaled back
        // after it, leaving the size to the model matrix.
        for (BendVertex& v : verts) v.position *= s; // split in metres
        splitLongEdges(verts, idx, edge, kBendTriangleLimit);
        for (BendVertex& v : verts) v.position /= s;
        uploadBend(it->second, verts, idx);
        ++stats_.meshUploads;
    }
    return &it->second;
}

void Renderer::sweepCache() {
    for (auto it = meshes_.begin(); it != meshes_.end();) {
        // An owner may be marked dead while something still holds its lifetime record, so both are
        // checked.
        if (it->second.life.expired() || !it->second.life.lock()->alive) it = meshes_.erase(it);
        else ++it;
    }
    // Runs after the loop because erasing owners is what lets the weak references here expire.
    std::erase_if(contents_, [](const auto& kv) { return kv.second.expired(); });
}

} // namespace app
