/*
 * Turns a MeshParams record into triangle geometry. Mesh::build picks a generator by the primitive
 * name; the generator checks its measures, then appends through Builder to the Mesh that build is
 * filling, while custom lists are checked and copied straight in. Generators add vertices before
 * the triangles that use them, because Builder::tri reads positions and normals back to settle the
 * winding. Bad input ends in a DataError, which tryBuild turns into false and a message. Bounds
 * are worked out last, once the vertices are in place.
 */
#include "platform/render/Mesh.h"

#include <cmath>
#include <numbers>

namespace eng {

// The strings are the keys that data uses, so renaming one breaks existing records. MeshAsset
// takes this same list over through inherit, and MeshFilter nests it under "mesh".
void MeshParams::reflect(Fields<MeshParams>& f) {
    f.field("primitive", &MeshParams::primitive)
        .field("size", &MeshParams::size)
        .field("radius", &MeshParams::radius)
        .field("innerRadius", &MeshParams::innerRadius)
        .field("height", &MeshParams::height)
        .field("length", &MeshParams::length)
        .field("width", &MeshParams::width)
        .field("thickness", &MeshParams::thickness)
        .field("angle", &MeshParams::angle)
        .field("offset", &MeshParams::offset)
        .field("segments", &MeshParams::segments)
        .field("rings", &MeshParams::rings)
        .field("subdivisions", &MeshParams::subdivisions)
        .field("vertices", &MeshParams::vertices)
        .field("normals", &MeshParams::normals)
        .field("uvs", &MeshParams::uvs)
        .field("indices", &MeshParams::indices);
}

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
// Bounds the work one record can ask for: a plane with 512 subdivisions already has 513 x 513 =
// 263169 vertices and 524288 triangles.
constexpr int kMaxSegments = 512;

// Appends vertices and triangles; each triangle is wound so that its face agrees with the
// normals of its corners.
struct Builder {
    Mesh& m;

    // Keeps the three vertex lists the same length and returns the new index. The normal may come
    // in at any length except zero, which would not normalize.
    std::uint32_t vertex(const Vec3& p, const Vec3& n, const Vec2& uv) {
        m.vertices.push_back(p);
        m.normals.push_back(glm::normalize(n));
        m.uvs.push_back(uv);
        return static_cast<std::uint32_t>(m.vertices.size() - 1);
    }
    void tri(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        // The cross product of two edges is perpendicular to the triangle, and its direction tells
        // which way the corners run.
        const Vec3 g = glm::cross(m.vertices[b] - m.vertices[a], m.vertices[c] - m.vertices[a]);
        if (glm::dot(g, g) <= 0.0f) return; // no area, nothing to draw or collide with
        const Vec3 n = m.normals[a] + m.normals[b] + m.normals[c];
        // Lets callers list corners in either direction. For (0,0,0), (1,0,0), (0,1,0) with
        // normals along -z, g is (0,0,1), the dot product is negative, and b and c change places.
        if (glm::dot(g, n) < 0) std::swap(b, c);
        m.indices.push_back(a);
        m.indices.push_back(b);
        m.indices.push_back(c);
    }
    // Corners in order round the quad.
    void quad(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
        // Split along the a-c diagonal; each half settles its own winding and is dropped on its
        // own when it has no area.
        tri(a, b, c);
        tri(a, c, d);
    }
    // A flat four-cornered face.
    void face(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d, const Vec3& n) {
        // Each face gets four vertices of its own, so adjoining faces share no normals and the
        // edge between them stays hard. The indices run on from i because nothing else is appended
        // in between.
        const std::uint32_t i = vertex(a, n, {0, 0});
        vertex(b, n, {1, 0});
        vertex(c, n, {1, 1});
        vertex(d, n, {0, 1});
        quad(i, i + 1, i + 2, i + 3);
    }
    // A grid of (cols + 1) x (rows + 1) vertices from f(u, v) with u, v in 0..1; returns the first.
    template <class F>
    std::uint32_t grid(int cols, int rows, F&& f) {
        // The builder may already hold other parts, so the grid's indices start from here and not
        // from 0.
        const std::uint32_t first = static_cast<std::uint32_t>(m.vertices.size());
        for (int j = 0; j <= rows; ++j)
            for (int i = 0; i <= cols; ++i) {
                // Both counts must be at least 1, or this divides by zero; callers pass a checked
                // segment count or a literal 1. The last column gets u = 1 exactly, so a closed
                // wall repeats its first column there and the texture does not run backwards
                // across the seam.
                const float u = static_cast<float>(i) / static_cast<float>(cols);
                const float v = static_cast<float>(j) / static_cast<float>(rows);
                Vec3 p, n;
                Vec2 uv;
                f(u, v, p, n, uv);
                vertex(p, n, uv);
            }
        // Vertices lie row after row, cols + 1 to a row: with 24 columns, at(0, 1) is first + 25.
        const auto at = [&](int i, int j) { return first + static_cast<std::uint32_t>(j * (cols + 1) + i); };
        for (int j = 0; j < rows; ++j)
            for (int i = 0; i < cols; ++i) quad(at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1));
        return first;
    }
};

