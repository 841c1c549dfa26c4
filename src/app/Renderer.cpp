/*
 * Draws the scene as seen by its cameras and delivers the finished picture to an off-screen frame
 * or straight to the window. After init has succeeded, renderScene sizes the render targets
 * through applyQuality, makes one shadow map, then for each camera with a visible viewport draws
 * solid surfaces, sky, see-through surfaces and particles. The result is resolved, smoothed and
 * scaled as the settings ask. inWindow_ records where the last picture went, and bindFrame,
 * present and readFrame depend on it. GL calls run throughout, so a current context is needed from
 * init to shutdown.
 */
#include "app/Renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <glm/gtc/type_ptr.hpp>

#include "app/RendererDetail.h"
#include "app/RendererShaders.h"
#include "app/RendererTextures.h"
#include "platform/core/Time.h"
#include "platform/render/Shader.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/render/QualitySettings.h"
#include "platform/render/RenderSettings.h"

namespace app {

using eng::Mat4;
using eng::Vec3;
using eng::Vec4;
using rdetail::rgb;

namespace rdetail {

BendLocations bendLocations(const gl::Program& p) {
    return {p.uniform("uBendView"), p.uniform("uBendViewInv"), p.uniform("_Curvature"), p.uniform("_Distance")};
}

// The entries are matched to the struct by position and come from the same kind of call, so two
// swapped names would still compile. Change this list and the struct together.
SceneLocations sceneLocations(const gl::Program& s) {
    return {s.uniform("uViewProj"), s.uniform("uLightViewProj"), s.uniform("uTexST"), s.uniform("uUvMode"),
            s.uniform("uColor"), s.uniform("uTexture"), s.uniform("uUseTexture"), s.uniform("uUnlit"),
            s.uniform("uAlphaCutoff"), s.uniform("uGloss"), s.uniform("uLightDir"), s.uniform("uLightColor"),
            s.uniform("uAmbient"), s.uniform("uEmission"), s.uniform("uPointCount"), s.uniform("uPointPosRange"),
            s.uniform("uPointColor"), s.uniform("uSpotDirCos"), s.uniform("uShadowMap"), s.uniform("uShadowMode"),
            s.uniform("uShadowStrength"), s.uniform("uShadowTexel"), s.uniform("uShadowNormalOffset"),
            s.uniform("uCameraPos"), s.uniform("uFogMode"), s.uniform("uFogParams"), s.uniform("uFogColor")};
}

// Only the haystack is lowered, so the needle must be given in lower case. Only A to Z are folded;
// other bytes must match exactly.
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

// Derives the drawing state from words in the shader's name, then from the material's properties.
// "Particles/Additive", for example, comes out unlit, additive and blended, with queue 3000 unless
// the material sets its own.
Look lookOf(const eng::Material& m) {
    Look l;
    const std::string& s = m.shader;
    l.unlit = containsNoCase(s, "unlit") || containsNoCase(s, "skybox") || containsNoCase(s, "particles/");
    l.additive = containsNoCase(s, "additive");
    l.blended = l.additive || containsNoCase(s, "transparent") || containsNoCase(s, "fade") ||
                containsNoCase(s, "particles") || containsNoCase(s, "sprites") || containsNoCase(s, "ui/") ||
                (containsNoCase(s, "standard") && m.getFloat("_Mode") >= 2.0f);
    // A cutoff of 0 stands for no cutout, so a cutout material with _Cutoff 0 is raised to 0.001
    // and still counts as one in the queue choice below.
    if (containsNoCase(s, "cutout")) l.cutoff = m.hasProperty("_Cutoff") ? std::max(m.getFloat("_Cutoff"), 0.001f) : 0.5f;
    // A queue of 0 or more set on the material wins. Otherwise blending is tested before cutout,
    // so a material that is both gets 3000, not 2450.
    l.queue = m.renderQueue >= 0 ? m.renderQueue : l.blended ? 3000 : l.cutoff > 0.0f ? 2450 : 2000;
    if (m.renderQueue > 2500 && !l.blended) l.blended = m.color.a < 1.0f; // queued as see-through
    // _WorldUV takes precedence when a material has both properties. The floor of 0.01 keeps the
    // tile size above zero.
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

namespace {
std::unordered_map<const eng::Material*, Look>& lookCache() {
    static std::unordered_map<const eng::Material*, Look> cache;
    return cache;
}
} // namespace

// Works out a material's look on first request and reuses it until clearLooks. A null material
// gets the default look. The reference survives later insertions, since unordered_map does not
// move its elements, but not a clearLooks.
const Look& lookFor(const eng::Material* m) {
    static const Look none;
    if (!m) return none;
    auto [it, fresh] = lookCache().try_emplace(m);
    if (fresh) it->second = lookOf(*m);
    return it->second;
}
void clearLooks() { lookCache().clear(); }

// Picks the directional light with the greatest intensity times summed colour, or null if there is
// none. Starting below zero lets a light of power 0 be chosen, and the strict comparison keeps the
// first of two equals.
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

gl::Instance instanceOf(const Mat4& model) {
    gl::Instance in;
    std::memcpy(in.model, glm::value_ptr(model), sizeof(in.model));
    // The inverse transpose keeps normals perpendicular to the surface under uneven scaling: a
    // model stretched by 2 along x has its normals scaled by 0.5 along x.
    const glm::mat3 normal = glm::transpose(glm::inverse(glm::mat3(model)));
    std::memcpy(in.normal, glm::value_ptr(normal), sizeof(in.normal));
    return in;
}

} // namespace rdetail

namespace {

// Clamps the camera's values so the matrix stays finite: near is at least 0.0001 and far lies at
// least 0.001 beyond it. orthographicSize is half the height, so size 5 at aspect 2 shows 20 by 10
// units.
Mat4 projectionFor(const eng::Camera& cam, float aspect, float far) {
    const float n = std::max(cam.nearClip, 1e-4f);
    const float f = std::max(far, n + 1e-3f);
    if (cam.orthographic) {
        const float h = cam.orthographicSize, w = h * aspect;
        return glm::ortho(-w, w, -h, h, n, f);
    }
    return glm::perspective(glm::radians(std::clamp(cam.fieldOfView, 1e-2f, 179.0f)), aspect, n, f);
}

} // namespace

Renderer::Renderer() : loc_(std::make_unique<Locations>()) {}
Renderer::~Renderer() { shutdown(); }

// Releases what an earlier successful init made, then builds the programs in turn and stops at the
// first failure with the reason in error. ready_ is set only at the end, and renderScene draws
// nothing until then. The textures object is kept by pointer, not copied.
bool Renderer::init(RendererTextures& textures, std::string& error) {
    shutdown();
    textures_ = &textures;
    if (!scene_.build("scene", shaders::kSceneVertex, shaders::kSceneFragment, error)) return false;
    if (!sceneLow_.build("scene (minimal)", shaders::kSceneVertex, shaders::kSceneFragmentLow, error)) return false;
    if (!depth_.build("shadow", shaders::kDepthVertex, shaders::kDepthFragment, error)) return false;
    if (!sky_.build("sky", shaders::kSkyVertex, shaders::kSkyFragment, error)) return false;
    if (!particles_.build("particle", shaders::kParticleVertex, shaders::kParticleFragment, error)) return false;
    if (!speedLines_.build("speed lines", shaders::kSkyVertex, shaders::kSpeedLinesFragment, error)) return false;
    if (!smooth_.build("edge smoothing", shaders::kSkyVertex, shaders::kSmoothFragment, error)) return false;

    loc_->scene[0] = rdetail::sceneLocations(scene_);
    loc_->scene[1] = rdetail::sceneLocations(sceneLow_);
    loc_->sceneBend[0] = rdetail::bendLocations(scene_);
    loc_->sceneBend[1] = rdetail::bendLocations(sceneLow_);
    loc_->depthBend = rdetail::bendLocations(depth_);
    loc_->particleBend = rdetail::bendLocations(particles_);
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
        // A sampler's unit number is stored in its program, so setting it once is enough.
        // glUniform1i acts on the program in use, which is why use() comes first.
        glUniform1i(loc_->scene[k].texture, 0);
        glUniform1i(loc_->scene[k].shadowMap, 1);
    }
    sky_.use();
    glUniform1i(loc_->skyPanorama, 0);
    const GLint sides[6] = {2, 3, 4, 5, 6, 7};
    glUniform1iv(loc_->skySides, 6, sides);
    particles_.use();
    glUniform1i(loc_->particleTexture, 0);
    loc_->smoothTexel = smooth_.uniform("uTexel");
    smooth_.use();
    glUniform1i(smooth_.uniform("uPicture"), 0);
    glUseProgram(0);

