#include "app/Renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <glm/gtc/type_ptr.hpp>

#include "app/RendererShaders.h"
#include "app/RendererTextures.h"
#include "platform/anim/ParticleSystem.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "platform/physics/Physics.h"
#include "platform/render/Shader.h"
#include "platform/vehicle/VehicleController.h"
#include "platform/vehicle/VehicleRegistry.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/QualitySettings.h"
#include "platform/render/RenderSettings.h"

namespace app {

using eng::Mat4;
using eng::Vec3;
using eng::Vec4;

namespace {

// Locations looked up once per program; -1 (absent) is ignored by GL.
struct SceneLocations {
    GLint viewProj, lightViewProj, texST, uvMode, color, texture, useTexture, unlit, alphaCutoff, gloss;
    GLint lightDir, lightColor, ambient, emission, pointCount, pointPosRange, pointColor, spotDirCos;
    GLint shadowMap, shadowMode, shadowStrength, shadowTexel, shadowNormalOffset, cameraPos, fogMode, fogParams, fogColor;
};
struct BendLocations {
    GLint view, viewInv, curvature, distance;
};

BendLocations bendLocations(const gl::Program& p) {
    return {p.uniform("uBendView"), p.uniform("uBendViewInv"), p.uniform("_Curvature"), p.uniform("_Distance")};
}

SceneLocations sceneLocations(const gl::Program& s) {
    return {s.uniform("uViewProj"), s.uniform("uLightViewProj"), s.uniform("uTexST"), s.uniform("uUvMode"),
            s.uniform("uColor"), s.uniform("uTexture"), s.uniform("uUseTexture"), s.uniform("uUnlit"),
            s.uniform("uAlphaCutoff"), s.uniform("uGloss"), s.uniform("uLightDir"), s.uniform("uLightColor"),
            s.uniform("uAmbient"), s.uniform("uEmission"), s.uniform("uPointCount"), s.uniform("uPointPosRange"),
            s.uniform("uPointColor"), s.uniform("uSpotDirCos"), s.uniform("uShadowMap"), s.uniform("uShadowMode"),
            s.uniform("uShadowStrength"), s.uniform("uShadowTexel"), s.uniform("uShadowNormalOffset"),
            s.uniform("uCameraPos"), s.uniform("uFogMode"), s.uniform("uFogParams"), s.uniform("uFogColor")};
}

bool containsNoCase(const std::string& haystack, const char* needle) {
    const std::size_t n = std::strlen(needle);
    if (n > haystack.size()) return false;
    for (std::size_t i = 0; i + n <= haystack.size(); ++i) {
        std::size_t k = 0;
        while (k < n) {
            char c = haystack[i + k];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (c != needle[k]) break;
            ++k;
        }
        if (k == n) return true;
    }
    return false;
}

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

Look lookOf(const eng::Material& m) {
    Look l;
    const std::string& s = m.shader;
    l.unlit = containsNoCase(s, "unlit") || containsNoCase(s, "skybox") || containsNoCase(s, "particles/");
    l.additive = containsNoCase(s, "additive");
    l.blended = l.additive || containsNoCase(s, "transparent") || containsNoCase(s, "fade") ||
                containsNoCase(s, "particles") || containsNoCase(s, "sprites") || containsNoCase(s, "ui/") ||
                (containsNoCase(s, "standard") && m.getFloat("_Mode") >= 2.0f);
    if (containsNoCase(s, "cutout")) l.cutoff = m.hasProperty("_Cutoff") ? std::max(m.getFloat("_Cutoff"), 0.001f) : 0.5f;
    l.queue = m.renderQueue >= 0 ? m.renderQueue : l.blended ? 3000 : l.cutoff > 0.0f ? 2450 : 2000;
    if (m.renderQueue > 2500 && !l.blended) l.blended = m.color.a < 1.0f; // queued as see-through
    if (m.hasProperty("_WorldUV")) {
        l.uvMode = 1;
        l.uvTile = std::max(m.getFloat("_WorldUV"), 0.01f);
    } else if (m.hasProperty("_AlongUV")) {
        l.uvMode = 2;
        l.uvTile = std::max(m.getFloat("_AlongUV"), 0.01f);
    }
    if (m.hasProperty("_Glossiness")) l.gloss = std::clamp(m.getFloat("_Glossiness"), 0.0f, 1.0f);
    return l;
}

// Looks by material, worked out once a frame (the shader name is read as text).
std::unordered_map<const eng::Material*, Look>& lookCache() {
    static std::unordered_map<const eng::Material*, Look> cache;
    return cache;
}
const Look& lookFor(const eng::Material* m) {
    static const Look none;
    if (!m) return none;
    auto [it, fresh] = lookCache().try_emplace(m);
    if (fresh) it->second = lookOf(*m);
    return it->second;
}

Vec3 rgb(const eng::Color& c) { return Vec3(c.r, c.g, c.b); }

// Most triangles one bent cut of a mesh may have.
constexpr std::size_t kBendTriangleLimit = 200000;

Mat4 projectionFor(const eng::Camera& cam, float aspect, float far) {
    const float n = std::max(cam.nearClip, 1e-4f);
    const float f = std::max(far, n + 1e-3f);
    if (cam.orthographic) {
        const float h = cam.orthographicSize, w = h * aspect;
        return glm::ortho(-w, w, -h, h, n, f);
    }
    return glm::perspective(glm::radians(std::clamp(cam.fieldOfView, 1e-2f, 179.0f)), aspect, n, f);
}

// The light that lights the scene: the strongest enabled directional light.
const eng::Light* mainLight() {
    const eng::Light* best = nullptr;
    float bestPower = -1.0f;
    for (const eng::Light* l : eng::Light::all()) {
        if (l->lightType != eng::LightType::Directional) continue;
        const float power = l->intensity * (l->color.r + l->color.g + l->color.b);
        if (power > bestPower) {
            best = l;
            bestPower = power;
        }
    }
    return best;
}

} // namespace

struct Renderer::Locations {
    SceneLocations scene[2]; // full, minimal
    BendLocations sceneBend[2], depthBend, particleBend;
    GLint depthViewProj;
    GLint skyInvViewProj, skyMode, skyTop, skyHorizon, skyBottom, skyTint, skyExposure, skyRotation, skyPanorama,
        skySides, skySunDir, skySunColor;
    GLint particleView, particleProj, particleTexture, particleUseTexture, particleTint;
};

struct Renderer::Frame {
    bool low = false; // the minimal surface shader
    Mat4 view{1.0f}, proj{1.0f}, viewProj{1.0f};
    Vec3 eye{0.0f};
    WorldBend bend;
    Vec3 lightDir{0, -1, 0};
    Vec3 lightColor{0.0f};
    Vec3 ambient{0.2f};
    int shadowMode = 0;
    float shadowStrength = 1.0f;
    int fogMode = 0;
    Vec3 fogParams{0.0f};
    Vec3 fogColor{0.0f};
    int pointCount = 0;
    Vec4 pointPosRange[4];
    Vec4 pointColor[4];
    Vec4 spotDirCos[4];
};

Renderer::Renderer() : loc_(std::make_unique<Locations>()) {}
Renderer::~Renderer() { shutdown(); }

bool Renderer::init(RendererTextures& textures, std::string& error) {
    shutdown();
    textures_ = &textures;
    if (!scene_.build("scene", shaders::kSceneVertex, shaders::kSceneFragment, error)) return false;
    if (!sceneLow_.build("scene (minimal)", shaders::kSceneVertex, shaders::kSceneFragmentLow, error)) return false;
    if (!depth_.build("shadow", shaders::kDepthVertex, shaders::kDepthFragment, error)) return false;
    if (!sky_.build("sky", shaders::kSkyVertex, shaders::kSkyFragment, error)) return false;
    if (!particles_.build("particle", shaders::kParticleVertex, shaders::kParticleFragment, error)) return false;
    if (!speedLines_.build("speed lines", shaders::kSkyVertex, shaders::kSpeedLinesFragment, error)) return false;

    loc_->scene[0] = sceneLocations(scene_);
    loc_->scene[1] = sceneLocations(sceneLow_);
    loc_->sceneBend[0] = bendLocations(scene_);
    loc_->sceneBend[1] = bendLocations(sceneLow_);
    loc_->depthBend = bendLocations(depth_);
    loc_->particleBend = bendLocations(particles_);
    loc_->depthViewProj = depth_.uniform("uViewProj");
    loc_->skyInvViewProj = sky_.uniform("uInvViewProj");
    loc_->skyMode = sky_.uniform("uMode");
    loc_->skyTop = sky_.uniform("uTop");
    loc_->skyHorizon = sky_.uniform("uHorizon");
    loc_->skyBottom = sky_.uniform("uBottom");
    loc_->skyTint = sky_.uniform("uTint");
    loc_->skyExposure = sky_.uniform("uExposure");
    loc_->skyRotation = sky_.uniform("uRotation");
    loc_->skyPanorama = sky_.uniform("uPanorama");
    loc_->skySides = sky_.uniform("uSides");
    loc_->skySunDir = sky_.uniform("uSunDir");
    loc_->skySunColor = sky_.uniform("uSunColor");
    loc_->particleView = particles_.uniform("uView");
    loc_->particleProj = particles_.uniform("uProj");
    loc_->particleTexture = particles_.uniform("uTexture");
    loc_->particleUseTexture = particles_.uniform("uUseTexture");
    loc_->particleTint = particles_.uniform("uTint");

    // Samplers: unit 0 the surface, unit 1 the shadow map; the sky's sides on 2..7.
    for (int k = 0; k < 2; ++k) {
        (k ? sceneLow_ : scene_).use();
        glUniform1i(loc_->scene[k].texture, 0);
        glUniform1i(loc_->scene[k].shadowMap, 1);
    }
    sky_.use();
    glUniform1i(loc_->skyPanorama, 0);
    const GLint sides[6] = {2, 3, 4, 5, 6, 7};
    glUniform1iv(loc_->skySides, 6, sides);
    particles_.use();
    glUniform1i(loc_->particleTexture, 0);
    glUseProgram(0);

    glGenVertexArrays(1, &emptyVao_);
    glGenVertexArrays(1, &particleVao_);
    glGenBuffers(1, &quadVbo_);
    glGenBuffers(1, &instanceVbo_);
    glBindVertexArray(particleVao_);
    const float corners[8] = {-0.5f, -0.5f, 0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f};
    glBindBuffer(GL_ARRAY_BUFFER, quadVbo_);
    glBufferData(GL_ARRAY_BUFFER, sizeof(corners), corners, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    for (GLuint a = 1; a <= 3; ++a) {
        glEnableVertexAttribArray(a);
        glVertexAttribDivisor(a, 1);
    }
    glBindVertexArray(0);
    glGenBuffers(1, &sceneInstanceVbo_);
    glGenBuffers(1, &blobInstanceVbo_);
    {
        // The blob: a unit square facing up, and a round soft-edged picture for it.
        const std::vector<gl::Vertex> quad = {{{-0.5f, 0, -0.5f}, {0, 1, 0}, {0, 0}, {1, 1, 1, 1}},
                                              {{0.5f, 0, -0.5f}, {0, 1, 0}, {1, 0}, {1, 1, 1, 1}},
                                              {{-0.5f, 0, 0.5f}, {0, 1, 0}, {0, 1}, {1, 1, 1, 1}},
                                              {{0.5f, 0, 0.5f}, {0, 1, 0}, {1, 1}, {1, 1, 1, 1}}};
        blobQuad_.upload(quad, {0, 2, 1, 1, 2, 3});
        constexpr int n = 64;
        std::vector<unsigned char> px(n * n * 4);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const float dx = (static_cast<float>(x) + 0.5f) / n * 2.0f - 1.0f, dy = (static_cast<float>(y) + 0.5f) / n * 2.0f - 1.0f;
                const float a = std::clamp(1.0f - std::sqrt(dx * dx * 0.8f + dy * dy * 0.8f), 0.0f, 1.0f);
                unsigned char* p = &px[static_cast<std::size_t>((y * n + x) * 4)];
                p[0] = p[1] = p[2] = 255;
                p[3] = static_cast<unsigned char>(std::lround(255.0f * std::min(1.0f, a * 1.6f)));
            }
        blobTexture_.upload(n, n, px.data(), false, true);
    }
    glGenBuffers(1, &shadowInstanceVbo_);
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples_);
    const auto* rendererName = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const std::string name = rendererName ? rendererName : "";
    software_ = containsNoCase(name, "llvmpipe") || containsNoCase(name, "softpipe") || containsNoCase(name, "swrast");
    ready_ = true;
    return true;
}

