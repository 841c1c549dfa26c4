/*
 * Creates, fills, binds and frees the OpenGL objects the renderer draws with: shader programs,
 * mesh buffers, textures, off-screen targets and the shadow map. An id of zero means that nothing
 * is held, so the destroy methods can be called repeatedly, and the move assignments free the old
 * object before taking over the other's ids. Uploads reuse the existing GL names, while the two
 * framebuffer owners throw everything away and start again when their settings change. Many calls
 * leave their object bound, and later steps in the same method depend on that binding.
 */
#include "app/RendererGl.h"

#include <algorithm>
#include <cstddef>

namespace app::gl {

namespace {

// The compile or link log of a shader or program (by its pair of query functions).
template <class GetIv, class GetLog>
std::string infoLog(GLuint object, GetIv getIv, GetLog getLog) {
    // GL counts the closing NUL in the length and reports 0 when there is no log. The buffer
    // therefore has at least one character, and returning through c_str() cuts the text at the
    // first NUL: a length of 6 yields five characters.
    GLint length = 0;
    getIv(object, GL_INFO_LOG_LENGTH, &length);
    std::string log(static_cast<std::size_t>(length > 1 ? length : 1), '\0');
    getLog(object, length, nullptr, log.data());
    return log.c_str();
}

GLuint compile(GLenum kind, const char* source, std::string_view label, std::string& error) {
    GLuint s = glCreateShader(kind);
    // The null length array tells GL that the source ends at its NUL, so source must be a
    // terminated string.
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        error = std::string(label) + (kind == GL_VERTEX_SHADER ? " vertex" : " fragment") +
                " shader does not compile: " + infoLog(s, glGetShaderiv, glGetShaderInfoLog);
        // The log has been read by now; deleting the shader first would lose it. The returned 0 is
        // what build() tests for.
        glDeleteShader(s);
        return 0;
    }
    return s;
}

} // namespace

// The move constructor comes through here too, with id_ still 0, so destroy() then does nothing.
// Without the self check, a move onto itself would delete the program it is meant to keep.
Program& Program::operator=(Program&& o) noexcept {
    if (this != &o) {
        destroy();
        id_ = std::exchange(o.id_, 0);
    }
    return *this;
}

bool Program::build(std::string_view label, const char* vertexSource, const char* fragmentSource, std::string& error) {
    // The old program goes first, so after a failed build id() is 0 rather than the previous
    // program.
    destroy();
    GLuint vs = compile(GL_VERTEX_SHADER, vertexSource, label, error);
    if (!vs) return false;
    GLuint fs = compile(GL_FRAGMENT_SHADER, fragmentSource, label, error);
    if (!fs) {
        glDeleteShader(vs);
        return false;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    glLinkProgram(p);
    // Shaders attached to a program are merely marked for deletion here and go away with the
    // program, so this holds for both a good and a failed link.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        error = std::string(label) + " shader program does not link: " + infoLog(p, glGetProgramiv, glGetProgramInfoLog);
        glDeleteProgram(p);
        return false;
    }
    id_ = p;
    return true;
}

void Program::destroy() {
    // Uniform locations belong to the program that was deleted; they have to be looked up again
    // after a rebuild.
    if (id_) glDeleteProgram(id_);
    id_ = 0;
}

MeshBuffer& MeshBuffer::operator=(MeshBuffer&& o) noexcept {
    if (this != &o) {
        destroy();
        vao_ = std::exchange(o.vao_, 0);
        vbo_ = std::exchange(o.vbo_, 0);
        ibo_ = std::exchange(o.ibo_, 0);
        count_ = std::exchange(o.count_, 0);
    }
    return *this;
}

// Replaces the whole content. The first call creates the buffers and records the vertex layout in
// the vertex array; later calls refill the same buffers, so the recorded layout stays valid. Empty
// indices leave count_ at 0, which makes both draw methods return early.
void MeshBuffer::upload(const std::vector<Vertex>& vertices, const std::vector<unsigned>& indices) {
    if (!vao_) {
        glGenVertexArrays(1, &vao_);
        glGenBuffers(1, &vbo_);
        glGenBuffers(1, &ibo_);
        glBindVertexArray(vao_);
        glBindBuffer(GL_ARRAY_BUFFER, vbo_);
        // The index buffer binding is stored in the vertex array, so that array must be bound
        // before this line.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
        const auto stride = static_cast<GLsizei>(sizeof(Vertex));
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, position)));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, normal)));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, uv)));
        glEnableVertexAttribArray(3);
        glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, color)));
        // Locations 4 to 10 advance once per instance instead of once per vertex. Their pointers
        // are not set here because drawInstanced() points them at the caller's buffer on each
        // draw.
        for (GLuint a = 4; a <= 10; ++a) {
            glEnableVertexAttribArray(a);
            glVertexAttribDivisor(a, 1);
        }
    } else {
        glBindVertexArray(vao_);
        glBindBuffer(GL_ARRAY_BUFFER, vbo_);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
    }
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)), vertices.data(), GL_STATIC_DRAW);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(unsigned)), indices.data(),
                 GL_STATIC_DRAW);
    // Unbound before anything else binds an index buffer, which would otherwise replace the one
    // recorded in this vertex array.
    glBindVertexArray(0);
    count_ = static_cast<GLsizei>(indices.size());
}