void need(bool ok, const std::string& what) {
    // The generators carry on as if the check held, so they rely on dataError leaving by
    // exception.
    if (!ok) dataError(what);
}
void positive(float v, const char* name) {
    // The finite test is there for infinity, which would pass v > 0 and spoil the positions.
    need(std::isfinite(v) && v > 0, std::string(name) + " must be more than 0");
}
void segmentCount(int v, int least, const char* name) {
    need(v >= least && v <= kMaxSegments, std::string(name) + " must be " + std::to_string(least) + " to " + std::to_string(kMaxSegments));
}

void box(Builder& b, const MeshParams& p) {
    positive(p.size.x, "size x");
    positive(p.size.y, "size y");
    positive(p.size.z, "size z");
    const Vec3 h = p.size * 0.5f;
    // Visits the six faces as axis and sign, with the two other axes spanning the face. For size
    // (2, 4, 6), axis 0 and sign 1 give the face at x = 1, reaching 2 either way in y and 3 in z.
    for (int axis = 0; axis < 3; ++axis)
        for (int sign = -1; sign <= 1; sign += 2) {
            Vec3 n(0), u(0), v(0);
            n[axis] = static_cast<float>(sign);
            u[(axis + 1) % 3] = 1;
            v[(axis + 2) % 3] = 1;
            const Vec3 c = n * h[axis];
            const Vec3 du = u * h[(axis + 1) % 3], dv = v * h[(axis + 2) % 3];
            b.face(c - du - dv, c + du - dv, c + du + dv, c - du + dv, n);
        }
}

void wedge(Builder& b, const MeshParams& p) {
    positive(p.size.x, "size x");
    positive(p.size.y, "size y");
    positive(p.size.z, "size z");
    const float x = p.size.x * 0.5f, y = p.size.y * 0.5f, z = p.size.z * 0.5f;
    b.face({-x, -y, -z}, {x, -y, -z}, {x, -y, z}, {-x, -y, z}, {0, -1, 0});   // bottom
    b.face({-x, -y, z}, {x, -y, z}, {x, y, z}, {-x, y, z}, {0, 0, 1});        // high end
    // The slope runs along (0, size.y, size.z), and (0, size.z, -size.y) is at right angles to
    // that and points up and back. Builder::vertex brings it to unit length.
    b.face({-x, -y, -z}, {x, -y, -z}, {x, y, z}, {-x, y, z}, {0, p.size.z, -p.size.y}); // slope
    // The sides are triangles, so they bypass face(). The same corner order serves both, since
    // tri() turns the one that would face inwards.
    for (int sign = -1; sign <= 1; sign += 2) {
        const float sx = static_cast<float>(sign) * x;
        const Vec3 n(static_cast<float>(sign), 0, 0);
        const std::uint32_t i = b.vertex({sx, -y, -z}, n, {0, 0});
        b.vertex({sx, -y, z}, n, {1, 0});
        b.vertex({sx, y, z}, n, {1, 1});
        b.tri(i, i + 1, i + 2);
    }
}