void Renderer::shutdown() {
    if (!ready_) return;
    meshes_.clear();
    contents_.clear();
    scene_.destroy();
    sceneLow_.destroy();
    speedLines_.destroy();
    blobQuad_.destroy();
    blobTexture_.destroy();
    glDeleteBuffers(1, &blobInstanceVbo_);
    blobInstanceVbo_ = 0;
    blobInstanceCapacity_ = 0;
    depth_.destroy();
    sky_.destroy();
    particles_.destroy();
    msaa_.destroy();
    resolved_.destroy();
    frame_.destroy();
    shadow_.destroy();
    glDeleteVertexArrays(1, &emptyVao_);
    glDeleteVertexArrays(1, &particleVao_);
    glDeleteBuffers(1, &quadVbo_);
    glDeleteBuffers(1, &instanceVbo_);
    glDeleteBuffers(1, &sceneInstanceVbo_);
    glDeleteBuffers(1, &shadowInstanceVbo_);
    emptyVao_ = particleVao_ = quadVbo_ = instanceVbo_ = sceneInstanceVbo_ = shadowInstanceVbo_ = 0;
    instanceCapacity_ = sceneInstanceCapacity_ = shadowInstanceCapacity_ = 0;
    ready_ = false;
}

namespace {

// FNV-1a over raw bytes: meshes of equal content share one upload.
std::uint64_t hashBytes(std::uint64_t h, const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

void uploadBend(gl::MeshBuffer& buffer, const std::vector<BendVertex>& tess, const std::vector<std::uint32_t>& indices) {
    static std::vector<gl::Vertex> vertices; // reused between uploads (main thread only)
    vertices.resize(tess.size());
    for (std::size_t i = 0; i < tess.size(); ++i) {
        const BendVertex& t = tess[i];
        vertices[i] = gl::Vertex{{t.position.x, t.position.y, t.position.z}, {t.normal.x, t.normal.y, t.normal.z}, {t.uv.x, t.uv.y}, {1, 1, 1, 1}};
    }
    buffer.upload(vertices, indices);
}

// The bend moves a point at distance d from the camera by c·d²; a straight edge of length L then
// strays c·L²/4 at its middle. The longest edge that keeps within the tolerance, as a power of two
// (rounded down), or INT_MAX while the world is flat.
constexpr float kBendTolerance = 0.02f; // metres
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
    out.clear();
    if (!(to > from)) {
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
    for (auto it = below.rbegin(); it != below.rend(); ++it)
        if (*it > from + 1e-3f) out.push_back(*it);
    for (float x = centre;;) {
        x += std::max(kGridCell, (x - centre) * kGridGrowth);
        if (x >= to - 1e-3f) break;
        out.push_back(x);
    }
    out.push_back(to);
}

gl::Instance instanceOf(const Mat4& model) {
    gl::Instance in;
    std::memcpy(in.model, glm::value_ptr(model), sizeof(in.model));
    const glm::mat3 normal = glm::transpose(glm::inverse(glm::mat3(model)));
    std::memcpy(in.normal, glm::value_ptr(normal), sizeof(in.normal));
    return in;
}

Vec3 scaleOf(const Mat4& m) { return Vec3(glm::length(Vec3(m[0])), glm::length(Vec3(m[1])), glm::length(Vec3(m[2]))); }

} // namespace

float Renderer::softwareScale(int qualityLevel) {
    static constexpr float kScales[eng::QualitySettings::kLevelCount] = {0.5f, 0.5f, 0.5f, 0.6f, 0.7f, 0.75f};
    return kScales[std::clamp(qualityLevel, 0, eng::QualitySettings::kLevelCount - 1)];
}

const Renderer::MeshEntry* Renderer::meshFor(const eng::Object& owner, const eng::Mesh& mesh) {
    CachedMesh& c = meshes_[&owner];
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
        std::erase_if(indices, [n = tess.size()](std::uint32_t i) { return i >= n; });
        indices.resize(indices.size() / 3 * 3);
        std::uint64_t h = 14695981039346656037ull;
        h = hashBytes(h, tess.data(), tess.size() * sizeof(BendVertex));
        h = hashBytes(h, indices.data(), indices.size() * sizeof(std::uint32_t));
        std::shared_ptr<MeshEntry> entry;
        if (auto it = contents_.find(h); it != contents_.end()) entry = it->second.lock();
        if (!entry || entry->vertices.size() != tess.size() || entry->indices != indices) {
            entry = std::make_shared<MeshEntry>();
            uploadBend(entry->buffer, tess, indices);
            entry->boundsMin = mesh.boundsMin;
            entry->boundsMax = mesh.boundsMax;
            entry->flatQuad = indices.size() == 6 && mesh.boundsMax.y == mesh.boundsMin.y &&
                              std::all_of(tess.begin(), tess.end(), [](const BendVertex& v) { return v.normal.y > 0.99f; });
            entry->vertices = std::move(tess);
            entry->indices = std::move(indices);
            contents_[h] = entry;
            ++stats_.meshUploads;
        }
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
    ground = e.flatQuad && std::min(extent.x, extent.z) > kGroundGridMin;
    if (bend.flat()) return &e.buffer;
    const int level = bendEdgeLevel(bend);
    const float edge = std::ldexp(1.0f, level);
    if (longest <= edge) return &e.buffer;
    const Vec3 s = glm::max(scale, Vec3(1e-6f));
    if (ground) {
        // Lines in scaled (metre) units of the plane, centred where the camera stands above it.
        const Vec3 local = Vec3(glm::inverse(model) * Vec4(eye, 1.0f)) * s;
        const Vec3 lo = e.boundsMin * s, hi = e.boundsMax * s;
        const float r = std::max(reach, kGridCell);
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
            uploadBend(e.grid, verts, idx);
            e.gridKey = key;
        }
        return &e.grid;
    }
    const std::array<int, 4> key{level, static_cast<int>(std::lround(s.x * 100.0f)), static_cast<int>(std::lround(s.y * 100.0f)),
                                 static_cast<int>(std::lround(s.z * 100.0f))};
    auto [it, fresh] = e.bent.try_emplace(key);
    if (fresh) {
        std::vector<BendVertex> verts = e.vertices;
        std::vector<std::uint32_t> idx = e.indices;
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
        if (it->second.life.expired() || !it->second.life.lock()->alive) it = meshes_.erase(it);
        else ++it;
    }
    std::erase_if(contents_, [](const auto& kv) { return kv.second.expired(); });
}

