#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/Math.h"
#include "platform/core/TypeRegistry.h"

namespace eng {

// What a mesh is made of, as data gives it: a primitive with its measures, or explicit lists
// ("custom", e.g. car bodies). Measures not used by a primitive are ignored.
//
//   box       size (x, y, z), centred
//   wedge     a ramp: size = width x, height y, length z, centred on its box; the slope climbs
//             towards +z, the high end is a vertical face
//   cylinder  radius, height, segments; axis y, centred
//   sphere    radius, segments (around), rings (pole to pole)
//   capsule   radius, height (end to end, at least 2 x radius), segments, rings (per half); axis y
//   plane     size x by z at y = 0 facing +y, subdivisions per side
//   quad      size x by y at z = 0 facing -z (towards a camera looking along +z)
//   tube      a pipe along z: radius (outer), innerRadius, length, angle (degrees of wall kept,
//             centred on -y, so 180 is a half-pipe trough), segments
//   loop      a road bent round a vertical circle: the drive surface starts at the origin heading
//             +z, climbs round a centre at (0, radius, 0) and faces it; width (x), thickness (below
//             the surface), angle (degrees of turn, 360 a whole loop), offset (sideways shift
//             reached at the end, so a whole loop exits beside its entry), segments
//   custom    vertices, indices (three per triangle), optional normals and uvs
struct MeshParams {
    std::string primitive = "box";
    Vec3 size{1, 1, 1};
    float radius = 0.5f;
    float innerRadius = 0.4f;
    float height = 2.0f;
    float length = 1.0f;
    float width = 4.0f;
    float thickness = 0.3f;
    float angle = 360.0f;
    float offset = 0.0f;
    int segments = 24;
    int rings = 12;
    int subdivisions = 1;
    std::vector<Vec3> vertices;
    std::vector<Vec3> normals;
    std::vector<Vec2> uvs;
    std::vector<int> indices;
    static void reflect(Fields<MeshParams>& f);
};

// Triangle geometry for drawing and for mesh colliders. Front faces: cross(b - a, c - a) of a
// triangle (a, b, c) points along its outward normal. In this engine's view (x right, y up, looking
// along +z) that is clockwise on screen, so a GL renderer draws with glFrontFace(GL_CW).
class Mesh {
public:
    std::vector<Vec3> vertices;
    std::vector<Vec3> normals;  // unit length, one per vertex
    std::vector<Vec2> uvs;      // one per vertex
    std::vector<std::uint32_t> indices;
    Vec3 boundsMin{0, 0, 0};
    Vec3 boundsMax{0, 0, 0};

    // Throws DataError naming the problem (unknown primitive, bad measure, index out of range).
    static Mesh build(const MeshParams& params);
    static bool tryBuild(const MeshParams& params, Mesh& out, std::string& problem);
    static const std::vector<std::string>& primitiveNames();

    int triangleCount() const { return static_cast<int>(indices.size() / 3); }
    bool empty() const { return indices.empty(); }
    Vec3 boundsCenter() const { return (boundsMin + boundsMax) * 0.5f; }
    Vec3 boundsSize() const { return boundsMax - boundsMin; }
    void recalculateBounds();
    // Smooth normals weighted by triangle area.
    void recalculateNormals();
};

} // namespace eng