    // A core profile context refuses to draw without a vertex array bound, even when the shader
    // reads no attributes.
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
    // Attributes 1 to 3 advance once per instance instead of once per corner, so the four corners
    // of a quad share the same values.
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
        // Both triangles run counter-clockwise seen from above, which agrees with the upward
        // normals.
        blobQuad_.upload(quad, {0, 2, 1, 1, 2, 3});
        constexpr int n = 64;
        std::vector<unsigned char> px(n * n * 4);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                // Samples at pixel centres, which keeps the picture symmetric: x = 0 gives about
                // -0.984 and x = 63 gives about 0.984.
                const float dx = (static_cast<float>(x) + 0.5f) / n * 2.0f - 1.0f, dy = (static_cast<float>(y) + 0.5f) / n * 2.0f - 1.0f;
                // Together with the factor 1.6 below, this gives full opacity out to about 0.42 of
                // the half width and then a straight fade that reaches zero at about 1.12, towards
                // the corners.
                const float a = std::clamp(1.0f - std::sqrt(dx * dx * 0.8f + dy * dy * 0.8f), 0.0f, 1.0f);
                unsigned char* p = &px[static_cast<std::size_t>((y * n + x) * 4)];
                p[0] = p[1] = p[2] = 255;
                p[3] = static_cast<unsigned char>(std::lround(255.0f * std::min(1.0f, a * 1.6f)));
            }
        // No mipmaps: a soft blob needs none, and making them would cost the start-up the
        // software rasteriser's first compile of its mipmap pass (about 0.1 s).
        blobTexture_.upload(n, n, px.data(), false, false);
    }
    glGenBuffers(1, &shadowInstanceVbo_);
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples_);
    const auto* rendererName = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    // glGetString can return null, and a std::string must not be built from a null pointer.
    const std::string name = rendererName ? rendererName : "";
    // These are names of Mesa's software rasterisers. The flag makes applyQuality choose cheaper
    // settings and turns anisotropic filtering off.
    software_ = rdetail::containsNoCase(name, "llvmpipe") || rdetail::containsNoCase(name, "softpipe") ||
                rdetail::containsNoCase(name, "swrast");
    textures.setAnisotropic(!software_);
    ready_ = true;
    return true;
}