void Renderer::applyQuality(int width, int height) {
    Settings s;
    s.software = software_;
    s.resolutionScale = std::clamp(eng::QualitySettings::resolutionScale(), 0.1f, 2.0f);
    s.samples = std::min(eng::QualitySettings::antiAliasing(), maxSamples_);
    if (s.software) {
        s.samples = 0;
        s.resolutionScale = std::min(s.resolutionScale, softwareScale(eng::QualitySettings::qualityLevel()));
    }
    if (s.samples < 2) s.samples = 0;
    s.drawDistance = eng::QualitySettings::drawDistance();
    s.shadowDistance = eng::QualitySettings::shadowDistance();
    s.sceneWidth = std::max(1, static_cast<int>(std::lround(static_cast<float>(width) * s.resolutionScale)));
    s.sceneHeight = std::max(1, static_cast<int>(std::lround(static_cast<float>(height) * s.resolutionScale)));
    // The shadow map grows with the level: finer shadows only where the level can afford them.
    s.shadowMapSize = eng::QualitySettings::qualityLevel() >= 3 ? 2048 : 1024;
    frame_.ensure(width, height, 0);
    if (s.samples) {
        while (s.samples >= 2 && !msaa_.ensure(s.sceneWidth, s.sceneHeight, s.samples)) s.samples /= 2;
        if (s.samples < 2) s.samples = 0;
    }
    if (!s.samples) msaa_.destroy();
    if (s.samples || s.sceneWidth != width || s.sceneHeight != height) resolved_.ensure(s.sceneWidth, s.sceneHeight, 0);
    else resolved_.destroy();
    settings_ = s;
}

