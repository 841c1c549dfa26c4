#include "app/Renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <glm/gtc/type_ptr.hpp>

#include "app/RendererShaders.h"
#include "app/RendererTextures.h"
#include "platform/anim/ParticleSystem.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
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
    GLint model, normalMatrix, viewProj, lightViewProj, texST, color, texture, useTexture, unlit, alphaCutoff;
    GLint lightDir, lightColor, ambient, emission, pointCount, pointPosRange, pointColor, spotDirCos;
    GLint shadowMap, shadowMode, shadowStrength, shadowTexel, cameraPos, fogMode, fogParams, fogColor;
};
struct BendLocations {
    GLint view, viewInv, curvature, distance;
};

BendLocations bendLocations(const gl::Program& p) {
    return {p.uniform("uBendView"), p.uniform("uBendViewInv"), p.uniform("_Curvature"), p.uniform("_Distance")};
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
    return l;
}

Vec3 rgb(const eng::Color& c) { return Vec3(c.r, c.g, c.b); }

// Edges longer than this (mesh units) are split before upload so the world bend stays smooth;
// at the game's curvatures (up to 1/1000) the straight pieces then stray a few millimetres at most.
constexpr float kBendEdge = 6.0f;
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
    SceneLocations sceneLoc;
    BendLocations sceneBend, depthBend, particleBend;
    GLint depthModel, depthViewProj;
    GLint skyInvViewProj, skyMode, skyTop, skyHorizon, skyBottom, skyTint, skyExposure, skyRotation, skyPanorama,
        skySides, skySunDir, skySunColor;
    GLint particleView, particleProj, particleTexture, particleUseTexture, particleTint;
};

struct Renderer::Frame {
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
    if (!depth_.build("shadow", shaders::kDepthVertex, shaders::kDepthFragment, error)) return false;
    if (!sky_.build("sky", shaders::kSkyVertex, shaders::kSkyFragment, error)) return false;
    if (!particles_.build("particle", shaders::kParticleVertex, shaders::kParticleFragment, error)) return false;

    const gl::Program& s = scene_;
    loc_->sceneLoc = {s.uniform("uModel"), s.uniform("uNormalMatrix"), s.uniform("uViewProj"), s.uniform("uLightViewProj"),
                s.uniform("uTexST"), s.uniform("uColor"), s.uniform("uTexture"), s.uniform("uUseTexture"),
                s.uniform("uUnlit"), s.uniform("uAlphaCutoff"), s.uniform("uLightDir"), s.uniform("uLightColor"),
                s.uniform("uAmbient"), s.uniform("uEmission"), s.uniform("uPointCount"), s.uniform("uPointPosRange"),
                s.uniform("uPointColor"), s.uniform("uSpotDirCos"), s.uniform("uShadowMap"), s.uniform("uShadowMode"),
                s.uniform("uShadowStrength"), s.uniform("uShadowTexel"), s.uniform("uCameraPos"), s.uniform("uFogMode"),
                s.uniform("uFogParams"), s.uniform("uFogColor")};
    loc_->sceneBend = bendLocations(scene_);
    loc_->depthBend = bendLocations(depth_);
    loc_->particleBend = bendLocations(particles_);
    loc_->depthModel = depth_.uniform("uModel");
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
    scene_.use();
    glUniform1i(loc_->sceneLoc.texture, 0);
    glUniform1i(loc_->sceneLoc.shadowMap, 1);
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
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples_);
    ready_ = true;
    return true;
}

void Renderer::shutdown() {
    if (!ready_) return;
    meshes_.clear();
    scene_.destroy();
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
    emptyVao_ = particleVao_ = quadVbo_ = instanceVbo_ = 0;
    instanceCapacity_ = 0;
    ready_ = false;
}

