/*
 * Turns the live scene objects into instanced OpenGL draws for the scene, the shadow map and the
 * dark patches under cars. collect() culls and sorts what a camera sees into items_ and uploads
 * one instance per item in that same order, so an index into items_ is also an index into the
 * instance buffer. drawItems() then walks items_ once for solid or once for blended surfaces,
 * merging equal neighbours into one draw. shadowPass() gathers its own casters and leaves
 * lightViewProj_ and shadowReady_ for drawItems() to read, so it has to come first when shadows
 * are wanted. drawBlobShadows() reuses the scene program and relies on the frame values that
 * drawItems() set on it.
 */
#include "app/Renderer.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/type_ptr.hpp>

#include "app/RendererDetail.h"
#include "app/RendererTextures.h"
#include "platform/core/GameObject.h"
#include "platform/physics/Physics.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"
#include "platform/vehicle/VehicleController.h"
#include "platform/vehicle/VehicleRegistry.h"

namespace app {

using eng::Mat4;
using eng::Vec3;
using eng::Vec4;
using rdetail::BendLocations;
using rdetail::Look;
using rdetail::SceneLocations;
using rdetail::instanceOf;
using rdetail::lookFor;
using rdetail::rgb;
using rdetail::scaleOf;

// Replaces the whole content of an instance buffer. The capacity belongs to the caller, one per
// buffer, and never shrinks; it at least doubles when exceeded, so slow growth does not resize
// every frame. With a capacity of 1000 bytes, 1200 bytes of data raise it to 2000. Empty data
// skips the copy.
void Renderer::uploadInstances(GLuint vbo, std::size_t& capacity, const std::vector<gl::Instance>& data) {
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    const std::size_t bytes = data.size() * sizeof(gl::Instance);
    if (bytes > capacity) capacity = std::max(bytes, capacity * 2);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity), nullptr, GL_STREAM_DRAW); // orphaned each time
    if (bytes) glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), data.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// Rebuilds items_ for one camera and uploads the matching instances. Each call overwrites the