void Renderer::clearFrame(int width, int height, Vec4 color) {
    if (!ready_) return;
    frame_.ensure(width, height, 0);
    frame_.bind();
    glDisable(GL_SCISSOR_TEST);
    glClearColor(color.r, color.g, color.b, color.a);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void Renderer::bindFrame() const { frame_.bind(); }

void Renderer::present(int windowWidth, int windowHeight) const {
    gl::blit(frame_.framebuffer(), frame_.width(), frame_.height(), 0, windowWidth, windowHeight, true);
}

bool Renderer::readFrame(std::vector<unsigned char>& rgba, int& width, int& height) const {
    if (!frame_.valid()) return false;
    width = frame_.width();
    height = frame_.height();
    rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, frame_.framebuffer());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // GL hands rows bottom first; pictures are stored top first.
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    std::vector<unsigned char> tmp(row);
    for (int y = 0; y < height / 2; ++y) {
        unsigned char* a = rgba.data() + static_cast<std::size_t>(y) * row;
        unsigned char* b = rgba.data() + static_cast<std::size_t>(height - 1 - y) * row;
        std::memcpy(tmp.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, tmp.data(), row);
    }
    return glGetError() == GL_NO_ERROR;
}

void Renderer::uploadInstances(GLuint vbo, std::size_t& capacity, const std::vector<gl::Instance>& data) {
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    const std::size_t bytes = data.size() * sizeof(gl::Instance);
    if (bytes > capacity) capacity = std::max(bytes, capacity * 2);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity), nullptr, GL_STREAM_DRAW); // orphaned each time
    if (bytes) glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), data.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void Renderer::collect(const eng::Camera& camera, const Frustum& frustum, const Vec3& eye, float drawDistance) {
    items_.clear();
    int order = 0;
    const WorldBend bend = WorldBend::fromGlobals(camera.viewMatrix());
    for (eng::Renderer* r : eng::Renderer::all()) {
        auto* mr = dynamic_cast<eng::MeshRenderer*>(r);
        if (!mr || !mr->isActiveAndEnabled() || !camera.drawsLayer(mr->gameObject().layer())) continue;
        eng::MeshFilter* filter = mr->filter();
        if (!filter) continue;
        const eng::Mesh& mesh = filter->mesh();
        if (mesh.empty()) continue;
        const Mat4 model = mr->transform().localToWorld();
        const Vec3 centre = Vec3(model * Vec4(mesh.boundsCenter(), 1.0f));
        const Vec3 half = mesh.boundsSize() * 0.5f;
        const float radius = glm::length(scaleOf(model) * half);
        const Vec3 seen = bend.apply(centre);
        if (glm::length(seen - eye) - radius > drawDistance || !frustum.intersectsSphere(seen, radius * 1.05f + 0.5f)) {
            ++stats_.culled;
            continue;
        }
        const eng::Object& owner = filter->sharedMesh ? static_cast<const eng::Object&>(*filter->sharedMesh.get())
                                                      : static_cast<const eng::Object&>(*filter);
        auto* entry = const_cast<MeshEntry*>(meshFor(owner, mesh));
        bool ground = false;
        const gl::MeshBuffer* buffer = bentBuffer(*entry, model, bend, eye, drawDistance, ground);
        const bool mirrored = glm::determinant(glm::mat3(model)) < 0.0f;
        const int slots = std::max(1, mr->materialCount());
        for (int i = 0; i < slots; ++i) {
            const eng::Material* m = mr->drawMaterial(i);
            if (!m && i > 0) continue;
            const Look& look = lookFor(m);
            items_.push_back(DrawItem{buffer, m, model, glm::length(seen - eye), buffer->triangles(), mirrored,
                                      mr->receiveShadows, look.blended, look.queue, order++});
        }
    }
    // Opaque by look and mesh (each run one instanced draw), near to far within a run;
    // see-through far to near.
    std::sort(items_.begin(), items_.end(), [](const DrawItem& a, const DrawItem& b) {
        if (a.blended != b.blended) return !a.blended;
        if (a.queue != b.queue) return a.queue < b.queue;
        if (a.blended) return a.distance != b.distance ? a.distance > b.distance : a.order < b.order;
        if (a.material != b.material) return std::less<const eng::Material*>()(a.material, b.material);
        if (a.mesh != b.mesh) return std::less<const gl::MeshBuffer*>()(a.mesh, b.mesh);
        if (a.mirrored != b.mirrored) return a.mirrored < b.mirrored;
        if (a.receiveShadows != b.receiveShadows) return a.receiveShadows < b.receiveShadows;
        return a.distance != b.distance ? a.distance < b.distance : a.order < b.order;
    });
    instances_.clear();
    for (const DrawItem& it : items_) instances_.push_back(instanceOf(it.model));
    uploadInstances(sceneInstanceVbo_, sceneInstanceCapacity_, instances_);
}

