#pragma once
// What the renderer's sources share: uniform locations, the per-frame values, and how a material
// reads (its "look"). Private to the renderer; nothing outside src/app/Renderer*.cpp includes it.
#include <string>

#include "app/Renderer.h"
#include "platform/core/Math.h"
#include "platform/render/Material.h"

namespace eng {
class Light;
}

namespace app::rdetail {

// Locations looked up once per program; -1 (absent) is ignored by GL.
struct SceneLocations {
    GLint viewProj, lightViewProj, texST, uvMode, color, texture, useTexture, unlit, alphaCutoff, gloss;
    GLint lightDir, lightColor, ambient, emission, pointCount, pointPosRange, pointColor, spotDirCos;
    GLint shadowMap, shadowMode, shadowStrength, shadowTexel, shadowNormalOffset, cameraPos, fogMode, fogParams, fogColor;
};
struct BendLocations {
    GLint view, viewInv, curvature, distance;
};

BendLocations bendLocations(const gl::Program& p);
SceneLocations sceneLocations(const gl::Program& s);

bool containsNoCase(const std::string& haystack, const char* needle);

// How a material's shader name says to draw it.
struct Look {
    bool unlit = false;
    bool blended = false;
    bool additive = false;
    float cutoff = 0.0f;
    int queue = 2000;
    int uvMode = 0;       // 0 the mesh's, 1 world ground plane, 2 along the piece (roads, rails)
    float uvTile = 1.0f;  // metres per repeat of the picture (modes 1 and 2)
    float gloss = 0.2f;   // "_Glossiness": how tight and strong the highlight is
};

Look lookOf(const eng::Material& m);
// Looks by material, worked out once a frame (the shader name is read as text).
const Look& lookFor(const eng::Material* m);
void clearLooks();

inline eng::Vec3 rgb(const eng::Color& c) { return eng::Vec3(c.r, c.g, c.b); }

// The light that lights the scene: the strongest enabled directional light.
const eng::Light* mainLight();

gl::Instance instanceOf(const eng::Mat4& model);
inline eng::Vec3 scaleOf(const eng::Mat4& m) {
    return eng::Vec3(glm::length(eng::Vec3(m[0])), glm::length(eng::Vec3(m[1])), glm::length(eng::Vec3(m[2])));
}

} // namespace app::rdetail

namespace app {

struct Renderer::Locations {
    rdetail::SceneLocations scene[2]; // full, minimal
    rdetail::BendLocations sceneBend[2], depthBend, particleBend;
    GLint depthViewProj;
    GLint skyInvViewProj, skyMode, skyTop, skyHorizon, skyBottom, skyTint, skyExposure, skyRotation, skyPanorama,
        skySides, skySunDir, skySunColor;
    GLint particleView, particleProj, particleTexture, particleUseTexture, particleTint;
    GLint smoothTexel;
};

struct Renderer::Frame {
    bool low = false; // the minimal surface shader
    eng::Mat4 view{1.0f}, proj{1.0f}, viewProj{1.0f};
    eng::Vec3 eye{0.0f};
    WorldBend bend;
    eng::Vec3 lightDir{0, -1, 0};
    eng::Vec3 lightColor{0.0f};
    eng::Vec3 ambient{0.2f};
    int shadowMode = 0;
    float shadowStrength = 1.0f;
    int fogMode = 0;
    eng::Vec3 fogParams{0.0f};
    eng::Vec3 fogColor{0.0f};
    int pointCount = 0;
    eng::Vec4 pointPosRange[4];
    eng::Vec4 pointColor[4];
    eng::Vec4 spotDirCos[4];
};

} // namespace app
