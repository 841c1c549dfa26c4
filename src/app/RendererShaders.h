#pragma once

namespace app::shaders {

// GLSL 3.30 core sources of the scene renderer.
//
// Every pass that draws scene geometry bends the world the same way, from the global shader
// values "_Curvature" (vector) and "_Distance" (float): a point `d` metres in front of the
// bending camera, past the first `_Distance` metres, moves sideways by _Curvature.z * d² and down
// by _Curvature.y * d² (so negative y bends the world up, negative z to the left). A zero vector
// leaves the world flat. The shadow pass bends with the viewing camera too, so that shadows land
// where the bent geometry is seen.

extern const char* const kSceneVertex;
extern const char* const kSceneFragment;
extern const char* const kSceneFragmentLow; // the lowest quality levels
extern const char* const kDepthVertex;
extern const char* const kDepthFragment;
extern const char* const kSkyVertex;
extern const char* const kSkyFragment;
extern const char* const kSpeedLinesFragment; // with kSkyVertex
extern const char* const kSmoothFragment;     // with kSkyVertex
extern const char* const kParticleVertex;
extern const char* const kParticleFragment;

} // namespace app::shaders
