/*
 * Does the CPU maths round the world bend: moves points as the bend does, tests spheres against a
 * view, fits a light's matrix to what a camera sees, and cuts meshes finely enough to bend.
 * fitShadow passes the camera's frustum corners through WorldBend::apply, so its bend should come
 * from that same camera's view. splitLongEdges stands apart and rewrites the caller's vertex and
 * index lists in place. The only outside state read is the pair of global shader values in
 * fromGlobals.
 */
#include "app/RendererMath.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "platform/render/Shader.h"

namespace app {

using eng::Mat4;
using eng::Vec3;
using eng::Vec4;

WorldBend WorldBend::fromGlobals(const Mat4& view) {
    WorldBend b;
    b.view = view;
    b.viewInv = glm::inverse(view);
    b.curvature = eng::Shader::getGlobalVector("_Curvature");
    b.distance = eng::Shader::getGlobalFloat("_Distance");
    return b;
}

Vec3 WorldBend::apply(const Vec3& world) const {
    if (flat()) return world;
    Vec4 eye = view * Vec4(world, 1.0f);
    // Eye space looks down -z, so -eye.z is the depth ahead. With distance 20, a point at eye.z =
    // -50 gives d = 30, and a curvature.y of 0.001 lowers it by 0.9. The clamp leaves nearer
    // points, and those behind the camera, where they are.
    const float d = std::max(0.0f, -eye.z - distance);
    eye.x += curvature.z * d * d;
    eye.y -= curvature.y * d * d;
    return Vec3(viewInv * eye);
}

Frustum Frustum::fromViewProj(const Mat4& m) {
    // Rows of the matrix (glm is column-major: m[col][row]).
    auto row = [&m](int r) { return Vec4(m[0][r], m[1][r], m[2][r], m[3][r]); };
    Frustum f;
    // A point is inside when -w <= x <= w in clip space, and likewise for y and z. As clip x is
    // row(0) · p and w is row(3) · p, each bound becomes a plane whose dot product is not negative
    // inside.
    f.planes[0] = row(3) + row(0);
    f.planes[1] = row(3) - row(0);
    f.planes[2] = row(3) + row(1);
    f.planes[3] = row(3) - row(1);
    f.planes[4] = row(3) + row(2);
    f.planes[5] = row(3) - row(2);
    for (Vec4& p : f.planes) {
        const float len = glm::length(Vec3(p));
        // Scaling all four parts by the normal's length turns the dot product into a distance in
        // world units, which intersectsSphere compares with a radius.
        if (len > 0.0f) p /= len;
    }
    return f;
}

// Rejects only a sphere wholly beyond one plane, so one just outside a corner of the frustum may
// still pass.
bool Frustum::intersectsSphere(const Vec3& c, float r) const {
    for (const Vec4& p : planes)
        if (glm::dot(Vec3(p), c) + p.w < -r) return false;
    return true;
}

Mat4 fitShadow(const Mat4& cameraView, float fovDegrees, float aspect, float nearClip, bool orthographic,
               float orthoSize, float shadowDistance, const Vec3& lightDirection, int mapSize, const WorldBend& bend,
               float casterReach) {
    // A near distance of zero would make the perspective matrix impossible to invert, and far must
    // stay beyond near.
    const float n = std::max(nearClip, 0.01f);
    const float f = std::max(shadowDistance, n + 0.1f);
    const Mat4 proj = orthographic ? glm::ortho(-orthoSize * aspect, orthoSize * aspect, -orthoSize, orthoSize, n, f)
                                   : glm::perspective(glm::radians(std::clamp(fovDegrees, 1.0f, 179.0f)), aspect, n, f);
    const Mat4 inv = glm::inverse(proj * cameraView);
    Vec3 corners[8];
    Vec3 centre{0.0f};
    for (int i = 0; i < 8; ++i) {
        // The bits of i pick the corner: i = 5 (binary 101) gives x = 1, y = -1, z = 1, the lower
        // right corner at the far plane.
        Vec4 p = inv * Vec4((i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : -1.0f, 1.0f);
        corners[i] = bend.apply(Vec3(p) / p.w);
        centre += corners[i];
    }
    centre /= 8.0f;
    float radius = 0.0f;
    for (const Vec3& c : corners) radius = std::max(radius, glm::length(c - centre));
    // Rounded up, so the box keeps its size (and its texels their footprint) as the view turns.
    radius = std::ceil(radius * 16.0f) / 16.0f;

    Vec3 dir = glm::length(lightDirection) > 0.0f ? glm::normalize(lightDirection) : Vec3(0, -1, 0);
    // lookAt needs an up vector that is not parallel to the view, so a nearly vertical light takes
    // z instead.
    const Vec3 up = std::fabs(dir.y) > 0.99f ? Vec3(0, 0, 1) : Vec3(0, 1, 0);
    const float back = radius + casterReach; // casters up the light's way still throw shadows in
    Mat4 lightView = glm::lookAt(centre - dir * back, centre, up);
    // With radius 50 and casterReach 200 the eye sits 250 back and depth runs from 0 to 300: the
    // sphere fills 200 to 300, the casters' room lies before it.
    const Mat4 lightProj = glm::ortho(-radius, radius, -radius, radius, 0.0f, back + radius);
    // Snap the centre to whole texels of the map.
    Mat4 vp = lightProj * lightView;
    Vec4 origin = vp * Vec4(0, 0, 0, 1);
    // Clip space is 2 wide, so one unit holds half the map's texels: 1024 for a 2048 map. An
    // origin at texel 10.3 is shifted by -0.3 / 1024.
    const float texels = static_cast<float>(std::max(mapSize, 1)) * 0.5f;
    const float dx = (std::round(origin.x * texels) - origin.x * texels) / texels;
    const float dy = (std::round(origin.y * texels) - origin.y * texels) / texels;
    return glm::translate(Mat4(1.0f), Vec3(dx, dy, 0.0f)) * vp;
}

void splitLongEdges(std::vector<BendVertex>& vertices, std::vector<std::uint32_t>& indices, float maxEdge,
                    std::size_t maxTriangles) {
    if (!(maxEdge > 0.0f)) return;
    const float limit2 = maxEdge * maxEdge;
    std::unordered_map<std::uint64_t, std::uint32_t> mids;
    std::vector<std::uint32_t> out;
    for (int round = 0; round < 24; ++round) {
        // Checked between rounds only, so the last round can overshoot maxTriangles, at most to
        // about four times the count it began with.
        if (indices.size() / 3 >= maxTriangles) return;
        mids.clear();
        out.clear();
        out.reserve(indices.size() * 2);
        bool split = false;
        auto isLong = [&](std::uint32_t a, std::uint32_t b) {
            const Vec3 d = vertices[a].position - vertices[b].position;
            return glm::dot(d, d) > limit2;
        };
        auto mid = [&](std::uint32_t a, std::uint32_t b) {
            // The smaller index goes first, so edges 3-7 and 7-3 find the same midpoint vertex.
            const std::uint64_t key = a < b ? (std::uint64_t(a) << 32 | b) : (std::uint64_t(b) << 32 | a);
            if (auto it = mids.find(key); it != mids.end()) return it->second;
            const BendVertex& x = vertices[a];
            const BendVertex& y = vertices[b];
            Vec3 n = x.normal + y.normal;
            n = glm::dot(n, n) > 1e-12f ? glm::normalize(n) : x.normal;
            // x and y refer into this vector and may dangle once it grows, so they must not be
            // read after this push.
            vertices.push_back({(x.position + y.position) * 0.5f, n, (x.uv + y.uv) * 0.5f});
            const auto i = static_cast<std::uint32_t>(vertices.size() - 1);
            mids.emplace(key, i);
            return i;
        };
        for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
            std::uint32_t v[3] = {indices[t], indices[t + 1], indices[t + 2]};
            bool l[3] = {isLong(v[0], v[1]), isLong(v[1], v[2]), isLong(v[2], v[0])};
            const int count = l[0] + l[1] + l[2];
            if (count == 0) {
                out.insert(out.end(), {v[0], v[1], v[2]});
                continue;
            }
            split = true;
            // Turn the triangle (keeping its winding) so the split edges come first.
            auto rotate = [&] {
                // v and l turn together, so l[i] keeps describing the edge from v[i] to the next
                // corner.
                std::rotate(v, v + 1, v + 3);
                std::rotate(l, l + 1, l + 3);
            };
            if (count == 1) {
                while (!l[0]) rotate();
                const std::uint32_t m = mid(v[0], v[1]);
                out.insert(out.end(), {v[0], m, v[2], m, v[1], v[2]});
            } else if (count == 2) {
                while (l[2]) rotate(); // the short edge last: a-b and b-c split
                const std::uint32_t m01 = mid(v[0], v[1]), m12 = mid(v[1], v[2]);
                // Cuts off the corner at v[1], then halves the remaining quad along v[0]-m12. That
                // diagonal lies inside the triangle, so neighbours need not know of it.
                out.insert(out.end(), {m01, v[1], m12, v[0], m01, m12, v[0], m12, v[2]});
            } else {
                const std::uint32_t m01 = mid(v[0], v[1]), m12 = mid(v[1], v[2]), m20 = mid(v[2], v[0]);
                out.insert(out.end(), {v[0], m01, m20, m01, v[1], m12, m20, m12, v[2], m01, m12, m20});
            }
        }
        indices.swap(out);
        if (!split) return;
    }
}

} // namespace app