const gl::MeshBuffer* Renderer::meshFor(const eng::Object& owner, const eng::Mesh& mesh) {
    CachedMesh& c = meshes_[&owner];
    const bool stale = c.life.expired() || c.life.lock() != owner.lifetime() || c.data != mesh.vertices.data() ||
                       c.vertexCount != mesh.vertices.size() || c.indexCount != mesh.indices.size() ||
                       c.boundsMin != mesh.boundsMin || c.boundsMax != mesh.boundsMax;
    if (stale) {
        // Reused between uploads (main thread only).
        static std::vector<BendVertex> tess;
        static std::vector<std::uint32_t> indices;
        static std::vector<gl::Vertex> vertices;
        tess.resize(mesh.vertices.size());
        const bool hasNormals = mesh.normals.size() == mesh.vertices.size();
        const bool hasUvs = mesh.uvs.size() == mesh.vertices.size();
        for (std::size_t i = 0; i < mesh.vertices.size(); ++i)
            tess[i] = {mesh.vertices[i], hasNormals ? mesh.normals[i] : Vec3(0, 1, 0), hasUvs ? mesh.uvs[i] : eng::Vec2(0.0f)};
        indices = mesh.indices;
        std::erase_if(indices, [n = tess.size()](std::uint32_t i) { return i >= n; });
        indices.resize(indices.size() / 3 * 3);
        splitLongEdges(tess, indices, kBendEdge, kBendTriangleLimit);
        vertices.resize(tess.size());
        for (std::size_t i = 0; i < tess.size(); ++i) {
            const BendVertex& t = tess[i];
            vertices[i] = gl::Vertex{{t.position.x, t.position.y, t.position.z},
                                     {t.normal.x, t.normal.y, t.normal.z},
                                     {t.uv.x, t.uv.y},
                                     {1, 1, 1, 1}};
        }
        c.buffer.upload(vertices, indices);
        c.life = owner.lifetime();
        c.data = mesh.vertices.data();
        c.vertexCount = mesh.vertices.size();
        c.indexCount = mesh.indices.size();
        c.boundsMin = mesh.boundsMin;
        c.boundsMax = mesh.boundsMax;
        ++stats_.meshUploads;
    }
    return &c.buffer;
}

void Renderer::sweepCache() {
    for (auto it = meshes_.begin(); it != meshes_.end();) {
        if (it->second.life.expired() || !it->second.life.lock()->alive) it = meshes_.erase(it);
        else ++it;
    }
}

void Renderer::applyQuality(int width, int height) {
    Settings s;
    s.resolutionScale = std::clamp(eng::QualitySettings::resolutionScale(), 0.1f, 2.0f);
    s.samples = std::min(eng::QualitySettings::antiAliasing(), maxSamples_);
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
        const float radius = glm::length(Vec3(glm::length(Vec3(model[0])) * half.x, glm::length(Vec3(model[1])) * half.y,
                                              glm::length(Vec3(model[2])) * half.z));
        const Vec3 seen = bend.apply(centre);
        if (glm::length(seen - eye) - radius > drawDistance || !frustum.intersectsSphere(seen, radius * 1.05f + 0.5f)) {
            ++stats_.culled;
            continue;
        }
        const eng::Object& owner = filter->sharedMesh ? static_cast<const eng::Object&>(*filter->sharedMesh.get())
                                                      : static_cast<const eng::Object&>(*filter);
        const gl::MeshBuffer* buffer = meshFor(owner, mesh);
        const bool mirrored = glm::determinant(glm::mat3(model)) < 0.0f;
        const int slots = std::max(1, mr->materialCount());
        for (int i = 0; i < slots; ++i) {
            const eng::Material* m = mr->drawMaterial(i);
            if (!m && i > 0) continue;
            const Look look = m ? lookOf(*m) : Look{};
            items_.push_back(DrawItem{buffer, m, model, glm::length(seen - eye), buffer->triangles(), mirrored,
                                      mr->receiveShadows, look.blended, look.queue, order++});
        }
    }
    // Opaque near to far (the depth test then skips hidden work), see-through far to near.
    std::sort(items_.begin(), items_.end(), [](const DrawItem& a, const DrawItem& b) {
        if (a.blended != b.blended) return !a.blended;
        if (a.queue != b.queue) return a.queue < b.queue;
        if (a.blended) return a.distance != b.distance ? a.distance > b.distance : a.order < b.order;
        return a.distance != b.distance ? a.distance < b.distance : a.order < b.order;
    });
}