// previous camera's list, so that camera must be drawn before the next collect().
void Renderer::collect(const eng::Camera& camera, const Frustum& frustum, const Vec3& eye, float drawDistance,
                       float pixelsPerUnit) {
    // A surface smaller than a pixel shows as noise at best, and each costs a software
    // rasteriser its triangles (the crowds' heads far down the track were half the triangles).
    constexpr float kMinPixels = 1.0f;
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
        // Culling works on the bent position, where the object appears, not on its place in the
        // flat world.
        const Vec3 seen = bend.apply(centre);
        const float distance = glm::length(seen - eye);
        // Pixels across the bounding sphere. With a radius of 0.5, 1000 pixels per unit and a
        // distance of 2000, this gives 0.5 and the object is dropped. An orthographic view does
        // not shrink with distance, so nothing is divided there; the small minimum avoids dividing
        // by zero at the eye.
        const float across = 2.0f * radius * pixelsPerUnit / (camera.orthographic ? 1.0f : std::max(distance, 1e-3f));
        // The draw distance is measured to the near side of the sphere, so a large object stays
        // while part of it is in reach. The frustum test pads the sphere, since only its centre
        // was bent: a radius of 2 is tested as 2.6.
        if (distance - radius > drawDistance || across < kMinPixels || !frustum.intersectsSphere(seen, radius * 1.05f + 0.5f)) {
            ++stats_.culled;
            continue;
        }
        // Filters that share a mesh pass the same owner to meshFor(); a filter without a shared
        // mesh stands as owner itself.
        const eng::Object& owner = filter->sharedMesh ? static_cast<const eng::Object&>(*filter->sharedMesh.get())
                                                      : static_cast<const eng::Object&>(*filter);
        // The const is cast away because bentBuffer() takes a modifiable entry, which holds the
        // bent cuts and the ground grid.
        auto* entry = const_cast<MeshEntry*>(meshFor(owner, mesh));
        bool ground = false;
        const gl::MeshBuffer* buffer = bentBuffer(*entry, model, bend, eye, drawDistance, ground);
        // A negative determinant means the scale mirrors the mesh, for example (-1, 1, 1), which
        // reverses its winding on screen.
        const bool mirrored = glm::determinant(glm::mat3(model)) < 0.0f;
        // A renderer without materials still gets one slot and is drawn with the null material's
        // look. Empty slots after the first are skipped. Each slot kept draws the whole buffer
        // again.
        const int slots = std::max(1, mr->materialCount());
        for (int i = 0; i < slots; ++i) {
            const eng::Material* m = mr->drawMaterial(i);
            if (!m && i > 0) continue;
            const Look& look = lookFor(m);
            items_.push_back(DrawItem{buffer, m, model, distance, buffer->triangles(), mirrored,
                                      mr->receiveShadows, look.blended, ground, look.queue, order++});
        }
    }
    // Opaque by look and mesh (each run one instanced draw), near to far within a run, the ground
    // last (a software rasteriser skips shading what the depth test already hides);
    // see-through far to near.
    std::sort(items_.begin(), items_.end(), [](const DrawItem& a, const DrawItem& b) {
        // The two passes filter on this flag. Within each, the queue outranks every other key.
        if (a.blended != b.blended) return !a.blended;
        if (a.queue != b.queue) return a.queue < b.queue;
        // Blending depends on order, so distance comes before material here; see-through items
        // share a draw only when equal ones happen to be neighbours.
        if (a.blended) return a.distance != b.distance ? a.distance > b.distance : a.order < b.order;
        if (a.ground != b.ground) return b.ground;
        // Which pointer comes first has no meaning; the comparison only brings equal ones
        // together. std::less gives a total order even for unrelated pointers, which the plain
        // operator does not promise.
        if (a.material != b.material) return std::less<const eng::Material*>()(a.material, b.material);
        if (a.mesh != b.mesh) return std::less<const gl::MeshBuffer*>()(a.mesh, b.mesh);
        if (a.mirrored != b.mirrored) return a.mirrored < b.mirrored;
        if (a.receiveShadows != b.receiveShadows) return a.receiveShadows < b.receiveShadows;
        return a.distance != b.distance ? a.distance < b.distance : a.order < b.order;
    });
    // Must follow the sort: drawItems() passes an item's index as the first instance, so any later
    // reordering of items_ would draw meshes with the wrong transforms.
    instances_.clear();
    for (const DrawItem& it : items_) instances_.push_back(instanceOf(it.model));
    uploadInstances(sceneInstanceVbo_, sceneInstanceCapacity_, instances_);
}

// Renders scene depth from the light into shadow_, adding to the frame's statistics. It does not
// bind the earlier render target again, and it leaves face culling off; drawItems() turns culling
// back on itself.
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
        // The first slot alone decides for the whole object: a blended or unlit look casts
        // nothing, while a missing material still casts.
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
        // Casters are tested against the light's frustum, not the camera's, so an object outside
        // the picture can still throw a shadow into it.
        if (!lightFrustum.intersectsSphere(centre, radius + 0.5f)) continue;
        const eng::Object& owner = filter->sharedMesh ? static_cast<const eng::Object&>(*filter->sharedMesh.get())
                                                      : static_cast<const eng::Object&>(*filter);
        auto* entry = const_cast<MeshEntry*>(meshFor(owner, mesh));
        bool ground = false;
        const gl::MeshBuffer* buffer = bentBuffer(*entry, model, bend, eye, settings_.shadowDistance, ground);
        if (ground) continue; // nothing lies under the ground to be shadowed by it
        casters.push_back({buffer, model});
    }
    // Depth needs no material, and with culling off mirroring does not matter either, so sorting
    // by mesh alone gives the longest runs.
    std::sort(casters.begin(), casters.end(), [](const Caster& a, const Caster& b) { return std::less<const gl::MeshBuffer*>()(a.mesh, b.mesh); });
    casterInstances_.clear();
    for (const Caster& c : casters) casterInstances_.push_back(instanceOf(c.model));
    uploadInstances(shadowInstanceVbo_, shadowInstanceCapacity_, casterInstances_);

    shadow_.bind();
    // glClear obeys both the scissor rectangle and the depth mask, so both are reset before it;
    // otherwise old depth could survive in the map.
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
    // Each pass of the loop draws one run of equal meshes. Casters A, A, B give a draw from
    // instance 0 with count 2, then one from instance 2 with count 1.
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

