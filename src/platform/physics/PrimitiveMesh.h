#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Math.h"

namespace eng {

// Triangle lists for the track pieces that data names by primitive, shared by the mesh collider
// and anything that draws the same piece. Triangles wind counter-clockwise seen from their front
// (the outside of solids, the driving side of surfaces). Every primitive is centred on its
// bounding box except the loop, which stands on the origin.
struct MeshData {
    std::vector<Vec3> vertices;
    std::vector<int> indices; // three per triangle
};

struct PrimitiveParams {
    Vec3 size{1.0f};     // box, wedge, plane: extents; loop: size.x is the road width
    float radius = 0.5f; // cylinder, loop
    float height = 1.0f; // cylinder
    int segments = 16;   // cylinder, loop (per full turn)
};

// Known names:
//   "box"      size.x × size.y × size.z
//   "wedge"    a ramp: footprint size.x × size.z, rising from the -z edge to height size.y at +z
//   "plane"    size.x × size.z, facing +y
//   "cylinder" along y, `radius`, `height`, `segments` sides, closed
//   "loop"     a full vertical loop of `radius` (to the road) and width size.x, entered at the
//              origin heading +z; the road drifts one width sideways (+x) over the turn so the
//              exit runs beside the entry. The road faces the loop's centre.
// False (and `error` says why) for an unknown name or unusable parameters.
bool makePrimitiveMesh(std::string_view name, const PrimitiveParams& params, MeshData& out, std::string& error);

} // namespace eng