void Renderer::shadowPass(const eng::Camera& camera, const eng::Light& light, const WorldBend& bend, float aspect) {
    shadow_.ensure(settings_.shadowMapSize);
    const Vec3 dir = light.transform().forward();
    lightViewProj_ = fitShadow(camera.viewMatrix(), camera.fieldOfView, aspect, camera.nearClip, camera.orthographic,
                               camera.orthographicSize, settings_.shadowDistance, dir, settings_.shadowMapSize, bend);
    const Frustum lightFrustum = Frustum::fromViewProj(lightViewProj_);
    shadow_.bind();
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    // Both faces cast, so open shapes (planes, half-pipes) throw shadows too; the offset keeps
    // surfaces from shadowing themselves.
    glDisable(GL_CULL_FACE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.5f, 3.0f);
    depth_.use();
    glUniformMatrix4fv(loc_->depthViewProj, 1, GL_FALSE, glm::value_ptr(lightViewProj_));
    glUniformMatrix4fv(loc_->depthBend.view, 1, GL_FALSE, glm::value_ptr(bend.view));
    glUniformMatrix4fv(loc_->depthBend.viewInv, 1, GL_FALSE, glm::value_ptr(bend.viewInv));
    glUniform4fv(loc_->depthBend.curvature, 1, glm::value_ptr(bend.curvature));
    glUniform1f(loc_->depthBend.distance, bend.distance);
    for (eng::Renderer* r : eng::Renderer::all()) {
        auto* mr = dynamic_cast<eng::MeshRenderer*>(r);
        if (!mr || !mr->castShadows || !mr->isActiveAndEnabled()) continue;
        const eng::Material* m = mr->drawMaterial(0);
        if (m) {
            const Look look = lookOf(*m);
            if (look.blended || look.unlit) continue;
        }
        eng::MeshFilter* filter = mr->filter();
        if (!filter) continue;
        const eng::Mesh& mesh = filter->mesh();
        if (mesh.empty()) continue;
        const Mat4 model = mr->transform().localToWorld();
        const Vec3 centre = bend.apply(Vec3(model * Vec4(mesh.boundsCenter(), 1.0f)));
        const Vec3 half = mesh.boundsSize() * 0.5f;
        const float radius = glm::length(Vec3(glm::length(Vec3(model[0])) * half.x, glm::length(Vec3(model[1])) * half.y,
                                              glm::length(Vec3(model[2])) * half.z));
        if (!lightFrustum.intersectsSphere(centre, radius + 0.5f)) continue;
        const eng::Object& owner = filter->sharedMesh ? static_cast<const eng::Object&>(*filter->sharedMesh.get())
                                                      : static_cast<const eng::Object&>(*filter);
        const gl::MeshBuffer* buffer = meshFor(owner, mesh);
        glUniformMatrix4fv(loc_->depthModel, 1, GL_FALSE, glm::value_ptr(model));
        buffer->draw();
        ++stats_.shadowCasters;
        ++stats_.drawCalls;
        stats_.triangles += buffer->triangles();
    }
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
    const Vec3 horizon = glm::mix(top, Vec3(1.0f), 0.55f);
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
    scene_.use();
    glUniformMatrix4fv(loc_->sceneLoc.viewProj, 1, GL_FALSE, glm::value_ptr(f.viewProj));
    glUniformMatrix4fv(loc_->sceneLoc.lightViewProj, 1, GL_FALSE, glm::value_ptr(lightViewProj_));
    glUniformMatrix4fv(loc_->sceneBend.view, 1, GL_FALSE, glm::value_ptr(f.bend.view));
    glUniformMatrix4fv(loc_->sceneBend.viewInv, 1, GL_FALSE, glm::value_ptr(f.bend.viewInv));
    glUniform4fv(loc_->sceneBend.curvature, 1, glm::value_ptr(f.bend.curvature));
    glUniform1f(loc_->sceneBend.distance, f.bend.distance);
    glUniform3fv(loc_->sceneLoc.lightDir, 1, glm::value_ptr(f.lightDir));
    glUniform3fv(loc_->sceneLoc.lightColor, 1, glm::value_ptr(f.lightColor));
    glUniform3fv(loc_->sceneLoc.ambient, 1, glm::value_ptr(f.ambient));
    glUniform3fv(loc_->sceneLoc.cameraPos, 1, glm::value_ptr(f.eye));
    glUniform1f(loc_->sceneLoc.shadowStrength, f.shadowStrength);
    glUniform1f(loc_->sceneLoc.shadowTexel, shadow_.size() > 0 ? 1.0f / static_cast<float>(shadow_.size()) : 0.0f);
    glUniform1i(loc_->sceneLoc.fogMode, f.fogMode);
    glUniform3fv(loc_->sceneLoc.fogParams, 1, glm::value_ptr(f.fogParams));
    glUniform3fv(loc_->sceneLoc.fogColor, 1, glm::value_ptr(f.fogColor));
    glUniform1i(loc_->sceneLoc.pointCount, f.pointCount);
    if (f.pointCount > 0) {
        glUniform4fv(loc_->sceneLoc.pointPosRange, f.pointCount, glm::value_ptr(f.pointPosRange[0]));
        glUniform4fv(loc_->sceneLoc.pointColor, f.pointCount, glm::value_ptr(f.pointColor[0]));
        glUniform4fv(loc_->sceneLoc.spotDirCos, f.pointCount, glm::value_ptr(f.spotDirCos[0]));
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
    for (const DrawItem& it : items_) {
        if (it.blended != blendedPass) continue;
        if (first || it.material != bound) {
            const eng::Material* m = it.material;
            const Look look = m ? lookOf(*m) : Look{};
            const eng::Color color = m ? m->color : eng::Color(1, 1, 1, 1);
            glUniform4fv(loc_->sceneLoc.color, 1, glm::value_ptr(color));
            const gl::Texture* tex = m ? textures_->get(m->mainTexture) : nullptr;
            glBindTexture(GL_TEXTURE_2D, tex ? tex->id() : white.id());
            glUniform1i(loc_->sceneLoc.useTexture, tex ? 1 : 0);
            const Vec4 st = m ? Vec4(m->textureScale, m->textureOffset) : Vec4(1, 1, 0, 0);
            glUniform4fv(loc_->sceneLoc.texST, 1, glm::value_ptr(st));
            glUniform1i(loc_->sceneLoc.unlit, look.unlit ? 1 : 0);
            glUniform1f(loc_->sceneLoc.alphaCutoff, look.cutoff);
            const Vec3 emission = m && m->hasProperty("_EmissionColor") ? rgb(m->getColor("_EmissionColor")) : Vec3(0.0f);
            glUniform3fv(loc_->sceneLoc.emission, 1, glm::value_ptr(emission));
            if (blendedPass) {
                if (look.additive) glBlendFunc(GL_SRC_ALPHA, GL_ONE);
                else glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            }
            bound = m;
        }
        const int shadow = it.receiveShadows && shadowReady_ ? f.shadowMode : 0;
        if (shadow != lastShadow) {
            glUniform1i(loc_->sceneLoc.shadowMode, shadow);
            lastShadow = shadow;
        }
        if (first || it.mirrored != lastMirrored) {
            // Front faces turn clockwise on screen in this engine's view; a mirroring scale flips them.
            glFrontFace(it.mirrored ? GL_CCW : GL_CW);
            lastMirrored = it.mirrored;
        }
        first = false;
        glUniformMatrix4fv(loc_->sceneLoc.model, 1, GL_FALSE, glm::value_ptr(it.model));
        const glm::mat3 normal = glm::transpose(glm::inverse(glm::mat3(it.model)));
        glUniformMatrix3fv(loc_->sceneLoc.normalMatrix, 1, GL_FALSE, glm::value_ptr(normal));
        it.mesh->draw();
        ++stats_.drawCalls;
        stats_.triangles += it.triangles;
    }
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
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
        drawItems(f, true);
        drawParticles(*cam, f.view, f.proj, f.bend);
    }
    glDisable(GL_SCISSOR_TEST);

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