// Does nothing unless init completed, so calling it twice, or from the destructor after an
// explicit call, is harmless. The context must still be current, because GL objects are deleted
// here.
void Renderer::shutdown() {
    if (!ready_) return;
    meshes_.clear();
    contents_.clear();
    scene_.destroy();
    sceneLow_.destroy();
    speedLines_.destroy();
    smooth_.destroy();
    smoothed_.destroy();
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
    // The capacities describe the deleted buffers. Left as they were, they would claim room in the
    // empty buffers that the next init creates.
    instanceCapacity_ = sceneInstanceCapacity_ = shadowInstanceCapacity_ = 0;
    ready_ = false;
}

// Upper limit on the scene's scale under a software rasteriser. Level 3 gives 0.6, so a 1280 by
// 720 picture is drawn at 768 by 432 and enlarged afterwards. Levels outside the table are clamped
// to its ends.
float Renderer::softwareScale(int qualityLevel) {
    static constexpr float kScales[eng::QualitySettings::kLevelCount] = {0.5f, 0.5f, 0.5f, 0.6f, 0.7f, 0.75f};
    return kScales[std::clamp(qualityLevel, 0, eng::QualitySettings::kLevelCount - 1)];
}

bool Renderer::softwareSmoothing(int qualityLevel) {
    // Levels 2 and up (presets MEDIUM to ULTRA) smooth; the lowest two (LOW) are for the slowest
    // machines and keep the whole frame for the scene.
    static constexpr bool kSmooth[eng::QualitySettings::kLevelCount] = {false, false, true, true, true, true};
    return kSmooth[std::clamp(qualityLevel, 0, eng::QualitySettings::kLevelCount - 1)];
}