// A disc of `n` segments at height y facing `ny` (+1 or -1).
void disc(Builder& b, float r, float y, float ny, int n) {
    const std::uint32_t c = b.vertex({0, y, 0}, {0, ny, 0}, {0.5f, 0.5f});
    // Goes to n inclusive: the rim has n + 1 vertices after the centre, the last at the same place
    // as the first, so the final triangle can use c + 1 + n without wrapping round.
    for (int i = 0; i <= n; ++i) {
        const float a = 2 * kPi * static_cast<float>(i) / static_cast<float>(n);
        b.vertex({r * std::cos(a), y, r * std::sin(a)}, {0, ny, 0}, {0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)});
    }
    for (int i = 0; i < n; ++i) b.tri(c, c + 1 + static_cast<std::uint32_t>(i), c + 2 + static_cast<std::uint32_t>(i));
}

void cylinder(Builder& b, const MeshParams& p) {
    positive(p.radius, "radius");
    positive(p.height, "height");
    segmentCount(p.segments, 3, "segments");
    const float r = p.radius, hy = p.height * 0.5f;
    // The wall has its own rim vertices with outward normals, and the discs add theirs facing up
    // and down, which keeps the rims sharp.
    b.grid(p.segments, 1, [&](float u, float v, Vec3& pos, Vec3& n, Vec2& uv) {
        const float a = 2 * kPi * u;
        n = {std::cos(a), 0, std::sin(a)};
        pos = {r * n.x, -hy + v * p.height, r * n.z};
        uv = {u, v};
    });
    disc(b, r, hy, 1, p.segments);
    disc(b, r, -hy, -1, p.segments);
}

// Latitude rings from the top pole down: each ring is (polar angle, centre height).
void lathe(Builder& b, float r, int segments, const std::vector<std::pair<float, float>>& ringsAt) {
    // Needs at least two rings, with the first at the top pole and the last at the bottom one,
    // because the triangle loop leaves out half a quad at each end.
    const int rows = static_cast<int>(ringsAt.size()) - 1;
    const std::uint32_t first = static_cast<std::uint32_t>(b.m.vertices.size());
    for (int j = 0; j <= rows; ++j) {
        const auto [theta, cy] = ringsAt[static_cast<std::size_t>(j)];
        for (int i = 0; i <= segments; ++i) {
            const float phi = 2 * kPi * static_cast<float>(i) / static_cast<float>(segments);
            // The normal depends on the angles alone; the centre height shifts only the position.
            // That is how a capsule moves its two halves apart and keeps them smooth.
            const Vec3 n{std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)};
            b.vertex(Vec3(0, cy, 0) + r * n, n, {static_cast<float>(i) / static_cast<float>(segments), 1.0f - static_cast<float>(j) / static_cast<float>(rows)});
        }
    }
    const auto at = [&](int i, int j) { return first + static_cast<std::uint32_t>(j * (segments + 1) + i); };
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < segments; ++i) {
            // At the poles one edge of the quad has no length; only its real triangle is kept.
            if (j > 0) b.tri(at(i, j), at(i + 1, j), at(i + 1, j + 1));
            // The area test in tri() can't be relied on here: sin of a float pi is not quite 0, so
            // the bottom pole's vertices differ slightly and would leave slivers.
            if (j < rows - 1) b.tri(at(i, j), at(i + 1, j + 1), at(i, j + 1));
        }
}

void sphere(Builder& b, const MeshParams& p) {
    positive(p.radius, "radius");
    segmentCount(p.segments, 3, "segments");
    segmentCount(p.rings, 2, "rings");
    std::vector<std::pair<float, float>> rings;
    // Equal steps from pole to pole about one centre: 12 rings give 13 entries, 15 degrees apart.
    for (int j = 0; j <= p.rings; ++j) rings.emplace_back(kPi * static_cast<float>(j) / static_cast<float>(p.rings), 0.0f);
    lathe(b, p.radius, p.segments, rings);
}