void MeshBuffer::destroy() {
    // The three names are created together in upload(), so vao_ alone tells whether there is
    // anything to delete.
    if (vao_) {
        glDeleteVertexArrays(1, &vao_);
        glDeleteBuffers(1, &vbo_);
        glDeleteBuffers(1, &ibo_);
    }
    vao_ = vbo_ = ibo_ = 0;
    count_ = 0;
}

void MeshBuffer::draw() const {
    if (!count_) return;
    glBindVertexArray(vao_);
    glDrawElements(GL_TRIANGLES, count_, GL_UNSIGNED_INT, nullptr);
}

void MeshBuffer::drawInstanced(GLuint instances, std::size_t first, int count) const {
    if (!count_ || count <= 0) return;
    glBindVertexArray(vao_);
    // glVertexAttribPointer captures the buffer bound to GL_ARRAY_BUFFER, so this must come before
    // the pointer calls below.
    glBindBuffer(GL_ARRAY_BUFFER, instances);
    const auto stride = static_cast<GLsizei>(sizeof(Instance));
    // The draw call has no start instance, so the offset goes into the pointers. An Instance is 25
    // floats or 100 bytes: with first = 3 the base is 300, model column 2 starts at 332 and normal
    // column 1 at 376.
    const std::size_t base = first * sizeof(Instance);
    for (GLuint c = 0; c < 4; ++c)
        glVertexAttribPointer(4 + c, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(base + offsetof(Instance, model) + c * 4 * sizeof(float)));
    for (GLuint c = 0; c < 3; ++c)
        glVertexAttribPointer(8 + c, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(base + offsetof(Instance, normal) + c * 3 * sizeof(float)));
    glDrawElementsInstanced(GL_TRIANGLES, count_, GL_UNSIGNED_INT, nullptr, count);
}

Texture& Texture::operator=(Texture&& o) noexcept {
    if (this != &o) {
        destroy();
        id_ = std::exchange(o.id_, 0);
        width_ = std::exchange(o.width_, 0);
        height_ = std::exchange(o.height_, 0);
    }
    return *this;
}

// Refills the same texture name if there is one, so ids handed out earlier stay valid. The texture
// is left bound to whichever unit is active.
void Texture::upload(int width, int height, const unsigned char* rgba, bool repeat, bool mipmaps, bool anisotropic) {
    if (!id_) glGenTextures(1, &id_);
    glBindTexture(GL_TEXTURE_2D, id_);
    // Rows are tightly packed. This is context-wide state, and with an alignment of 8 left by
    // other code a picture 3 pixels wide would be read as 16 bytes a row instead of 12.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    const GLint wrap = repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    if (mipmaps) {
        glGenerateMipmap(GL_TEXTURE_2D);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        // Roads seen at a grazing angle stay sharp where the driver offers anisotropic filtering.
        static const float maxAnisotropy = [] {
            // Stays 0 without the extension, which makes the test below fail. The query runs once,
            // at the first mip-mapped upload, and the answer serves all textures.
            float m = 0.0f;
            if (epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") || epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic"))
                glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &m);
            return m;
        }();
        if (anisotropic && maxAnisotropy > 1.0f)
            glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, std::min(maxAnisotropy, 8.0f));
    } else {
        // GL's default minifying filter expects mipmaps; without this line a texture with one
        // level would be incomplete and would not sample properly.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    }
    width_ = width;
    height_ = height;
}

void Texture::destroy() {
    if (id_) glDeleteTextures(1, &id_);
    id_ = 0;
    width_ = height_ = 0;
}

