#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/RendererGl.h"
#include "app/RendererMath.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"

namespace eng {
class Camera;
class Material;
class Mesh;
class MeshRenderer;
class Light;
} // namespace eng

namespace app {

class RendererTextures;

// Draws the running scene with OpenGL 3.3: every enabled mesh renderer from every enabled camera
// (lowest depth first, each into its viewport with its clear flags and culling mask), lit by the
// first directional light and the ambient colour, with the sky material, fog, particles as
// camera-facing quads, and a shadow map when the quality settings and the light ask for one.
// Every scene material is drawn with the world bend of the global "_Curvature" and "_Distance".
//
// The picture is built off screen: the scene at the quality's resolution scale and anti-aliasing
// into its own target, then scaled into the frame (window size), where the widgets go on top;
// present() copies the frame to the window. The frame stays readable for screenshots. A frame
// drawn into the window skips the frame: the picture is scaled straight into the window's back
// buffer (one window-sized copy fewer, which a software rasteriser pays for in full).
class Renderer {
public:
    // What the quality settings turned into for the last frame.
    struct Settings {
        float resolutionScale = 1.0f;
        int samples = 0;         // 0: no anti-aliasing
        int shadowMode = 0;      // 0 none, 1 hard, 2 soft, 3 soft with fewer taps (software rasteriser)
        int shadowMapSize = 0;
        float shadowDistance = 0.0f;
        float drawDistance = 0.0f;
        int sceneWidth = 0, sceneHeight = 0;
        bool software = false;   // a software rasteriser: no multisampling, a smaller scene
        bool smoothing = false;  // an edge-smoothing pass over the scene (in place of multisampling)
    };
    struct Stats {
        int cameras = 0;
        int drawCalls = 0;
        int triangles = 0;
        int culled = 0;          // outside the view, past the draw distance or under a pixel across
        int shadowCasters = 0;
        int instances = 0;       // objects drawn (a draw call draws every copy of one mesh and look)
        int particles = 0;
        int meshUploads = 0;     // since start
        int cachedMeshes = 0;
    };

    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Compiles the shaders and creates the GL objects; needs the window's context current.
    bool init(RendererTextures& textures, std::string& error);
    void shutdown();
    bool ready() const { return ready_; }

    // Draws the scene into the frame of width × height pixels, or (intoWindow) into the window's
    // back buffer of that size where the picture is made in a target of its own anyway.
    void renderScene(int width, int height, bool intoWindow = false);
    // Whether the last picture went into the window, not the frame.
    bool pictureInWindow() const { return inWindow_; }
    // Makes the last picture's target the target for further drawing (the widgets).
    void bindFrame() const;
    // Copies the frame to the window's back buffer (nothing to do when the picture is there).
    void present(int windowWidth, int windowHeight) const;
    // The frame's pixels, RGBA, top row first; false when the last picture went into the window.
    bool readFrame(std::vector<unsigned char>& rgba, int& width, int& height) const;

    const Settings& settings() const { return settings_; }
    // Whether the software-rasteriser policy applies (found from the driver's name at init; set by
    // tests to check either policy on any machine).
    bool software() const { return software_; }
    void setSoftware(bool on) { software_ = on; }
    const Stats& stats() const { return stats_; }

    // Scale of the scene against the window on a software rasteriser, by quality level: the pixels
    // are what it pays for, so it draws fewer of them (and no multisampling) and scales up.
    static float softwareScale(int qualityLevel);
    // Whether a software rasteriser smooths the scene's edges at a quality level (a pass over the
    // scene's pixels, a fraction of what multisampling would cost there).
    static bool softwareSmoothing(int qualityLevel);
    // Forces the smoothing pass on or off at every level and on any driver (benchmarks compare
    // both); nullopt keeps the policy above.
    void forceSmoothing(std::optional<bool> on) { forceSmoothing_ = on; }

