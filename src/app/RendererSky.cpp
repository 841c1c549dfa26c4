/*
 * Paints the sky as one screen-covering triangle, tested against depth but not written to it. The
 * skybox material chooses between six sides, a panorama and a gradient; fog and the main light
 * then adjust the colours and sun that go up as uniforms. The sky program is put in use first,
 * because glUniform calls write to the current program.
 */
#include "app/Renderer.h"

#include <glm/gtc/type_ptr.hpp>

#include "app/RendererDetail.h"
#include "app/RendererTextures.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/render/RenderSettings.h"

namespace app {

using eng::Mat4;
using eng::Vec3;
using eng::Vec4;
using rdetail::rgb;

void Renderer::drawSky(const eng::Camera& camera, const Mat4& proj) {
    Mat4 rotationOnly = camera.viewMatrix();
    // Dropping the translation keeps the sky infinitely far: it turns with the camera but does not
    // slide as the camera moves.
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
        // The order must match uSides in the sky fragment shader, which picks a side by index.
        static const char* const sideNames[6] = {"_FrontTex", "_BackTex", "_LeftTex", "_RightTex", "_UpTex", "_DownTex"};
        const gl::Texture* sides[6] = {};
        int found = 0;
        for (int i = 0; i < 6; ++i) {
            const auto it = m->textures.values.find(sideNames[i]);
            if (it != m->textures.values.end() && (sides[i] = textures_->get(it->second))) ++found;
        }
        const gl::Texture* panorama = textures_->get(m->mainTexture);
        // The main texture wins; otherwise the first of these names that yields a texture is
        // taken.
        if (!panorama)
            for (const char* name : {"_Tex", "_MainTex"})
                if (auto it = m->textures.values.find(name); !panorama && it != m->textures.values.end())
                    panorama = textures_->get(it->second);
        // One side that loads is enough to choose this mode over a panorama; the absent ones are
        // drawn white.
        if (found > 0) {
            mode = 2;
            for (int i = 0; i < 6; ++i) {
                // The sides take texture units 2 to 7, and unit 0 is made active again afterwards.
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
    // Just over half way to white: the default top's red of 0.35 becomes about 0.71.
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
    // A zero direction tells the shader there is no sun. Only the gradient mode draws one.
    Vec3 sunDir{0.0f}, sunColor{0.0f};
    if (const eng::Light* sun = rdetail::mainLight()) {
        sunDir = -sun->transform().forward();
        sunColor = rgb(sun->color) * sun->intensity;
    }
    glUniform3fv(loc_->skySunDir, 1, glm::value_ptr(sunDir));
    glUniform3fv(loc_->skySunColor, 1, glm::value_ptr(sunColor));
    // At the far plane: drawn where the depth is still as cleared.
    glEnable(GL_DEPTH_TEST);
    // The triangle's depth is exactly 1, equal to a depth buffer cleared to 1, so GL_LESS would
    // reject it everywhere.
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    // The vertex shader builds its corners from gl_VertexID, so no buffers are needed, but the
    // core profile still demands a bound vertex array.
    glBindVertexArray(emptyVao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    // Later passes need depth writes, and glClear obeys this mask too. The depth function, culling
    // and blending stay as set above.
    glDepthMask(GL_TRUE);
    ++stats_.drawCalls;
}

} // namespace app