void capsule(Builder& b, const MeshParams& p) {
    positive(p.radius, "radius");
    need(std::isfinite(p.height) && p.height >= 2 * p.radius, "height must be at least twice the radius");
    segmentCount(p.segments, 3, "segments");
    segmentCount(p.rings, 1, "rings");
    // Distance from the middle to the centre of each rounded end. Height 2 and radius 0.5 give
    // 0.5; a height of exactly twice the radius gives 0, which is a sphere.
    const float c = p.height * 0.5f - p.radius;
    std::vector<std::pair<float, float>> rings;
    // The equator is entered twice, at the end of this half with centre c and at the start of the
    // next with -c. The band that lathe draws between those two entries is the straight wall.
    for (int j = 0; j <= p.rings; ++j) rings.emplace_back(0.5f * kPi * static_cast<float>(j) / static_cast<float>(p.rings), c);
    for (int j = 0; j <= p.rings; ++j)
        rings.emplace_back(0.5f * kPi + 0.5f * kPi * static_cast<float>(j) / static_cast<float>(p.rings), -c);
    lathe(b, p.radius, p.segments, rings);
}

void plane(Builder& b, const MeshParams& p) {
    positive(p.size.x, "size x");
    positive(p.size.z, "size z");
    segmentCount(p.subdivisions, 1, "subdivisions");
    // Only size x and z are checked and used; size y has no effect on a plane.
    b.grid(p.subdivisions, p.subdivisions, [&](float u, float v, Vec3& pos, Vec3& n, Vec2& uv) {
        pos = {(u - 0.5f) * p.size.x, 0, (v - 0.5f) * p.size.z};
        n = {0, 1, 0};
        uv = {u, v};
    });
}

void quad(Builder& b, const MeshParams& p) {
    positive(p.size.x, "size x");
    positive(p.size.y, "size y");
    const float x = p.size.x * 0.5f, y = p.size.y * 0.5f;
    b.face({-x, -y, 0}, {x, -y, 0}, {x, y, 0}, {-x, y, 0}, {0, 0, -1});
}

void tube(Builder& b, const MeshParams& p) {
    positive(p.radius, "radius");
    positive(p.innerRadius, "innerRadius");
    need(p.innerRadius < p.radius, "innerRadius must be less than radius");
    positive(p.length, "length");
    need(std::isfinite(p.angle) && p.angle > 0 && p.angle <= 360, "angle must be more than 0 and at most 360");
    segmentCount(p.segments, 3, "segments");
    const float sweep = glm::radians(p.angle);
    // Centres the kept wall on -90 degrees, which is -y. An angle of 180 starts at -180 and ends
    // at 0, leaving the upper half open.
    const float start = -0.5f * kPi - 0.5f * sweep;
    const float hz = p.length * 0.5f;
    const auto dir = [&](float u) {
        const float a = start + sweep * u;
        return Vec3(std::cos(a), std::sin(a), 0);
    };
    for (int side = 0; side < 2; ++side) {
        const float r = side == 0 ? p.radius : p.innerRadius;
        const float facing = side == 0 ? 1.0f : -1.0f; // the inside faces the axis
        b.grid(p.segments, 1, [&](float u, float v, Vec3& pos, Vec3& n, Vec2& uv) {
            n = facing * dir(u);
            pos = r * dir(u) + Vec3(0, 0, -hz + v * p.length);
            uv = {u, v};
        });
    }
    // Closes the wall's thickness at both ends with flat rings, where v runs from the inner radius
    // to the outer.
    for (int end = -1; end <= 1; end += 2) {
        const float z = static_cast<float>(end) * hz;
        b.grid(p.segments, 1, [&](float u, float v, Vec3& pos, Vec3& n, Vec2& uv) {
            const float r = p.innerRadius + v * (p.radius - p.innerRadius);
            pos = r * dir(u) + Vec3(0, 0, z);
            n = {0, 0, static_cast<float>(end)};
            uv = {u, v};
        });
    }
    // A full turn meets itself and needs no more faces. Anything less leaves two cut edges to
    // close, at u = 0 and u = 1.
    if (p.angle < 360) {
        for (int edge = 0; edge < 2; ++edge) {
            const float u = static_cast<float>(edge);
            const Vec3 d = dir(u);
            const Vec3 tangent(-d.y, d.x, 0); // direction of the sweep
            // Each cut faces away from the wall: against the sweep where it starts, along it where
            // it ends.
            const Vec3 n = edge == 0 ? -tangent : tangent;
            b.face(p.innerRadius * d + Vec3(0, 0, -hz), p.radius * d + Vec3(0, 0, -hz), p.radius * d + Vec3(0, 0, hz),
                   p.innerRadius * d + Vec3(0, 0, hz), n);
        }
    }
}