namespace {

// An empty, linearly filtered texture of one level, left bound.
GLuint filteredTexture(GLint internalFormat, int width, int height, GLenum format, GLenum type, GLint wrap) {
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    // The null pointer reserves storage without filling it, so the content is undefined until
    // something is drawn or cleared into it.
    glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, format, type, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    return id;
}

} // namespace

// Settings are normalised before they are compared, so equivalent requests do not rebuild: 0 x 720
// with 1 sample becomes 1 x 720 with 0 samples. When nothing changed the framebuffer binding is
// untouched, but a rebuild ends with framebuffer 0 bound, so call bind() afterwards in either
// case.
bool RenderTarget::ensure(int width, int height, int samples, bool sampled) {
    if (width < 1) width = 1;
    if (height < 1) height = 1;
    if (samples < 2) samples = 0;
    if (samples) sampled = false; // multisampled colour is read through a resolve
    if (fbo_ && width == width_ && height == height_ && samples == samples_ && sampled == sampled_) return true;
    destroy();
    glGenFramebuffers(1, &fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    if (sampled) {
        color_ = filteredTexture(GL_RGBA8, width, height, GL_RGBA, GL_UNSIGNED_BYTE, GL_CLAMP_TO_EDGE);
        glBindTexture(GL_TEXTURE_2D, 0);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color_, 0);
    } else {
        glGenRenderbuffers(1, &color_);
        glBindRenderbuffer(GL_RENDERBUFFER, color_);
        if (samples) glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, width, height);
        else glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_);
    }
    glGenRenderbuffers(1, &depth_);
    glBindRenderbuffer(GL_RENDERBUFFER, depth_);
    // Depth uses the same sample count as colour, because a framebuffer with mixed counts is not
    // complete.
    if (samples) glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH24_STENCIL8, width, height);
    else glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth_);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // The fields are stored before the check on complete because destroy() reads sampled_ to
    // choose how to delete color_. After a failure destroy() clears them all, so valid() is false
    // and the next call tries again.
    width_ = width;
    height_ = height;
    samples_ = samples;
    sampled_ = sampled;
    if (!complete) destroy();
    return complete;
}

void RenderTarget::destroy() {
    if (fbo_) glDeleteFramebuffers(1, &fbo_);
    // Textures and renderbuffers have separate names in GL, so the kind of color_ must be settled
    // before sampled_ is reset below.
    if (color_ && sampled_) glDeleteTextures(1, &color_);
    else if (color_) glDeleteRenderbuffers(1, &color_);
    if (depth_) glDeleteRenderbuffers(1, &depth_);
    fbo_ = color_ = depth_ = 0;
    width_ = height_ = samples_ = 0;
    sampled_ = false;
}

void RenderTarget::bind() const {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glViewport(0, 0, width_, height_);
}

void ShadowMap::ensure(int size) {
    // Keeps the map while the size is the same. Otherwise texture and framebuffer are both
    // rebuilt, so an id taken from texture() earlier no longer holds.
    if (texture_ && size == size_) return;
    destroy();
    texture_ = filteredTexture(GL_DEPTH_COMPONENT24, size, size, GL_DEPTH_COMPONENT, GL_FLOAT, GL_CLAMP_TO_BORDER);
    const float white[4] = {1, 1, 1, 1}; // outside the map: lit
    glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, white);
    // Sampling now returns the result of comparing a reference depth with the stored one, and
    // GL_LEQUAL passes where the reference is no farther away. These calls act on the texture that
    // filteredTexture() left bound.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glGenFramebuffers(1, &fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, texture_, 0);
    // There is no colour attachment, and older GL versions call such a framebuffer incomplete
    // unless its draw and read buffers are set to none. The setting is kept in the framebuffer
    // object.
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    size_ = size;
}

void ShadowMap::destroy() {
    if (fbo_) glDeleteFramebuffers(1, &fbo_);
    if (texture_) glDeleteTextures(1, &texture_);
    fbo_ = texture_ = 0;
    size_ = 0;
}

void ShadowMap::bind() const {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glViewport(0, 0, size_, size_);
}

void blit(GLuint srcFramebuffer, int srcWidth, int srcHeight, GLuint dstFramebuffer, int dstWidth, int dstHeight,
          bool linear) {
    // A multisampled source is resolved by this copy, but GL then demands equal source and
    // destination sizes. An enabled scissor test also clips what is written.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, srcFramebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, dstFramebuffer);
    glBlitFramebuffer(0, 0, srcWidth, srcHeight, 0, 0, dstWidth, dstHeight, GL_COLOR_BUFFER_BIT,
                      linear ? GL_LINEAR : GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

} // namespace app::gl