void Renderer::shadowPass(const eng::Camera& camera, const eng::Light& light, const WorldBend& bend, float aspect) {
    shadow_.ensure(settings_.shadowMapSize);
    const Vec3 dir = light.transform().forward();
    lightViewProj_ = fitShadow(camera.viewMatrix(), camera.fieldOfView, aspect, camera.nearClip, camera.orthographic,
                               camera.orthographicSize, settings_.shadowDistance, dir, settings_.shadowMapSize, bend);
    const Frustum lightFrustum = Frustum::fromViewProj(lightViewProj_);
    struct Caster {
        const gl::MeshBuffer* mesh;
        Mat4 model;
    };
    static std::vector<Caster> casters; // reused between frames
    casters.clear();
    const Vec3 eye = camera.transform().position();
    for (eng::Renderer* r : eng::Renderer::all()) {
        auto* mr = dynamic_cast<eng::MeshRenderer*>(r);
        if (!mr || !mr->castShadows || !mr->isActiveAndEnabled()) continue;
        if (const eng::Material* m = mr->drawMaterial(0)) {
            const Look& look = lookFor(m);
            if (look.blended || look.unlit) continue;
        }
        eng::MeshFilter* filter = mr->filter();
        if (!filter) continue;
        const eng::Mesh& mesh = filter->mesh();
        if (mesh.empty()) continue;
        const Mat4 model = mr->transform().localToWorld();
        const Vec3 centre = bend.apply(Vec3(model * Vec4(mesh.boundsCenter(), 1.0f)));
        const float radius = glm::length(scaleOf(model) * (mesh.boundsSize() * 0.5f));
        if (!lightFrustum.intersectsSphere(centre, radius + 0.5f)) continue;
        const eng::Object& owner = filter->sharedMesh ? static_cast<const eng::Object&>(*filter->sharedMesh.get())
                                                      : static_cast<const eng::Object&>(*filter);
        auto* entry = const_cast<MeshEntry*>(meshFor(owner, mesh));
        bool ground = false;
        const gl::MeshBuffer* buffer = bentBuffer(*entry, model, bend, eye, settings_.shadowDistance, ground);
        if (ground) continue; // nothing lies under the ground to be shadowed by it
        casters.push_back({buffer, model});
    }
    std::sort(casters.begin(), casters.end(), [](const Caster& a, const Caster& b) { return std::less<const gl::MeshBuffer*>()(a.mesh, b.mesh); });
    casterInstances_.clear();
    for (const Caster& c : casters) casterInstances_.push_back(instanceOf(c.model));
    uploadInstances(shadowInstanceVbo_, shadowInstanceCapacity_, casterInstances_);

    shadow_.bind();
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    // Both faces cast, so open shapes (planes, half-pipes) throw shadows too; the offset (with the
    // normal offset of the receivers) keeps surfaces from shadowing themselves.
    glDisable(GL_CULL_FACE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.5f, 3.0f);
    depth_.use();
    glUniformMatrix4fv(loc_->depthViewProj, 1, GL_FALSE, glm::value_ptr(lightViewProj_));
    glUniformMatrix4fv(loc_->depthBend.view, 1, GL_FALSE, glm::value_ptr(bend.view));
    glUniformMatrix4fv(loc_->depthBend.viewInv, 1, GL_FALSE, glm::value_ptr(bend.viewInv));
    glUniform4fv(loc_->depthBend.curvature, 1, glm::value_ptr(bend.curvature));
    glUniform1f(loc_->depthBend.distance, bend.distance);
    for (std::size_t i = 0; i < casters.size();) {
        std::size_t j = i + 1;
        while (j < casters.size() && casters[j].mesh == casters[i].mesh) ++j;
        casters[i].mesh->drawInstanced(shadowInstanceVbo_, i, static_cast<int>(j - i));
        ++stats_.drawCalls;
        stats_.shadowCasters += static_cast<int>(j - i);
        stats_.triangles += casters[i].mesh->triangles() * static_cast<int>(j - i);
        i = j;
    }
    glBindVertexArray(0);
    glDisable(GL_POLYGON_OFFSET_FILL);
    shadowReady_ = true;
}

void Renderer::drawSky(const eng::Camera& camera, const Mat4& proj) {
    Mat4 rotationOnly = camera.viewMatrix();
    rotationOnly[3] = Vec4(0, 0, 0, 1);
    const Mat4 inv = glm::inverse(proj * rotationOnly);
    sky_.use();
    glUniformMatrix4fv(loc_->skyInvViewProj, 1, GL_FALSE, glm::value_ptr(inv));
    int mode = 0;
    Vec3 top{0.35f, 0.55f, 0.85f}, bottom{0.37f, 0.35f, 0.34f};
    Vec4 tint{1.0f};
    float exposure = 1.0f, rotation = 0.0f;
    const eng::Material* m = eng::RenderSettings::skybox();
    if (m) {
        static const char* const sideNames[6] = {"_FrontTex", "_BackTex", "_LeftTex", "_RightTex", "_UpTex", "_DownTex"};
        const gl::Texture* sides[6] = {};
        int found = 0;
        for (int i = 0; i < 6; ++i) {
            const auto it = m->textures.values.find(sideNames[i]);
            if (it != m->textures.values.end() && (sides[i] = textures_->get(it->second))) ++found;
        }
        const gl::Texture* panorama = textures_->get(m->mainTexture);
        if (!panorama)
            for (const char* name : {"_Tex", "_MainTex"})
                if (auto it = m->textures.values.find(name); !panorama && it != m->textures.values.end())
                    panorama = textures_->get(it->second);
        if (found > 0) {
            mode = 2;
            for (int i = 0; i < 6; ++i) {
                glActiveTexture(GL_TEXTURE2 + static_cast<GLenum>(i));
                glBindTexture(GL_TEXTURE_2D, sides[i] ? sides[i]->id() : textures_->white().id());
            }
            glActiveTexture(GL_TEXTURE0);
        } else if (panorama) {
            mode = 1;
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, panorama->id());
        }
        top = rgb(m->hasProperty("_SkyTint") ? m->getColor("_SkyTint") : m->color);
        if (m->hasProperty("_GroundColor")) bottom = rgb(m->getColor("_GroundColor"));
        else bottom = top * 0.55f;
        // Sky shaders double their tint (0.5 grey is "unchanged").
        if (m->hasProperty("_Tint")) tint = m->getColor("_Tint") * 2.0f;
        if (m->hasProperty("_Exposure")) exposure = m->getFloat("_Exposure");
        if (m->hasProperty("_Rotation")) rotation = m->getFloat("_Rotation");
    }
    Vec3 horizon = glm::mix(top, Vec3(1.0f), 0.55f);
    if (eng::RenderSettings::fog()) {
        // Fogged geometry fades into the horizon: the sky takes the fog's colour there and below.
        horizon = rgb(eng::RenderSettings::fogColor());
        bottom = glm::mix(bottom, horizon, 0.85f);
    }
    glUniform1i(loc_->skyMode, mode);
    glUniform3fv(loc_->skyTop, 1, glm::value_ptr(top));
    glUniform3fv(loc_->skyHorizon, 1, glm::value_ptr(horizon));
    glUniform3fv(loc_->skyBottom, 1, glm::value_ptr(bottom));
    glUniform4fv(loc_->skyTint, 1, glm::value_ptr(tint));
    glUniform1f(loc_->skyExposure, exposure);
    glUniform1f(loc_->skyRotation, rotation);
    Vec3 sunDir{0.0f}, sunColor{0.0f};
    if (const eng::Light* sun = mainLight()) {
        sunDir = -sun->transform().forward();
        sunColor = rgb(sun->color) * sun->intensity;
    }
    glUniform3fv(loc_->skySunDir, 1, glm::value_ptr(sunDir));
    glUniform3fv(loc_->skySunColor, 1, glm::value_ptr(sunColor));
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glBindVertexArray(emptyVao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glDepthMask(GL_TRUE);
    ++stats_.drawCalls;
}

