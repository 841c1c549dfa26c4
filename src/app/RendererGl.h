#pragma once
#include <epoxy/gl.h>

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace app::gl {

// Small owners of OpenGL objects. All of them need the window's context to be current when they
// are created or destroyed; none copies, all move.

// A linked shader program with its uniform locations looked up once.
class Program {
public:
    Program() = default;
    ~Program() { destroy(); }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    Program(Program&& o) noexcept { *this = std::move(o); }
    Program& operator=(Program&& o) noexcept;

    // Compiles and links; false with the driver's log (naming `label`) in `error`.
    bool build(std::string_view label, const char* vertexSource, const char* fragmentSource, std::string& error);
    void destroy();
    GLuint id() const { return id_; }
    void use() const { glUseProgram(id_); }
    // -1 when the program has no such active uniform (set calls then do nothing).
    GLint uniform(const char* name) const { return glGetUniformLocation(id_, name); }

private:
    GLuint id_ = 0;
};

// Vertex layout of every scene mesh: position, normal, texture coordinates, colour.
struct Vertex {
    float position[3];
    float normal[3];
    float uv[2];
    float color[4];
};

// Per-instance values of a scene draw: the model matrix (columns) and the normal matrix (columns),
// at attribute locations 4..7 and 8..10.
struct Instance {
    float model[16];
    float normal[9];
};

// An uploaded indexed triangle mesh.
class MeshBuffer {
public:
    MeshBuffer() = default;
    ~MeshBuffer() { destroy(); }
    MeshBuffer(const MeshBuffer&) = delete;
    MeshBuffer& operator=(const MeshBuffer&) = delete;
    MeshBuffer(MeshBuffer&& o) noexcept { *this = std::move(o); }
    MeshBuffer& operator=(MeshBuffer&& o) noexcept;

    void upload(const std::vector<Vertex>& vertices, const std::vector<unsigned>& indices);
    void destroy();
    void draw() const;
    // Draws `count` copies, their Instance values read from `instances` starting at instance `first`.
    void drawInstanced(GLuint instances, std::size_t first, int count) const;
    bool empty() const { return count_ == 0; }
    int triangles() const { return count_ / 3; }
    GLuint vao() const { return vao_; }

private:
    GLuint vao_ = 0, vbo_ = 0, ibo_ = 0;
    GLsizei count_ = 0;
};

// A 2D RGBA texture.
class Texture {
public:
    Texture() = default;
    ~Texture() { destroy(); }
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;
    Texture(Texture&& o) noexcept { *this = std::move(o); }
    Texture& operator=(Texture&& o) noexcept;

    // Pixels are RGBA8, top row first. Anisotropic filtering (up to 8×, where the driver offers
    // it) applies to mip-mapped pictures only.
    void upload(int width, int height, const unsigned char* rgba, bool repeat, bool mipmaps, bool anisotropic = false);
    void destroy();
    GLuint id() const { return id_; }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    GLuint id_ = 0;
    int width_ = 0, height_ = 0;
};

// An off-screen colour + depth target. With samples > 1 it uses multisampled render buffers and
// must be resolved into a single-sampled target before it can be read. A sampled target keeps its
// colour in a texture (filtered, clamped) that a later pass can read.
class RenderTarget {
public:
    RenderTarget() = default;
    ~RenderTarget() { destroy(); }
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;

    // Recreates the buffers only when the size or sample count changed. False when the driver
    // rejects the combination (the caller then falls back to fewer samples).
    bool ensure(int width, int height, int samples, bool sampled = false);
    void destroy();
    void bind() const;
    GLuint framebuffer() const { return fbo_; }
    GLuint colorTexture() const { return sampled_ ? color_ : 0; }
    int width() const { return width_; }
    int height() const { return height_; }
    int samples() const { return samples_; }
    bool valid() const { return fbo_ != 0; }

private:
    GLuint fbo_ = 0, color_ = 0, depth_ = 0;
    int width_ = 0, height_ = 0, samples_ = 0;
    bool sampled_ = false;
};

// A depth-only texture for the shadow pass, sampled with depth comparison.
class ShadowMap {
public:
    ShadowMap() = default;
    ~ShadowMap() { destroy(); }
    ShadowMap(const ShadowMap&) = delete;
    ShadowMap& operator=(const ShadowMap&) = delete;

    void ensure(int size);
    void destroy();
    void bind() const;
    GLuint texture() const { return texture_; }
    int size() const { return size_; }

private:
    GLuint fbo_ = 0, texture_ = 0;
    int size_ = 0;
};

// Copies `src` into `dst` (0: the window) scaling to fit, colour only.
void blit(GLuint srcFramebuffer, int srcWidth, int srcHeight, GLuint dstFramebuffer, int dstWidth, int dstHeight,
          bool linear);

} // namespace app::gl