// Turns the quality settings into this frame's Settings and creates or frees the render targets to
// match. It works on a local copy and stores it at the end, once the sample count has been settled
// by what the driver accepts.
void Renderer::applyQuality(int width, int height) {
    Settings s;
    s.software = software_;
    s.resolutionScale = std::clamp(eng::QualitySettings::resolutionScale(), 0.1f, 2.0f);
    s.samples = std::min(eng::QualitySettings::antiAliasing(), maxSamples_);
    // Software drawing gives up multisampling and takes the smaller of the user's scale and the
    // level's limit, so a lower user setting still counts.
    if (s.software) {
        s.samples = 0;
        s.resolutionScale = std::min(s.resolutionScale, softwareScale(eng::QualitySettings::qualityLevel()));
    }
    if (s.samples < 2) s.samples = 0;
    s.drawDistance = eng::QualitySettings::drawDistance();
    s.shadowDistance = eng::QualitySettings::shadowDistance();
    s.sceneWidth = std::max(1, static_cast<int>(std::lround(static_cast<float>(width) * s.resolutionScale)));
    s.sceneHeight = std::max(1, static_cast<int>(std::lround(static_cast<float>(height) * s.resolutionScale)));
    // The shadow map grows with the level: finer shadows only where the level can afford them
    // (a software rasteriser clears and fills every texel, so it keeps the smaller map).
    s.shadowMapSize = eng::QualitySettings::qualityLevel() >= 3 && !s.software ? 2048 : 1024;
    // Kept at the output size even when the picture goes to the window, because bindFrame takes
    // its viewport from this target.
    frame_.ensure(width, height, 0);
    // If the target cannot be made, the sample count is halved and tried again: 8, 4, 2, and then
    // no multisampling at all.
    if (s.samples) {
        while (s.samples >= 2 && !msaa_.ensure(s.sceneWidth, s.sceneHeight, s.samples)) s.samples /= 2;
        if (s.samples < 2) s.samples = 0;
    }
    if (!s.samples) msaa_.destroy();
    // A forced value overrides the choice in both directions, also on graphics hardware. Without
    // one, only a software rasteriser smooths, and only at the levels softwareSmoothing allows.
    s.smoothing = forceSmoothing_.value_or(s.software && softwareSmoothing(eng::QualitySettings::qualityLevel()));
    const bool scaled = s.sceneWidth != width || s.sceneHeight != height;
    // Sampled, so the smoothing pass can read it whenever it is switched on.
    if (s.samples || scaled || s.smoothing) resolved_.ensure(s.sceneWidth, s.sceneHeight, 0, true);
    else resolved_.destroy();
    // The smoothed picture goes straight into the frame when it has the frame's size.
    if (s.smoothing && scaled) smoothed_.ensure(s.sceneWidth, s.sceneHeight, 0);
    else if (!scaled) smoothed_.destroy();
    settings_ = s;
}

// Binds wherever the last picture went, so that further drawing lands on top of it.
void Renderer::bindFrame() const {
    if (!inWindow_) return frame_.bind();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, frame_.width(), frame_.height()); // the frame has the window's size
}

// When the picture was made directly in the window there is nothing left to copy.
void Renderer::present(int windowWidth, int windowHeight) const {
    if (inWindow_) return;
    gl::blit(frame_.framebuffer(), frame_.width(), frame_.height(), 0, windowWidth, windowHeight, true);
}

// Fails when the last picture went straight to the window, since frame_ does not hold it then. On
// success rgba has four bytes per pixel, top row first, without padding.
bool Renderer::readFrame(std::vector<unsigned char>& rgba, int& width, int& height) const {
    if (inWindow_ || !frame_.valid()) return false;
    width = frame_.width();
    height = frame_.height();
    rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, frame_.framebuffer());
    // Packs the rows tightly. Under an alignment of 8, an odd width would add four bytes per row
    // and write past the end of the vector.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // GL hands rows bottom first; pictures are stored top first.
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    std::vector<unsigned char> tmp(row);
    // Swaps rows from the outside in. With a height of 5, rows 0 and 4 and rows 1 and 3 change
    // places, and the middle row stays.
    for (int y = 0; y < height / 2; ++y) {
        unsigned char* a = rgba.data() + static_cast<std::size_t>(y) * row;
        unsigned char* b = rgba.data() + static_cast<std::size_t>(height - 1 - y) * row;
        std::memcpy(tmp.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, tmp.data(), row);
    }
    return glGetError() == GL_NO_ERROR;
}