void Renderer::drawItems(const Frame& f, bool blendedPass) {
    const bool low = f.low;
    const gl::Program& program = low ? sceneLow_ : scene_;
    const SceneLocations& L = loc_->scene[low ? 1 : 0];
    const BendLocations& B = loc_->sceneBend[low ? 1 : 0];
    program.use();
    glUniformMatrix4fv(L.viewProj, 1, GL_FALSE, glm::value_ptr(f.viewProj));
    glUniformMatrix4fv(L.lightViewProj, 1, GL_FALSE, glm::value_ptr(lightViewProj_));
    glUniformMatrix4fv(B.view, 1, GL_FALSE, glm::value_ptr(f.bend.view));
    glUniformMatrix4fv(B.viewInv, 1, GL_FALSE, glm::value_ptr(f.bend.viewInv));
    glUniform4fv(B.curvature, 1, glm::value_ptr(f.bend.curvature));
    glUniform1f(B.distance, f.bend.distance);
    glUniform3fv(L.lightDir, 1, glm::value_ptr(f.lightDir));
    glUniform3fv(L.lightColor, 1, glm::value_ptr(f.lightColor));
    glUniform3fv(L.ambient, 1, glm::value_ptr(f.ambient));
    glUniform3fv(L.cameraPos, 1, glm::value_ptr(f.eye));
    glUniform1f(L.shadowStrength, f.shadowStrength);
    glUniform1f(L.shadowTexel, shadow_.size() > 0 ? 1.0f / static_cast<float>(shadow_.size()) : 0.0f);
    // World size of one shadow-map texel: receivers look it up that far out along their normal.
    const float texelWorld = shadow_.size() > 0 && lightViewProj_[0][0] != 0.0f
                                 ? 2.0f / (static_cast<float>(shadow_.size()) * std::fabs(glm::length(Vec3(lightViewProj_[0][0], lightViewProj_[1][0], lightViewProj_[2][0]))))
                                 : 0.0f;
    glUniform1f(L.shadowNormalOffset, texelWorld * 1.5f);
    glUniform1i(L.fogMode, f.fogMode);
    glUniform3fv(L.fogParams, 1, glm::value_ptr(f.fogParams));
    glUniform3fv(L.fogColor, 1, glm::value_ptr(f.fogColor));
    glUniform1i(L.pointCount, f.pointCount);
    if (f.pointCount > 0) {
        glUniform4fv(L.pointPosRange, f.pointCount, glm::value_ptr(f.pointPosRange[0]));
        glUniform4fv(L.pointColor, f.pointCount, glm::value_ptr(f.pointColor[0]));
        glUniform4fv(L.spotDirCos, f.pointCount, glm::value_ptr(f.spotDirCos[0]));
    }
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, shadowReady_ ? shadow_.texture() : 0);
    glActiveTexture(GL_TEXTURE0);

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    if (blendedPass) {
        glEnable(GL_BLEND);
        glDepthMask(GL_FALSE);
    } else {
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
    }
    const eng::Material* bound = nullptr;
    bool first = true;
    int lastShadow = -1;
    bool lastMirrored = false;
    const gl::Texture& white = textures_->white();
    for (std::size_t i = 0; i < items_.size();) {
        const DrawItem& it = items_[i];
        if (it.blended != blendedPass) {
            ++i;
            continue;
        }
        // A run of the same mesh and look is one draw.
        std::size_t j = i + 1;
        while (j < items_.size() && items_[j].blended == it.blended && items_[j].material == it.material &&
               items_[j].mesh == it.mesh && items_[j].mirrored == it.mirrored && items_[j].receiveShadows == it.receiveShadows)
            ++j;
        if (first || it.material != bound) {
            const eng::Material* m = it.material;
            const Look& look = lookFor(m);
            const eng::Color color = m ? m->color : eng::Color(1, 1, 1, 1);
            glUniform4fv(L.color, 1, glm::value_ptr(color));
            const gl::Texture* tex = m ? textures_->get(m->mainTexture) : nullptr;
            glBindTexture(GL_TEXTURE_2D, tex ? tex->id() : white.id());
            glUniform1i(L.useTexture, tex ? 1 : 0);
            const Vec4 st = m ? Vec4(m->textureScale, m->textureOffset) : Vec4(1, 1, 0, 0);
            glUniform4fv(L.texST, 1, glm::value_ptr(st));
            glUniform2f(L.uvMode, static_cast<float>(look.uvMode), look.uvTile);
            glUniform1i(L.unlit, look.unlit ? 1 : 0);
            glUniform1f(L.alphaCutoff, look.cutoff);
            glUniform1f(L.gloss, look.gloss);
            const Vec3 emission = m && m->hasProperty("_EmissionColor") ? rgb(m->getColor("_EmissionColor")) : Vec3(0.0f);
            glUniform3fv(L.emission, 1, glm::value_ptr(emission));
            if (blendedPass) {
                if (look.additive) glBlendFunc(GL_SRC_ALPHA, GL_ONE);
                else glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            }
            bound = m;
        }
        const int shadow = it.receiveShadows && shadowReady_ ? f.shadowMode : 0;
        if (shadow != lastShadow) {
            glUniform1i(L.shadowMode, shadow);
            lastShadow = shadow;
        }
        if (first || it.mirrored != lastMirrored) {
            // Front faces turn clockwise on screen in this engine's view; a mirroring scale flips them.
            glFrontFace(it.mirrored ? GL_CCW : GL_CW);
            lastMirrored = it.mirrored;
        }
        first = false;
        const int count = static_cast<int>(j - i);
        it.mesh->drawInstanced(sceneInstanceVbo_, i, count);
        ++stats_.drawCalls;
        stats_.instances += count;
        stats_.triangles += it.triangles * count;
        i = j;
    }
    glBindVertexArray(0);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