    // One uploaded geometry, shared by every mesh of the same content (so copies draw together).
    struct MeshEntry {
        gl::MeshBuffer buffer;
        std::vector<BendVertex> vertices; // the source, for the bent cuts
        std::vector<std::uint32_t> indices;
        eng::Vec3 boundsMin{0.0f}, boundsMax{0.0f};
        bool flatQuad = false;            // one face-up rectangle: a ground
        // Cut for the bend: long edges split to 2^level metres at the object's scale (level, scale).
        std::map<std::array<int, 4>, gl::MeshBuffer> bent;
        // A ground as a grid round the camera (cells growing with distance), while the world bends.
        gl::MeshBuffer grid;
        std::array<int, 5> gridKey{};
    };
    // The uploaded mesh for a renderer's mesh, uploading on first use (or after it changed).
    const MeshEntry* meshFor(const eng::Object& owner, const eng::Mesh& mesh);

private:
    struct CachedMesh {
        std::weak_ptr<eng::Lifetime> life;
        std::shared_ptr<MeshEntry> entry;
        const void* data = nullptr; // what was uploaded, to see a rebuilt mesh
        std::size_t vertexCount = 0, indexCount = 0;
        eng::Vec3 boundsMin{0.0f}, boundsMax{0.0f};
    };
    struct DrawItem {
        const gl::MeshBuffer* mesh;
        const eng::Material* material;
        eng::Mat4 model;
        float distance;
        int triangles;
        bool mirrored;
        bool receiveShadows;
        bool blended;
        bool ground; // drawn after the other solid surfaces, which hide much of it
        int queue;
        int order; // submission order, so equal sorts keep it
    };
    struct Frame;     // per-frame uniform values shared by the passes
    struct Locations; // uniform locations, looked up once

    void applyQuality(int width, int height);
    // What to draw a mesh with under the bend: itself, its bent cut, or (a ground) the camera grid.
    const gl::MeshBuffer* bentBuffer(MeshEntry& entry, const eng::Mat4& model, const WorldBend& bend, const eng::Vec3& eye,
                                     float reach, bool& ground);
    void uploadInstances(GLuint vbo, std::size_t& capacity, const std::vector<gl::Instance>& data);
    // pixelsPerUnit: the picture's pixels across one metre one metre away (perspective) or at any
    // distance (orthographic); surfaces under a pixel across are left out.
    void collect(const eng::Camera& camera, const Frustum& frustum, const eng::Vec3& eye, float drawDistance,
                 float pixelsPerUnit);
    void shadowPass(const eng::Camera& camera, const eng::Light& light, const WorldBend& bend, float aspect);
    void drawSky(const eng::Camera& camera, const eng::Mat4& proj);
    void drawItems(const Frame& f, bool blendedPass);
    // Where there are no shadows, a soft dark patch on the surface under each car.
    void drawBlobShadows(const Frame& f);
    void drawSpeedLines(float amount, float aspect);
    // The edge-smoothing pass: reads `picture` (a sampled target), writes `out` of the same size.
    void smoothEdges(const gl::RenderTarget& picture, GLuint outFramebuffer, int outWidth, int outHeight);
    void drawParticles(const eng::Camera& camera, const eng::Mat4& view, const eng::Mat4& proj, const WorldBend& bend);
    void sweepCache();

    std::unique_ptr<Locations> loc_;
    RendererTextures* textures_ = nullptr;
    bool ready_ = false;
    gl::Program scene_, sceneLow_, depth_, sky_, particles_, speedLines_, smooth_;
    gl::MeshBuffer blobQuad_;
    gl::Texture blobTexture_;
    std::vector<gl::Instance> blobInstances_;
    GLuint blobInstanceVbo_ = 0;
    std::size_t blobInstanceCapacity_ = 0;
    gl::RenderTarget msaa_, resolved_, smoothed_, frame_;
    gl::ShadowMap shadow_;
    GLuint emptyVao_ = 0;
    GLuint quadVbo_ = 0, instanceVbo_ = 0, particleVao_ = 0;
    std::size_t instanceCapacity_ = 0;
    int maxSamples_ = 0;

    std::unordered_map<const eng::Object*, CachedMesh> meshes_;
    std::unordered_map<std::uint64_t, std::weak_ptr<MeshEntry>> contents_;
    std::vector<DrawItem> items_;
    std::vector<gl::Instance> instances_, casterInstances_;
    GLuint sceneInstanceVbo_ = 0, shadowInstanceVbo_ = 0;
    std::size_t sceneInstanceCapacity_ = 0, shadowInstanceCapacity_ = 0;
    bool software_ = false;
    bool inWindow_ = false;
    std::optional<bool> forceSmoothing_;
    std::vector<float> instanceData_;
    eng::Mat4 lightViewProj_{1.0f};
    bool shadowReady_ = false;
    Settings settings_;
    Stats stats_;
    std::uint64_t frameCounter_ = 0;
};

} // namespace app