// Draws the solid or the blended part of what collect() left in items_. All frame uniforms are set
// again on each call, since the low and full programs keep separate values.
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
    // Unit 0 stays active because the loop binds material textures without choosing a unit;
    // otherwise they would replace the shadow map on unit 1.
    glActiveTexture(GL_TEXTURE0);

    glEnable(GL_DEPTH_TEST);
    // Further material slots draw the same mesh at the same depth, which GL_LESS would reject.
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    if (blendedPass) {
        glEnable(GL_BLEND);
        // See-through surfaces are tested against solid depth but write none, so they cannot hide
        // one another.
        glDepthMask(GL_FALSE);
    } else {
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
    }
    // Null is a valid material, so it cannot mean that nothing is set yet; the separate flag
    // forces the setup on the first draw. The -1 does the same for the shadow mode.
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
            // White is bound when there is no texture, so the sampler still has a complete one.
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
    // Depth writes go back on because a later depth clear would otherwise do nothing.
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

// Lays a fading quad on the surface below each active car within 120 units of the eye. Call it
// after drawItems() with the same frame, so the matrices and fog on the program are current.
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
        // The ray starts 1 above the car's position, so a surface level with it is still hit, and
        // reaches 11 below. The chosen hit is kept as a pointer into this list.
        const auto hits = eng::Physics::raycastAll(at + Vec3(0, 1.0f, 0), Vec3(0, -1, 0), 12.0f);
        for (const eng::RaycastHit& h : hits)
            if (eng::GameObject* g = h.gameObject(); g && &g->transform().root().gameObject() != self) {
                ground = &h;
                break;
            }
        if (!ground) continue;
        // Takes the raised start off again. A height of 3 gives a fade of 0.5; from 6 upwards it
        // is 0 and the car gets no patch.
        const float height = ground->distance - 1.0f;
        const float fade = std::clamp(1.0f - height / 6.0f, 0.0f, 1.0f); // paler as the car flies higher
        if (fade <= 0.0f) continue;
        const Vec3 up = glm::length(ground->normal) > 0.0f ? glm::normalize(ground->normal) : Vec3(0, 1, 0);
        // Flattens the car's heading onto the surface so the patch follows slopes. A car pointing
        // straight along the normal has no heading left, so another direction is derived from the
        // X axis.
        Vec3 fwd = t.forward() - up * glm::dot(t.forward(), up);
        fwd = glm::length(fwd) > 1e-4f ? glm::normalize(fwd) : glm::normalize(glm::cross(Vec3(1, 0, 0), up));
        const Vec3 right = glm::cross(up, fwd);
        Mat4 m(1.0f);
        // The patch shrinks as it pales, down towards 0.7 of its size: a fade of 0.5 scales by
        // 0.85, giving 2.72 across and 4.76 along.
        m[0] = Vec4(right * 3.2f * (0.7f + 0.3f * fade), 0.0f);
        m[1] = Vec4(up, 0.0f);
        m[2] = Vec4(fwd * 5.6f * (0.7f + 0.3f * fade), 0.0f);
        // Lifted slightly along the normal so the patch does not fight the surface in the depth
        // test.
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
    // These overwrite the last material's values on the shared program. The next drawItems() is
    // unaffected, as its first draw sets them all again.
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
    // The zero and one factors leave the target's alpha untouched; only its colour darkens.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    glDepthMask(GL_FALSE);
    // Without culling, the front-face setting left by the last drawn item does not matter.
    glDisable(GL_CULL_FACE);
    for (std::size_t i = 0; i < blobInstances_.size(); ++i) {
        // Strength is passed through the colour uniform, so each car needs its own draw. A fade of
        // 0.5 gives an alpha of 0.275.
        glUniform4f(L.color, 0, 0, 0, 0.55f * blobInstances_[i].normal[0]);
        blobQuad_.drawInstanced(blobInstanceVbo_, i, 1);
        ++stats_.drawCalls;
    }
    glBindVertexArray(0);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glEnable(GL_CULL_FACE);
}

} // namespace app