void Renderer::renderScene(int width, int height, bool intoWindow) {
    if (!ready_) return;
    // The upload count is carried over the reset, so it runs on across frames while the other
    // numbers start afresh.
    const int meshUploads = stats_.meshUploads;
    stats_ = Stats{};
    stats_.meshUploads = meshUploads;
    if (++frameCounter_ % 300 == 0) sweepCache();
    // The looks are keyed by material address and hold derived values. Clearing them each frame
    // picks up edited materials and keeps a new material at a reused address from getting an old
    // look.
    rdetail::clearLooks();
    applyQuality(width, height);
    // A reference, not a copy: the shadowMode written to settings_ further down is visible through
    // it.
    const Settings& s = settings_;
    // Multisampled drawing comes first in the choice. Otherwise the scene goes to resolved_ when
    // scaling or smoothing needs it, and straight into the frame when neither does.
    const gl::RenderTarget& target = s.samples ? msaa_ : resolved_.valid() ? resolved_ : frame_;
    // Where the finished picture goes: the window needs the picture made in a target of its own.
    inWindow_ = intoWindow && resolved_.valid();
    const GLuint outFbo = inWindow_ ? 0 : frame_.framebuffer();

    std::vector<eng::Camera*> cameras = eng::Camera::allCameras();
    stats_.cameras = static_cast<int>(cameras.size());
    target.bind();
    // glClear obeys the scissor, so a leftover rectangle would leave old pixels outside it. This
    // clear also gives black to areas that no camera covers.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    // One shadow map per frame, fitted to the main camera.
    const eng::Light* light = rdetail::mainLight();
    shadowReady_ = false;
    int shadowMode = 0;
    float shadowStrength = 0.0f;
    if (light) {
        const eng::LightShadows ls = light->effectiveShadows();
        // 0 is no shadows, 1 hard and 2 soft; the next step turns 2 into 3 for software drawing.
        shadowMode = ls == eng::LightShadows::None ? 0 : ls == eng::LightShadows::Hard ? 1 : 2;
        // A software rasteriser pays for every shadow tap on every pixel: soft edges from four.
        if (shadowMode == 2 && s.software) shadowMode = 3;
        shadowStrength = std::clamp(light->shadowStrength, 0.0f, 1.0f);
    }
    if (shadowMode && s.shadowDistance > 0.0f && shadowStrength > 0.0f) {
        if (eng::Camera* main = eng::Camera::main()) {
            // The shape of the main camera's part of the picture: a viewport of half width and
            // full height on a 1280 by 720 scene gives 640 / 720, about 0.89.
            const Vec4 vp = main->viewport;
            const float aspect = vp.w > 0.0f && vp.z > 0.0f ? (vp.z * static_cast<float>(s.sceneWidth)) /
                                                                  (vp.w * static_cast<float>(s.sceneHeight))
                                                            : 1.0f;
            shadowPass(*main, *light, WorldBend::fromGlobals(main->viewMatrix()), aspect);
            // The shadow pass draws into a target of its own, so the scene's must be bound again.
            target.bind();
        }
    } else {
        shadow_.destroy();
        shadowMode = 0;
    }
    // Covers a missing main camera as well as a shadow pass that did not produce a map: the
    // shaders must not be told to read one.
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
    // Takes the first four lights that are not directional, in list order and not by distance or
    // strength. Further ones are left out.
    for (const eng::Light* l : eng::Light::all()) {
        if (l->lightType == eng::LightType::Directional || f.pointCount >= 4) continue;
        const int i = f.pointCount++;
        f.pointPosRange[i] = Vec4(l->transform().position(), std::max(l->range, 0.01f));
        f.pointColor[i] = Vec4(rgb(l->color) * l->intensity, 1.0f);
        // The last component is the cosine of half the cone angle: 60 degrees gives cos 30, about
        // 0.866. Other lights get -2, which is below what a cosine can be, so no direction falls
        // outside the cone.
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
        // The width is limited to what remains to the right of x: x 0.75 with width 0.5 is cut to
        // 0.25. The height is treated the same way.
        const int w = static_cast<int>(std::lround(std::clamp(vp.z, 0.0f, 1.0f - std::clamp(vp.x, 0.0f, 1.0f)) * tw));
        const int h = static_cast<int>(std::lround(std::clamp(vp.w, 0.0f, 1.0f - std::clamp(vp.y, 0.0f, 1.0f)) * th));
        // An empty viewport has nothing to show, and a zero height would divide by zero in the
        // aspect.
        if (w <= 0 || h <= 0) continue;
        glViewport(x, y, w, h);
        // The viewport does not limit glClear. The scissor does, so a camera's clear stays within
        // its own rectangle.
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
                // Multiplying from the left shifts along the view's own axes, so the tremble moves
                // the picture sideways and up and down whichever way the camera faces. f.eye is
                // taken from the transform and does not tremble.
                f.view = glm::translate(Mat4(1.0f), jitter * shake) * f.view;
            }
        }
        f.proj = projectionFor(*cam, aspect, far);
        f.viewProj = f.proj * f.view;
        f.eye = cam->transform().position();
        f.bend = WorldBend::fromGlobals(f.view);
        // Clearing depth has no effect while depth writes are off, and the previous camera's
        // see-through drawing may have left them so.
        glDepthMask(GL_TRUE);
        switch (cam->clearFlags) {
        // Colour is left alone here because the sky is drawn later over the pixels that the solid
        // surfaces leave open.
        case eng::CameraClearFlags::Skybox: glClear(GL_DEPTH_BUFFER_BIT); break;
        case eng::CameraClearFlags::SolidColor:
            glClearColor(cam->backgroundColor.r, cam->backgroundColor.g, cam->backgroundColor.b, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            break;
        case eng::CameraClearFlags::Depth: glClear(GL_DEPTH_BUFFER_BIT); break;
        case eng::CameraClearFlags::Nothing: break;
        }
        // How many pixels one unit covers, for perspective at distance 1. With 720 rows, an
        // orthographic size of 5 gives 72 and a 60 degree field of view gives about 623.
        const float pixelsPerUnit = cam->orthographic
                                        ? static_cast<float>(h) / (2.0f * std::max(cam->orthographicSize, 1e-3f))
                                        : static_cast<float>(h) / (2.0f * std::tan(glm::radians(std::clamp(cam->fieldOfView, 1e-2f, 179.0f)) * 0.5f));
        // Must run before drawItems, which draws what was gathered here for this camera. The
        // frustum comes from f.viewProj and so includes the tremble.
        collect(*cam, Frustum::fromViewProj(f.viewProj), f.eye, s.drawDistance, pixelsPerUnit);
        drawItems(f, false);
        // The sky after the solid surfaces, behind them: only the pixels they left are shaded.
        if (cam->clearFlags == eng::CameraClearFlags::Skybox) drawSky(*cam, f.proj);
        if (!f.shadowMode) drawBlobShadows(f);
        drawItems(f, true);
        drawParticles(*cam, f.view, f.proj, f.bend);
        if (fullView) speedAspect = aspect;
    }
    // Blits obey the scissor too. Left on, it would cut the final copies to the last camera's
    // rectangle.
    glDisable(GL_SCISSOR_TEST);
    if (speedAspect > 0.0f) {
        glViewport(0, 0, target.width(), target.height());
        drawSpeedLines(eng::Shader::getGlobalFloat("_SpeedLines"), speedAspect);
    }

    // A multisampled picture can only be blitted to a target of the same size, so the samples are
    // resolved first and scaling waits for the final copy.
    if (s.samples) {
        gl::blit(msaa_.framebuffer(), msaa_.width(), msaa_.height(), resolved_.framebuffer(), resolved_.width(),
                 resolved_.height(), false);
    }
    // Null means the scene was drawn directly into frame_, and the steps below have nothing to do.
    const gl::RenderTarget* picture = resolved_.valid() ? &resolved_ : nullptr;
    if (picture && s.smoothing) {
        const bool scaled = picture->width() != width || picture->height() != height;
        // A scaled picture is smoothed at scene size and enlarged by the blit below. At full size
        // the smoothing pass writes to the destination itself, and picture becomes null to skip
        // that blit.
        if (scaled) smoothEdges(*picture, smoothed_.framebuffer(), smoothed_.width(), smoothed_.height());
        else smoothEdges(*picture, outFbo, width, height);
        picture = scaled ? &smoothed_ : nullptr;
    }
    if (picture) gl::blit(picture->framebuffer(), picture->width(), picture->height(), outFbo, width, height, true);
    stats_.cachedMeshes = static_cast<int>(meshes_.size());
}

} // namespace app
