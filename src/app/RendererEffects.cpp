/*
 * Draws what goes over the solid scene: additive speed lines, the particles of the active systems,
 * and an edge-smoothing pass that copies a finished picture into a given framebuffer. The particle
 * pass packs the visible particles of all systems into one float array, uploads it once, then
 * draws one instanced batch per system with that system's own texture, tint and blending. The
 * other two passes draw one triangle with no vertex data set up here. Each pass sets the GL state
 * it needs and switches depth writing back on, but leaves face culling off.
 */
#include "app/Renderer.h"

#include <algorithm>

#include <glm/gtc/type_ptr.hpp>

#include "app/RendererDetail.h"
#include "app/RendererTextures.h"
#include "platform/anim/ParticleSystem.h"
#include "platform/core/GameObject.h"
#include "platform/core/Time.h"
#include "platform/render/Camera.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/Renderer.h"

namespace app {

using eng::Mat4;
using eng::Vec3;
using eng::Vec4;
using rdetail::Look;
using rdetail::lookOf;

void Renderer::drawSpeedLines(float amount, float aspect) {
    // The negated test also returns for a NaN amount, which a plain "amount <= 0.01" would let
    // through.
    if (!(amount > 0.01f)) return;
    speedLines_.use();
    glUniform1f(speedLines_.uniform("uAmount"), std::min(amount, 1.0f));
    glUniform1f(speedLines_.uniform("uTime"), static_cast<float>(eng::Time::time()));
    glUniform1f(speedLines_.uniform("uAspect"), aspect);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // Adds colour in proportion to the source alpha, while ZERO, ONE leaves the target's own alpha
    // as it was.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
    glBindVertexArray(emptyVao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    // The depth mask also governs glClear, so leaving it off would stop the next depth clear from
    // working.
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
        // Culling goes by the system's own position, with a margin of 50 for particles that have
        // drifted from it: a draw distance of 300 keeps systems up to 350 away.
        if (glm::length(ps->transform().position() - eye) > settings_.drawDistance + 50.0f) continue;
        // Counted in particles, not floats: nine floats make one particle, so 450 floats already
        // stored give first = 50.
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
        // Growing at least twofold keeps a slowly rising count from changing the size every frame:
        // with 3600 bytes held and 4000 needed it becomes 7200.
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
    // Particles are tested against the scene's depth but do not write it, so solid things hide
    // them while they do not cut one another out.
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    const GLsizei stride = 9 * sizeof(float);
    for (const Batch& b : batches) {
        // The look comes from a renderer on the same object when there is one.
        const eng::Material* m = nullptr;
        // A renderer that sits beside a MeshFilter is passed over, and the particles then get the
        // default look, a white tint and no texture.
        if (const auto* r = b.system->gameObject().getComponent<eng::Renderer>();
            r && !b.system->gameObject().getComponent<eng::MeshFilter>())
            m = r->drawMaterial(0);
        const Look look = m ? lookOf(*m) : Look{};
        Vec4 tint = m ? m->color : Vec4(1.0f);
        // Doubling makes a stored 0.5 the neutral value: it becomes 1.0, the same as the default
        // tint.
        if (m && m->hasProperty("_TintColor")) tint = m->getColor("_TintColor") * 2.0f;
        const gl::Texture* tex = m ? textures_->get(m->mainTexture) : nullptr;
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, tex ? tex->id() : textures_->white().id());
        glUniform1i(loc_->particleUseTexture, tex ? 1 : 0);
        glUniform4fv(loc_->particleTint, 1, glm::value_ptr(tint));
        // The separate alpha factors in the other case build up coverage: 0.5 drawn over 0.5 gives
        // 0.5 + 0.5 * 0.5 = 0.75.
        if (look.additive) glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        else glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        // The batch start is applied by moving the pointers: first = 10 gives byte 360, so colour
        // starts at 376 and the last float at 392. The pointers refer to the buffer bound at the
        // time of the call, so instanceVbo_ must stay bound through the loop.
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

// The picture must have been made as a sampled target, since colorTexture() gives 0 for any other.
// The texel size comes from the picture and the viewport from the output, so the two may differ in
// size. The output framebuffer is still bound on return.
void Renderer::smoothEdges(const gl::RenderTarget& picture, GLuint outFramebuffer, int outWidth, int outHeight) {
    glBindFramebuffer(GL_FRAMEBUFFER, outFramebuffer);
    glViewport(0, 0, outWidth, outHeight);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    smooth_.use();
    glUniform2f(loc_->smoothTexel, 1.0f / static_cast<float>(picture.width()), 1.0f / static_cast<float>(picture.height()));
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, picture.colorTexture());
    glBindVertexArray(emptyVao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDepthMask(GL_TRUE);
    ++stats_.drawCalls;
}

} // namespace app