void Renderer::drawBlobShadows(const Frame& f) {
    blobInstances_.clear();
    for (eng::VehicleController* car : eng::VehicleRegistry::allVehicles()) {
        if (!car || !car->isActiveAndEnabled()) continue;
        eng::Transform& t = car->transform();
        const Vec3 at = t.position();
        if (glm::distance(at, f.eye) > 120.0f) continue;
        // The surface under the car: the first hit below it that is not the car itself.
        const eng::GameObject* self = &t.root().gameObject();
        const eng::RaycastHit* ground = nullptr;
        const auto hits = eng::Physics::raycastAll(at + Vec3(0, 1.0f, 0), Vec3(0, -1, 0), 12.0f);
        for (const eng::RaycastHit& h : hits)
            if (eng::GameObject* g = h.gameObject(); g && &g->transform().root().gameObject() != self) {
                ground = &h;
                break;
            }
        if (!ground) continue;
        const float height = ground->distance - 1.0f;
        const float fade = std::clamp(1.0f - height / 6.0f, 0.0f, 1.0f); // paler as the car flies higher
        if (fade <= 0.0f) continue;
        const Vec3 up = glm::length(ground->normal) > 0.0f ? glm::normalize(ground->normal) : Vec3(0, 1, 0);
        Vec3 fwd = t.forward() - up * glm::dot(t.forward(), up);
        fwd = glm::length(fwd) > 1e-4f ? glm::normalize(fwd) : glm::normalize(glm::cross(Vec3(1, 0, 0), up));
        const Vec3 right = glm::cross(up, fwd);
        Mat4 m(1.0f);
        m[0] = Vec4(right * 3.2f * (0.7f + 0.3f * fade), 0.0f);
        m[1] = Vec4(up, 0.0f);
        m[2] = Vec4(fwd * 5.6f * (0.7f + 0.3f * fade), 0.0f);
        m[3] = Vec4(ground->point + up * 0.04f, 1.0f);
        gl::Instance in = instanceOf(m);
        in.normal[0] = fade; // the strength rides in an unused slot: the blob is unlit
        blobInstances_.push_back(in);
    }
    if (blobInstances_.empty()) return;
    uploadInstances(blobInstanceVbo_, blobInstanceCapacity_, blobInstances_);
    const gl::Program& program = f.low ? sceneLow_ : scene_;
    const SceneLocations& L = loc_->scene[f.low ? 1 : 0];
    program.use(); // drawItems set the frame's values on it
    glUniform1i(L.useTexture, 1);
    glUniform1i(L.unlit, 1);
    glUniform1f(L.alphaCutoff, 0.0f);
    glUniform2f(L.uvMode, 0.0f, 1.0f);
    glUniform4f(L.texST, 1, 1, 0, 0);
    glUniform3f(L.emission, 0, 0, 0);
    glUniform1i(L.shadowMode, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, blobTexture_.id());
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    for (std::size_t i = 0; i < blobInstances_.size(); ++i) {
        glUniform4f(L.color, 0, 0, 0, 0.55f * blobInstances_[i].normal[0]);
        blobQuad_.drawInstanced(blobInstanceVbo_, i, 1);
        ++stats_.drawCalls;
    }
    glBindVertexArray(0);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glEnable(GL_CULL_FACE);
}

void Renderer::drawSpeedLines(float amount, float aspect) {
    if (!(amount > 0.01f)) return;
    speedLines_.use();
    glUniform1f(speedLines_.uniform("uAmount"), std::min(amount, 1.0f));
    glUniform1f(speedLines_.uniform("uTime"), static_cast<float>(eng::Time::time()));
    glUniform1f(speedLines_.uniform("uAspect"), aspect);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
    glBindVertexArray(emptyVao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    ++stats_.drawCalls;
}

void Renderer::drawParticles(const eng::Camera& camera, const Mat4& view, const Mat4& proj, const WorldBend& bend) {
    const auto& systems = eng::ParticleSystem::all();
    if (systems.empty()) return;
    instanceData_.clear();
    struct Batch {
        const eng::ParticleSystem* system;
        std::size_t first, count;
    };
    static std::vector<Batch> batches; // reused between frames
    batches.clear();
    const Vec3 eye = camera.transform().position();
    for (const eng::ParticleSystem* ps : systems) {
        if (!ps->isActiveAndEnabled() || ps->particleCount() == 0 || !camera.drawsLayer(ps->gameObject().layer())) continue;
        if (glm::length(ps->transform().position() - eye) > settings_.drawDistance + 50.0f) continue;
        const std::size_t first = instanceData_.size() / 9;
        for (const eng::Particle& p : ps->particles()) {
            if (p.size <= 0.0f || p.color.a <= 0.0f) continue;
            const Vec3 w = ps->worldPosition(p);
            instanceData_.insert(instanceData_.end(), {w.x, w.y, w.z, p.size, p.color.r, p.color.g, p.color.b, p.color.a, 0.0f});
        }
        const std::size_t count = instanceData_.size() / 9 - first;
        if (count) batches.push_back({ps, first, count});
    }
    if (batches.empty()) return;
    glBindVertexArray(particleVao_);
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    const std::size_t bytes = instanceData_.size() * sizeof(float);
    if (bytes > instanceCapacity_) {
        instanceCapacity_ = std::max(bytes, instanceCapacity_ * 2);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceCapacity_), nullptr, GL_STREAM_DRAW);
    } else {
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceCapacity_), nullptr, GL_STREAM_DRAW); // orphan
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), instanceData_.data());
    particles_.use();
    glUniformMatrix4fv(loc_->particleView, 1, GL_FALSE, glm::value_ptr(view));
    glUniformMatrix4fv(loc_->particleProj, 1, GL_FALSE, glm::value_ptr(proj));
    glUniformMatrix4fv(loc_->particleBend.view, 1, GL_FALSE, glm::value_ptr(bend.view));
    glUniformMatrix4fv(loc_->particleBend.viewInv, 1, GL_FALSE, glm::value_ptr(bend.viewInv));
    glUniform4fv(loc_->particleBend.curvature, 1, glm::value_ptr(bend.curvature));
    glUniform1f(loc_->particleBend.distance, bend.distance);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    const GLsizei stride = 9 * sizeof(float);
    for (const Batch& b : batches) {
        // The look comes from a renderer on the same object when there is one.
        const eng::Material* m = nullptr;
        if (const auto* r = b.system->gameObject().getComponent<eng::Renderer>();
            r && !b.system->gameObject().getComponent<eng::MeshFilter>())
            m = r->drawMaterial(0);
        const Look look = m ? lookOf(*m) : Look{};
        Vec4 tint = m ? m->color : Vec4(1.0f);
        if (m && m->hasProperty("_TintColor")) tint = m->getColor("_TintColor") * 2.0f;
        const gl::Texture* tex = m ? textures_->get(m->mainTexture) : nullptr;
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, tex ? tex->id() : textures_->white().id());
        glUniform1i(loc_->particleUseTexture, tex ? 1 : 0);
        glUniform4fv(loc_->particleTint, 1, glm::value_ptr(tint));
        if (look.additive) glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        else glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        const auto base = static_cast<std::uintptr_t>(b.first * 9 * sizeof(float));
        glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(base));
        glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(base + 4 * sizeof(float)));
        glVertexAttribPointer(3, 1, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(base + 8 * sizeof(float)));
        glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, static_cast<GLsizei>(b.count));
        ++stats_.drawCalls;
        stats_.particles += static_cast<int>(b.count);
    }
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glBindVertexArray(0);
}