void loop(Builder& b, const MeshParams& p) {
    positive(p.radius, "radius");
    positive(p.width, "width");
    positive(p.thickness, "thickness");
    need(std::isfinite(p.angle) && p.angle > 0 && p.angle <= 720, "angle must be more than 0 and at most 720");
    need(std::isfinite(p.offset), "offset must be a number");
    segmentCount(p.segments, 1, "segments");
    const float sweep = glm::radians(p.angle);
    const float R = p.radius, t = p.thickness, hw = p.width * 0.5f;
    // The angle check above keeps sweep over 0, so the division holds. An offset of 6 over 720
    // degrees shifts the road by 3 in each whole turn.
    const float shear = p.offset / sweep; // sideways shift per radian of turn
    // A point of the road's cross-section at turn `a`: x across the road, r from the centre.
    const auto at = [&](float x, float r, float a) { return Vec3(x + shear * a, R - r * std::cos(a), r * std::sin(a)); };
    // Length of the drive surface. The long strips all use it for their texture, so their marks
    // line up along the road.
    const float arc = R * sweep;
    for (int side = 0; side < 2; ++side) {
        const float r = side == 0 ? R : R + t;
        const float facing = side == 0 ? 1.0f : -1.0f; // the drive surface faces the centre
        b.grid(1, p.segments, [&](float u, float v, Vec3& pos, Vec3& n, Vec2& uv) {
            const float a = v * sweep;
            pos = at(-hw + u * p.width, r, a);
            // The sideways shift doesn't tilt this normal, because the shift runs along x, which
            // already lies in the surface.
            n = facing * Vec3(0, std::cos(a), -std::sin(a));
            // Dividing by the width keeps the texture square on the drive surface: radius 10,
            // width 4 and a whole turn give about 62.8 / 4 = 15.7 repeats.
            uv = {u, v * arc / p.width};
        });
    }
    for (int edge = -1; edge <= 1; edge += 2) {
        const float x = static_cast<float>(edge) * hw;
        b.grid(1, p.segments, [&](float u, float v, Vec3& pos, Vec3& n, Vec2& uv) {
            const float a = v * sweep;
            const float r = R + u * t;
            pos = at(x, r, a);
            // The road drifts sideways as it turns, so its edge walls lean. This vector is at
            // right angles to both the radius and the sheared direction of travel; with no offset
            // it is plain x.
            n = static_cast<float>(edge) * Vec3(r, -shear * std::sin(a), -shear * std::cos(a));
            uv = {u, v * arc / p.width};
        });
    }
    for (int end = 0; end < 2; ++end) {
        const float a = end == 0 ? 0.0f : sweep;
        // The end faces look back along the road at its start, which is -z, and onward at its
        // finish.
        const Vec3 n = (end == 0 ? -1.0f : 1.0f) * Vec3(0, std::sin(a), std::cos(a));
        b.face(at(-hw, R, a), at(hw, R, a), at(hw, R + t, a), at(-hw, R + t, a), n);
    }
}

