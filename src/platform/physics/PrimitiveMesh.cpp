/*
 * Builds vertex and index lists for a few simple shapes chosen by name. makePrimitiveMesh empties
 * the output, checks the parameters the chosen shape uses and hands over to one generator. The
 * generators add points through a shared Builder, which returns their indices, and then join them
 * into triangles. Each face comes with a rough outward direction from which the Builder settles
 * the winding, so a generator need not order its corners by hand.
 */
#include "platform/physics/PrimitiveMesh.h"

#include <cmath>
#include <numbers>

namespace eng {

namespace {

// Writes straight into the caller's mesh and only appends, so the indices returned by vertex()
// stay valid while a shape grows.
struct Builder {
    MeshData& m;
    int vertex(const Vec3& v) {
        m.vertices.push_back(v);
        return static_cast<int>(m.vertices.size()) - 1;
    }
    // Adds a, b, c facing `front` (flips the winding when needed).
    void tri(int a, int b, int c, const Vec3& front) {
        // `front` needs only the right general direction, not unit length. For (0,0,0), (1,0,0),
        // (0,0,1) and front +y the cross product points to -y, so b and c are swapped.
        const Vec3 n = glm::cross(m.vertices[b] - m.vertices[a], m.vertices[c] - m.vertices[a]);
        if (glm::dot(n, front) < 0.0f) std::swap(b, c);
        m.indices.insert(m.indices.end(), {a, b, c});
    }
    // The corners must follow the outline, either way round, because the quad is split along a to
    // c. A crossed order would give overlapping triangles.
    void quad(int a, int b, int c, int d, const Vec3& front) {
        tri(a, b, c, front);
        tri(a, c, d, front);
    }
};

void box(Builder& b, const Vec3& h) {
    int v[8];
    // The bits of i pick the signs of x, y and z: corner 5 is (+x, -y, +z). The faces below rely
    // on this numbering.
    for (int i = 0; i < 8; ++i)
        v[i] = b.vertex({(i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z});
    b.quad(v[0], v[2], v[6], v[4], {-1, 0, 0});
    b.quad(v[1], v[5], v[7], v[3], {1, 0, 0});
    b.quad(v[0], v[4], v[5], v[1], {0, -1, 0});
    b.quad(v[2], v[3], v[7], v[6], {0, 1, 0});
    b.quad(v[0], v[1], v[3], v[2], {0, 0, -1});
    b.quad(v[4], v[6], v[7], v[5], {0, 0, 1});
}

void wedge(Builder& b, const Vec3& h) {
    // Bottom corners, then the top edge over the high (+z) side.
    const int b0 = b.vertex({-h.x, -h.y, -h.z}), b1 = b.vertex({h.x, -h.y, -h.z});
    const int b2 = b.vertex({h.x, -h.y, h.z}), b3 = b.vertex({-h.x, -h.y, h.z});
    const int t2 = b.vertex({h.x, h.y, h.z}), t3 = b.vertex({-h.x, h.y, h.z});
    b.quad(b0, b1, b2, b3, {0, -1, 0});
    b.quad(b3, b2, t2, t3, {0, 0, 1});
    // The slope runs along (0, 2h.y, 2h.z). The vector given here is at right angles to it,
    // pointing up and towards -z.
    b.quad(b0, b1, t2, t3, glm::normalize(Vec3(0, 2 * h.z, -2 * h.y)));
    b.tri(b0, b3, t3, {-1, 0, 0});
    b.tri(b1, b2, t2, {1, 0, 0});
}

// One-sided and flat at y = 0, so h.y plays no part.
void plane(Builder& b, const Vec3& h) {
    const int a = b.vertex({-h.x, 0, -h.z}), c = b.vertex({h.x, 0, -h.z});
    const int d = b.vertex({h.x, 0, h.z}), e = b.vertex({-h.x, 0, h.z});
    b.quad(a, c, d, e, {0, 1, 0});
}

void cylinder(Builder& b, float r, float height, int n) {
    const float hy = height * 0.5f;
    const int top = b.vertex({0, hy, 0}), bottom = b.vertex({0, -hy, 0});
    std::vector<int> up, down;
    for (int i = 0; i < n; ++i) {
        const float a = 2.0f * std::numbers::pi_v<float> * static_cast<float>(i) / static_cast<float>(n);
        up.push_back(b.vertex({r * std::cos(a), hy, r * std::sin(a)}));
        down.push_back(b.vertex({r * std::cos(a), -hy, r * std::sin(a)}));
    }
    for (int i = 0; i < n; ++i) {
        // Wraps round to close the side: with 16 segments, number 15 joins point 0.
        const int j = (i + 1) % n;
        // The sum of two neighbouring rim points points outwards through the middle of their side.
        // Its height is dropped below.
        const Vec3 out = b.m.vertices[static_cast<std::size_t>(up[i])] + b.m.vertices[static_cast<std::size_t>(up[j])];
        b.quad(down[i], down[j], up[j], up[i], Vec3(out.x, 0, out.z));
        b.tri(top, up[i], up[j], {0, 1, 0});
        b.tri(bottom, down[j], down[i], {0, -1, 0});
    }
}

void loop(Builder& b, float r, float width, int n) {
    const float hw = width * 0.5f;
    std::vector<int> left, right;
    std::vector<Vec3> centres;
    // Runs to n inclusive, giving n + 1 pairs of points. The end lies one width beside the start,
    // so the last pair cannot be shared with the first.
    for (int i = 0; i <= n; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(n);
        const float a = 2.0f * std::numbers::pi_v<float> * t;
        // A quarter of the way round a road 4 wide, the drift is 1 and the point is at height r
        // and z = r.
        const float drift = width * t;
        const Vec3 p{drift, r - r * std::cos(a), r * std::sin(a)};
        left.push_back(b.vertex(p - Vec3(hw, 0, 0)));
        right.push_back(b.vertex(p + Vec3(hw, 0, 0)));
        centres.push_back(Vec3(drift, r, 0));
    }
    for (int i = 0; i < n; ++i) {
        const Vec3 mid = (b.m.vertices[static_cast<std::size_t>(left[i])] + b.m.vertices[static_cast<std::size_t>(right[i + 1])]) * 0.5f;
        // The direction from the road to the loop's axis makes the inner side the front.
        b.quad(left[i], right[i], right[i + 1], left[i + 1], centres[static_cast<std::size_t>(i)] - mid);
    }
}

} // namespace

bool makePrimitiveMesh(std::string_view name, const PrimitiveParams& p, MeshData& out, std::string& error) {
    out.vertices.clear();
    out.indices.clear();
    Builder b{out};
    // A negative size counts as its positive value.
    const Vec3 h = glm::abs(p.size) * 0.5f;
    const bool flat = h.x <= 0.0f || h.z <= 0.0f;
    if (name == "box" || name == "wedge") {
        if (flat || h.y <= 0.0f) { error = "size must be positive on every axis"; return false; }
        name == "box" ? box(b, h) : wedge(b, h);
    } else if (name == "plane") {
        if (flat) { error = "size.x and size.z must be positive"; return false; }
        plane(b, h);
    } else if (name == "cylinder") {
        if (p.radius <= 0.0f || p.height <= 0.0f || p.segments < 3) {
            error = "cylinder needs a positive radius and height and at least 3 segments";
            return false;
        }
        cylinder(b, p.radius, p.height, p.segments);
    } else if (name == "loop") {
        if (p.radius <= 0.0f || h.x <= 0.0f || p.segments < 8) {
            error = "loop needs a positive radius and width (size.x) and at least 8 segments";
            return false;
        }
        // h holds half extents, so doubling gives back the full road width.
        loop(b, p.radius, 2.0f * h.x, p.segments);
    } else {
        error = "unknown mesh primitive \"" + std::string(name) + "\" (box, wedge, plane, cylinder, loop)";
        return false;
    }
    return true;
}

} // namespace eng