void Renderer::renderScene(int width, int height) {
    if (!ready_) return;
    const int meshUploads = stats_.meshUploads;
    stats_ = Stats{};
    stats_.meshUploads = meshUploads;
    if (++frameCounter_ % 300 == 0) sweepCache();
    lookCache().clear();
    applyQuality(width, height);
    const Settings& s = settings_;
    const gl::RenderTarget& target = s.samples ? msaa_ : resolved_.valid() ? resolved_ : frame_;

    std::vector<eng::Camera*> cameras = eng::Camera::allCameras();
    stats_.cameras = static_cast<int>(cameras.size());
    target.bind();
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    // One shadow map per frame, fitted to the main camera.
    const eng::Light* light = mainLight();
    shadowReady_ = false;
    int shadowMode = 0;
    float shadowStrength = 0.0f;
    if (light) {
        const eng::LightShadows ls = light->effectiveShadows();
        shadowMode = ls == eng::LightShadows::None ? 0 : ls == eng::LightShadows::Hard ? 1 : 2;
        shadowStrength = std::clamp(light->shadowStrength, 0.0f, 1.0f);
    }
    if (shadowMode && s.shadowDistance > 0.0f && shadowStrength > 0.0f) {
        if (eng::Camera* main = eng::Camera::main()) {
            const Vec4 vp = main->viewport;
            const float aspect = vp.w > 0.0f && vp.z > 0.0f ? (vp.z * static_cast<float>(s.sceneWidth)) /
                                                                  (vp.w * static_cast<float>(s.sceneHeight))
                                                            : 1.0f;
            shadowPass(*main, *light, WorldBend::fromGlobals(main->viewMatrix()), aspect);
            target.bind();
        }
    } else {
        shadow_.destroy();
        shadowMode = 0;
    }
    if (!shadowReady_) shadowMode = 0;
    settings_.shadowMode = shadowMode;

    Frame f;
    const eng::Color ambient = eng::RenderSettings::ambientLight();
    f.ambient = rgb(ambient);
    if (light) {
        f.lightDir = glm::normalize(light->transform().forward());
        f.lightColor = rgb(light->color) * light->intensity;
    }
    f.shadowMode = shadowMode;
    f.shadowStrength = shadowStrength;
    // The lowest levels draw with the minimal surface shader: no highlights, point lights or shadows.
    f.low = eng::QualitySettings::qualityLevel() <= 1 && shadowMode == 0;
    if (eng::RenderSettings::fog()) {
        const eng::FogMode fm = eng::RenderSettings::fogMode();
        f.fogMode = fm == eng::FogMode::Linear ? 1 : fm == eng::FogMode::Exponential ? 2 : 3;
        f.fogParams = Vec3(eng::RenderSettings::fogStartDistance(), eng::RenderSettings::fogEndDistance(),
                           eng::RenderSettings::fogDensity());
        f.fogColor = rgb(eng::RenderSettings::fogColor());
    }
    for (const eng::Light* l : eng::Light::all()) {
        if (l->lightType == eng::LightType::Directional || f.pointCount >= 4) continue;
        const int i = f.pointCount++;
        f.pointPosRange[i] = Vec4(l->transform().position(), std::max(l->range, 0.01f));
        f.pointColor[i] = Vec4(rgb(l->color) * l->intensity, 1.0f);
        f.spotDirCos[i] = l->lightType == eng::LightType::Spot
                              ? Vec4(l->transform().forward(), std::cos(glm::radians(std::clamp(l->spotAngle, 1.0f, 179.0f) * 0.5f)))
                              : Vec4(0, 0, 0, -2.0f);
    }

    const float tw = static_cast<float>(target.width()), th = static_cast<float>(target.height());
    float speedAspect = 0.0f; // of the last camera that fills the picture in perspective
    for (eng::Camera* cam : cameras) {
        const Vec4 vp = cam->viewport;
        const int x = static_cast<int>(std::lround(std::clamp(vp.x, 0.0f, 1.0f) * tw));
        const int y = static_cast<int>(std::lround(std::clamp(vp.y, 0.0f, 1.0f) * th));
        const int w = static_cast<int>(std::lround(std::clamp(vp.z, 0.0f, 1.0f - std::clamp(vp.x, 0.0f, 1.0f)) * tw));
        const int h = static_cast<int>(std::lround(std::clamp(vp.w, 0.0f, 1.0f - std::clamp(vp.y, 0.0f, 1.0f)) * th));
        if (w <= 0 || h <= 0) continue;
        glViewport(x, y, w, h);
        glScissor(x, y, w, h);
        glEnable(GL_SCISSOR_TEST);
        const float aspect = static_cast<float>(w) / static_cast<float>(h);
        const float far = std::min(cam->farClip, s.drawDistance);
        f.view = cam->viewMatrix();
        const bool fullView = !cam->orthographic && w == target.width() && h == target.height();
        if (fullView) {
            // A little tremble at speed: the picture only, the game's camera stays where it is.
            const float shake = eng::Shader::getGlobalFloat("_SpeedShake");
            if (shake > 0.0f) {
                const auto t = static_cast<float>(eng::Time::time());
                const Vec3 jitter(std::sin(t * 71.0f) + 0.5f * std::sin(t * 113.0f), std::sin(t * 89.0f + 1.3f), 0.0f);
                f.view = glm::translate(Mat4(1.0f), jitter * shake) * f.view;
            }
        }
        f.proj = projectionFor(*cam, aspect, far);
        f.viewProj = f.proj * f.view;
        f.eye = cam->transform().position();
        f.bend = WorldBend::fromGlobals(f.view);
        glDepthMask(GL_TRUE);
        switch (cam->clearFlags) {
        case eng::CameraClearFlags::Skybox:
            glClear(GL_DEPTH_BUFFER_BIT);
            drawSky(*cam, f.proj);
            break;
        case eng::CameraClearFlags::SolidColor:
            glClearColor(cam->backgroundColor.r, cam->backgroundColor.g, cam->backgroundColor.b, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            break;
        case eng::CameraClearFlags::Depth: glClear(GL_DEPTH_BUFFER_BIT); break;
        case eng::CameraClearFlags::Nothing: break;
        }
        collect(*cam, Frustum::fromViewProj(f.viewProj), f.eye, s.drawDistance);
        drawItems(f, false);
        if (!f.shadowMode) drawBlobShadows(f);
        drawItems(f, true);
        drawParticles(*cam, f.view, f.proj, f.bend);
        if (fullView) speedAspect = aspect;
    }
    glDisable(GL_SCISSOR_TEST);
    if (speedAspect > 0.0f) {
        glViewport(0, 0, target.width(), target.height());
        drawSpeedLines(eng::Shader::getGlobalFloat("_SpeedLines"), speedAspect);
    }

    if (s.samples) {
        gl::blit(msaa_.framebuffer(), msaa_.width(), msaa_.height(), resolved_.framebuffer(), resolved_.width(),
                 resolved_.height(), false);
    }
    if (resolved_.valid())
        gl::blit(resolved_.framebuffer(), resolved_.width(), resolved_.height(), frame_.framebuffer(), frame_.width(),
                 frame_.height(), true);
    stats_.cachedMeshes = static_cast<int>(meshes_.size());
}

} // namespace app