void custom(Mesh& m, const MeshParams& p) {
    // Everything is checked before anything is copied. An empty index list passes and gives a mesh
    // without triangles.
    need(!p.vertices.empty(), "a custom mesh needs vertices");
    need(p.indices.size() % 3 == 0, "indices must come in threes (one triangle each)");
    need(p.normals.empty() || p.normals.size() == p.vertices.size(), "normals must be one per vertex");
    need(p.uvs.empty() || p.uvs.size() == p.vertices.size(), "uvs must be one per vertex");
    for (std::size_t i = 0; i < p.indices.size(); ++i) {
        const int ix = p.indices[i];
        // The sign is tested first, because a negative index cast to size_t would become a huge
        // number.
        need(ix >= 0 && static_cast<std::size_t>(ix) < p.vertices.size(),
             "index " + std::to_string(i) + " (" + std::to_string(ix) + ") is not a vertex");
    }
    for (const Vec3& v : p.vertices) need(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z), "vertices must be numbers");
    // Bypasses Builder, so the triangles keep the winding given in the data and those without area
    // stay in.
    m.vertices = p.vertices;
    m.uvs = p.uvs.empty() ? std::vector<Vec2>(p.vertices.size(), Vec2(0)) : p.uvs;
    m.indices.assign(p.indices.begin(), p.indices.end());
    if (p.normals.empty()) {
        // Reads the vertices and indices of m, so both must be filled in before this.
        m.recalculateNormals();
    } else {
        m.normals.clear();
        for (const Vec3& n : p.normals) {
            const float len = glm::length(n);
            // A zero or non-finite normal can't be scaled to unit length, so it becomes straight
            // up.
            m.normals.push_back(len > 0 && std::isfinite(len) ? n / len : Vec3(0, 1, 0));
        }
    }
}

} // namespace

const std::vector<std::string>& Mesh::primitiveNames() {
    // The alias "ramp", which build also accepts, is not listed here.
    static const std::vector<std::string> names{"box", "wedge", "cylinder", "sphere", "capsule", "plane", "quad", "tube", "loop", "custom"};
    return names;
}

Mesh Mesh::build(const MeshParams& p) {
    Mesh m;
    Builder b{m};
    // Names must match exactly, including case. An empty name counts as custom when vertices are
    // given, so such a record may leave the primitive out.
    const std::string& kind = p.primitive;
    if (kind == "box") box(b, p);
    else if (kind == "wedge" || kind == "ramp") wedge(b, p);
    else if (kind == "cylinder") cylinder(b, p);
    else if (kind == "sphere") sphere(b, p);
    else if (kind == "capsule") capsule(b, p);
    else if (kind == "plane") plane(b, p);
    else if (kind == "quad") quad(b, p);
    else if (kind == "tube") tube(b, p);
    else if (kind == "loop") loop(b, p);
    else if (kind == "custom" || (kind.empty() && !p.vertices.empty())) custom(m, p);
    else dataError("unknown mesh primitive \"" + kind + "\"");
    m.recalculateBounds();
    return m;
}

bool Mesh::tryBuild(const MeshParams& p, Mesh& out, std::string& problem) {
    try {
        // When build throws, the assignment never happens, so out keeps its earlier mesh.
        // Exceptions other than DataError pass through to the caller.
        out = build(p);
        return true;
    } catch (const DataError& e) {
        problem = e.what();
        return false;
    }
}

void Mesh::recalculateBounds() {
    if (vertices.empty()) {
        boundsMin = boundsMax = Vec3(0);
        return;
    }
    // Starts from a real vertex and not from zero, so a mesh lying between x = 5 and 7 doesn't get
    // a box stretched to the origin.
    boundsMin = boundsMax = vertices.front();
    for (const Vec3& v : vertices) {
        boundsMin = glm::min(boundsMin, v);
        boundsMax = glm::max(boundsMax, v);
    }
}

void Mesh::recalculateNormals() {
    std::vector<Vec3> sum(vertices.size(), Vec3(0));
    // An incomplete triple at the end is passed over. Indices are used without a range check, so
    // each must be below vertices.size().
    for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
        const std::uint32_t a = indices[i], b = indices[i + 1], c = indices[i + 2];
        // Left unscaled on purpose of the weighting: right triangles with legs of 2 and of 1 add
        // vectors of length 4 and 1, so the larger one counts four times as much.
        const Vec3 n = glm::cross(vertices[b] - vertices[a], vertices[c] - vertices[a]); // length = 2 x area
        sum[a] += n;
        sum[b] += n;
        sum[c] += n;
    }
    normals.resize(vertices.size());
    for (std::size_t i = 0; i < sum.size(); ++i) {
        const float len = glm::length(sum[i]);
        // A vertex in no triangle, or one whose faces cancel out, has no direction of its own and
        // gets straight up.
        normals[i] = len > 0 ? sum[i] / len : Vec3(0, 1, 0);
    }
}

} // namespace eng
