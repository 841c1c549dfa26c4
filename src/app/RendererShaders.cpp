#include "app/RendererShaders.h"

namespace app::shaders {

// The bend, shared by every vertex stage that places scene geometry. uBendView maps world space
// to the viewing camera's eye space (looking down -z); uBendViewInv maps back.
#define SKYRAMP_BEND_GLSL                                                                          \
    "uniform vec4 _Curvature;\n"                                                                   \
    "uniform float _Distance;\n"                                                                   \
    "uniform mat4 uBendView;\n"                                                                    \
    "uniform mat4 uBendViewInv;\n"                                                                 \
    "vec3 bendWorld(vec3 world) {\n"                                                               \
    "    vec4 eye = uBendView * vec4(world, 1.0);\n"                                               \
    "    float d = max(0.0, -eye.z - _Distance);\n"                                                \
    "    float d2 = d * d;\n"                                                                      \
    "    eye.x += _Curvature.z * d2;\n"                                                            \
    "    eye.y -= _Curvature.y * d2;\n"                                                            \
    "    return (uBendViewInv * eye).xyz;\n"                                                       \
    "}\n"

const char* const kSceneVertex =
    "#version 330 core\n"
    "layout(location = 0) in vec3 aPosition;\n"
    "layout(location = 1) in vec3 aNormal;\n"
    "layout(location = 2) in vec2 aUv;\n"
    "layout(location = 3) in vec4 aColor;\n"
    "layout(location = 4) in mat4 iModel;\n"  // per copy (4..7)
    "layout(location = 8) in mat3 iNormal;\n" // per copy (8..10)
    "uniform mat4 uViewProj;\n"
    "uniform mat4 uLightViewProj;\n"
    "uniform vec4 uTexST;\n"   // scale xy, offset zw
    "uniform vec2 uUvMode;\n"  // mode (0 mesh, 1 world ground, 2 along the piece), metres per repeat
    "uniform float uShadowNormalOffset;\n"
    SKYRAMP_BEND_GLSL
    "out vec3 vWorld;\n"
    "out vec3 vNormal;\n"
    "out vec2 vUv;\n"
    "out vec4 vColor;\n"
    "out vec4 vLightClip;\n"
    "void main() {\n"
    "    vec3 straight = (iModel * vec4(aPosition, 1.0)).xyz;\n"
    "    vec3 world = bendWorld(straight);\n"
    "    vWorld = world;\n"
    "    vNormal = normalize(iNormal * aNormal);\n"
    "    vec2 uv = aUv;\n"
    // Pieces laid end to end share one texture space: the ground by its world position, roads and
    // rails by the distance along their own axis (so no seam shows where two pieces meet).
    "    if (uUvMode.x == 1.0) uv = straight.xz / uUvMode.y;\n"
    "    else if (uUvMode.x == 2.0) {\n"
    "        float along = dot(straight, normalize(iModel[2].xyz)) / uUvMode.y;\n"
    "        uv = abs(aNormal.y) > 0.5 ? vec2(aPosition.x + 0.5, along) : vec2(0.02, along);\n"
    "    }\n"
    "    vUv = uv * uTexST.xy + uTexST.zw;\n"
    "    vColor = aColor;\n"
    // Looked up a little way out along the normal: no surface shadows itself (no acne).
    "    vLightClip = uLightViewProj * vec4(world + vNormal * uShadowNormalOffset, 1.0);\n"
    "    gl_Position = uViewProj * vec4(world, 1.0);\n"
    "}\n";

const char* const kSceneFragment =
    "#version 330 core\n"
    "in vec3 vWorld;\n"
    "in vec3 vNormal;\n"
    "in vec2 vUv;\n"
    "in vec4 vColor;\n"
    "in vec4 vLightClip;\n"
    "uniform vec4 uColor;\n"
    "uniform sampler2D uTexture;\n"
    "uniform int uUseTexture;\n"
    "uniform int uUnlit;\n"
    "uniform float uAlphaCutoff;\n"  // 0: no cut-out
    "uniform float uGloss;\n"        // 0 matt .. 1 polished (car paint)
    "uniform vec3 uLightDir;\n"      // the way the light travels
    "uniform vec3 uLightColor;\n"    // colour x intensity; black without a light
    "uniform vec3 uAmbient;\n"
    "uniform vec3 uEmission;\n"
    "uniform int uPointCount;\n"
    "uniform vec4 uPointPosRange[4];\n"
    "uniform vec4 uPointColor[4];\n"
    "uniform vec4 uSpotDirCos[4];\n"  // w: cosine of the half cone; -2 for a point light
    "uniform sampler2DShadow uShadowMap;\n"
    "uniform int uShadowMode;\n"     // 0 none, 1 hard, 2 soft, 3 soft from fewer taps
    "uniform float uShadowStrength;\n"
    "uniform float uShadowTexel;\n"
    "uniform vec3 uCameraPos;\n"
    "uniform int uFogMode;\n"        // 0 off, 1 linear, 2 exponential, 3 exponential squared
    "uniform vec3 uFogParams;\n"     // start, end, density
    "uniform vec3 uFogColor;\n"
    "out vec4 fragColor;\n"
    "float shadowFactor(vec3 n) {\n"
    "    if (uShadowMode == 0) return 1.0;\n"
    "    vec3 p = vLightClip.xyz / vLightClip.w * 0.5 + 0.5;\n"
    "    if (p.z >= 1.0 || any(lessThan(p.xy, vec2(0.0))) || any(greaterThan(p.xy, vec2(1.0)))) return 1.0;\n"
    "    float slope = 1.0 - clamp(dot(n, -uLightDir), 0.0, 1.0);\n"
    "    float ref = p.z - (0.0002 + 0.0006 * slope);\n"
    "    float lit;\n"
    "    if (uShadowMode == 1) {\n"
    "        lit = texture(uShadowMap, vec3(p.xy, ref));\n"
    "    } else if (uShadowMode == 3) {\n"
    // Four filtered taps: sixteen texels, a narrower edge for under half the cost.
    "        lit = texture(uShadowMap, vec3(p.xy + vec2(-0.75, -0.75) * uShadowTexel, ref));\n"
    "        lit += texture(uShadowMap, vec3(p.xy + vec2(0.75, -0.75) * uShadowTexel, ref));\n"
    "        lit += texture(uShadowMap, vec3(p.xy + vec2(-0.75, 0.75) * uShadowTexel, ref));\n"
    "        lit += texture(uShadowMap, vec3(p.xy + vec2(0.75, 0.75) * uShadowTexel, ref));\n"
    "        lit *= 0.25;\n"
    "    } else {\n"
    // Nine filtered taps 1.5 texels apart: each tap already blends four texels.
    "        lit = 0.0;\n"
    "        for (int y = -1; y <= 1; ++y)\n"
    "            for (int x = -1; x <= 1; ++x)\n"
    "                lit += texture(uShadowMap, vec3(p.xy + vec2(x, y) * uShadowTexel * 1.5, ref));\n"
    "        lit /= 9.0;\n"
    "    }\n"
    "    return mix(1.0, lit, uShadowStrength);\n"
    "}\n"
    "void main() {\n"
    "    vec4 albedo = uColor * vColor;\n"
    "    if (uUseTexture != 0) albedo *= texture(uTexture, vec2(vUv.x, 1.0 - vUv.y));\n"
    "    if (uAlphaCutoff > 0.0 && albedo.a < uAlphaCutoff) discard;\n"
    "    vec3 rgb;\n"
    "    if (uUnlit != 0) {\n"
    "        rgb = albedo.rgb;\n"
    "    } else {\n"
    "        vec3 n = normalize(gl_FrontFacing ? vNormal : -vNormal);\n"
    "        float diffuse = max(dot(n, -uLightDir), 0.0);\n"
    "        vec3 v = normalize(uCameraPos - vWorld);\n"
    "        vec3 h = normalize(v - uLightDir);\n"
    "        float g2 = uGloss * uGloss;\n"
    "        float shine = diffuse > 0.0 ? pow(max(dot(n, h), 0.0), 4.0 + 300.0 * g2) * 1.2 * g2 : 0.0;\n"
    // Polished paint mirrors the sky at grazing angles.
    "        float rim = pow(1.0 - max(dot(n, v), 0.0), 4.0) * g2 * 0.5;\n"
    "        float s = diffuse > 0.0 ? shadowFactor(n) : 1.0;\n"
    "        rgb = albedo.rgb * (uAmbient + uLightColor * diffuse * s) + uLightColor * shine * s + uAmbient * rim;\n"
    "        for (int i = 0; i < uPointCount; ++i) {\n"
    "            vec3 l = uPointPosRange[i].xyz - vWorld;\n"
    "            float d = length(l);\n"
    "            l /= max(d, 1e-4);\n"
    "            float x = d / max(uPointPosRange[i].w, 1e-4);\n"
    "            float fall = clamp(1.0 - x * x, 0.0, 1.0);\n"
    "            float att = fall * fall / (1.0 + 25.0 * x * x);\n"
    "            if (uSpotDirCos[i].w > -1.5)\n"
    "                att *= smoothstep(uSpotDirCos[i].w, mix(uSpotDirCos[i].w, 1.0, 0.25), dot(-l, uSpotDirCos[i].xyz));\n"
    "            rgb += albedo.rgb * uPointColor[i].rgb * max(dot(n, l), 0.0) * att;\n"
    "        }\n"
    "    }\n"
    "    rgb += uEmission;\n"
    "    if (uFogMode != 0) {\n"
    "        float dist = distance(vWorld, uCameraPos);\n"
    "        float seen;\n"
    "        if (uFogMode == 1) seen = clamp((uFogParams.y - dist) / max(uFogParams.y - uFogParams.x, 1e-4), 0.0, 1.0);\n"
    "        else if (uFogMode == 2) seen = exp(-uFogParams.z * dist);\n"
    "        else { float k = uFogParams.z * dist; seen = exp(-k * k); }\n"
    "        rgb = mix(uFogColor, rgb, seen);\n"
    "    }\n"
    "    fragColor = vec4(rgb, albedo.a);\n"
    "}\n";

// The lowest levels: lambert light, emission and fog; nothing else to pay for per pixel.
const char* const kSceneFragmentLow =
    "#version 330 core\n"
    "in vec3 vWorld;\n"
    "in vec3 vNormal;\n"
    "in vec2 vUv;\n"
    "in vec4 vColor;\n"
    "uniform vec4 uColor;\n"
    "uniform sampler2D uTexture;\n"
    "uniform int uUseTexture;\n"
    "uniform int uUnlit;\n"
    "uniform float uAlphaCutoff;\n"
    "uniform vec3 uLightDir;\n"
    "uniform vec3 uLightColor;\n"
    "uniform vec3 uAmbient;\n"
    "uniform vec3 uEmission;\n"
    "uniform vec3 uCameraPos;\n"
    "uniform int uFogMode;\n"
    "uniform vec3 uFogParams;\n"
    "uniform vec3 uFogColor;\n"
    "out vec4 fragColor;\n"
    "void main() {\n"
    "    vec4 albedo = uColor * vColor;\n"
    "    if (uUseTexture != 0) albedo *= texture(uTexture, vec2(vUv.x, 1.0 - vUv.y));\n"
    "    if (uAlphaCutoff > 0.0 && albedo.a < uAlphaCutoff) discard;\n"
    "    vec3 rgb = albedo.rgb;\n"
    "    if (uUnlit == 0) {\n"
    "        vec3 n = normalize(gl_FrontFacing ? vNormal : -vNormal);\n"
    "        rgb *= uAmbient + uLightColor * max(dot(n, -uLightDir), 0.0);\n"
    "    }\n"
    "    rgb += uEmission;\n"
    "    if (uFogMode != 0) {\n"
    "        float dist = distance(vWorld, uCameraPos);\n"
    "        float seen;\n"
    "        if (uFogMode == 1) seen = clamp((uFogParams.y - dist) / max(uFogParams.y - uFogParams.x, 1e-4), 0.0, 1.0);\n"
    "        else if (uFogMode == 2) seen = exp(-uFogParams.z * dist);\n"
    "        else { float k = uFogParams.z * dist; seen = exp(-k * k); }\n"
    "        rgb = mix(uFogColor, rgb, seen);\n"
    "    }\n"
    "    fragColor = vec4(rgb, albedo.a);\n"
    "}\n";

const char* const kDepthVertex =
    "#version 330 core\n"
    "layout(location = 0) in vec3 aPosition;\n"
    "layout(location = 4) in mat4 iModel;\n"
    "uniform mat4 uViewProj;\n"
    SKYRAMP_BEND_GLSL
    "void main() {\n"
    "    gl_Position = uViewProj * vec4(bendWorld((iModel * vec4(aPosition, 1.0)).xyz), 1.0);\n"
    "}\n";

const char* const kDepthFragment =
    "#version 330 core\n"
    "void main() {}\n";

// A triangle that covers the screen at the far plane; the fragment turns its screen position
// back into a view direction.
const char* const kSkyVertex =
    "#version 330 core\n"
    "out vec2 vNdc;\n"
    "void main() {\n"
    "    vec2 p = vec2((gl_VertexID == 1) ? 3.0 : -1.0, (gl_VertexID == 2) ? 3.0 : -1.0);\n"
    "    vNdc = p;\n"
    "    gl_Position = vec4(p, 1.0, 1.0);\n"
    "}\n";

const char* const kSkyFragment =
    "#version 330 core\n"
    "in vec2 vNdc;\n"
    "uniform mat4 uInvViewProj;\n"   // of the camera's rotation only
    "uniform int uMode;\n"           // 0 gradient, 1 panorama, 2 six sides
    "uniform vec3 uTop;\n"
    "uniform vec3 uHorizon;\n"
    "uniform vec3 uBottom;\n"
    "uniform vec4 uTint;\n"
    "uniform float uExposure;\n"
    "uniform float uRotation;\n"     // degrees about the up axis
    "uniform sampler2D uPanorama;\n"
    "uniform sampler2D uSides[6];\n" // +z (front), -z (back), -x (left), +x (right), +y (up), -y (down)
    "uniform vec3 uSunDir;\n"        // towards the sun; zero: none
    "uniform vec3 uSunColor;\n"
    "out vec4 fragColor;\n"
    "vec3 sampleSide(int i, vec2 rightUp) {\n"   // -1..1 across the side, v up
    "    vec2 uv = clamp(vec2(rightUp.x * 0.5 + 0.5, 0.5 - rightUp.y * 0.5), 0.0, 1.0);\n"
    "    if (i == 0) return textureLod(uSides[0], uv, 0.0).rgb;\n"
    "    if (i == 1) return textureLod(uSides[1], uv, 0.0).rgb;\n"
    "    if (i == 2) return textureLod(uSides[2], uv, 0.0).rgb;\n"
    "    if (i == 3) return textureLod(uSides[3], uv, 0.0).rgb;\n"
    "    if (i == 4) return textureLod(uSides[4], uv, 0.0).rgb;\n"
    "    return textureLod(uSides[5], uv, 0.0).rgb;\n"
    "}\n"
    "void main() {\n"
    "    vec4 far = uInvViewProj * vec4(vNdc, 1.0, 1.0);\n"
    "    vec3 d = normalize(far.xyz / far.w);\n"
    "    float r = radians(uRotation);\n"
    "    d = vec3(cos(r) * d.x - sin(r) * d.z, d.y, sin(r) * d.x + cos(r) * d.z);\n"
    "    vec3 c;\n"
    "    if (uMode == 1) {\n"
    "        float u = 0.5 + atan(d.x, d.z) / 6.2831853;\n"
    "        float v = acos(clamp(d.y, -1.0, 1.0)) / 3.1415927;\n"
    "        c = textureLod(uPanorama, vec2(u, v), 0.0).rgb;\n"
    "    } else if (uMode == 2) {\n"
    "        vec3 a = abs(d);\n"
    "        if (a.z >= a.x && a.z >= a.y) c = d.z > 0.0 ? sampleSide(0, vec2(d.x, d.y) / a.z) : sampleSide(1, vec2(-d.x, d.y) / a.z);\n"
    "        else if (a.x >= a.y) c = d.x > 0.0 ? sampleSide(3, vec2(-d.z, d.y) / a.x) : sampleSide(2, vec2(d.z, d.y) / a.x);\n"
    "        else c = d.y > 0.0 ? sampleSide(4, vec2(d.x, -d.z) / a.y) : sampleSide(5, vec2(d.x, d.z) / a.y);\n"
    "    } else {\n"
    "        float h = d.y;\n"
    "        c = h >= 0.0 ? mix(uHorizon, uTop, pow(h, 0.6)) : mix(uHorizon, uBottom, pow(-h, 0.4));\n"
    "        if (dot(uSunDir, uSunDir) > 0.0) {\n"
    "            float s = max(dot(d, uSunDir), 0.0);\n"
    "            c += uSunColor * (pow(s, 900.0) * 2.0 + pow(s, 12.0) * 0.15);\n"
    "        }\n"
    "    }\n"
    "    fragColor = vec4(c * uTint.rgb * uExposure, 1.0);\n"
    "}\n";

// Streaks rushing out from the middle of the picture (drawn added on top of the scene).
const char* const kSpeedLinesFragment =
    "#version 330 core\n"
    "in vec2 vNdc;\n"
    "uniform float uAmount;\n"
    "uniform float uTime;\n"
    "uniform float uAspect;\n"
    "out vec4 fragColor;\n"
    "float hash(float x) { return fract(sin(x * 12.9898) * 43758.5453); }\n"
    "void main() {\n"
    "    vec2 p = vNdc * vec2(uAspect, 1.0);\n"
    "    float r = length(p);\n"
    "    float s = (atan(p.y, p.x) / 6.2831853 + 0.5) * 120.0;\n"
    "    float id = floor(s);\n"
    "    float lit = step(0.86, hash(id + floor(uTime * 9.0 + hash(id) * 5.0)));\n"
    "    float thin = 1.0 - smoothstep(0.03, 0.15, abs(fract(s) - 0.5));\n"
    // Dashes racing outwards along each streak.
    "    float dash = step(0.45, fract(r * 1.5 - uTime * 5.0 + hash(id + 3.0)));\n"
    "    float a = lit * thin * dash * smoothstep(0.7, 1.3, r) * uAmount * 0.28;\n"
    "    if (a <= 0.003) discard;\n"
    "    fragColor = vec4(1.0, 1.0, 1.0, a);\n"
    "}\n";

// Edge smoothing of the finished picture, drawn at its own size: where the brightness changes
// sharply, it blends along the edge, not across it (the way of FXAA). The cheap form: five
// reads on flat parts, nine on edges.
const char* const kSmoothFragment =
    "#version 330 core\n"
    "uniform sampler2D uPicture;\n"
    "uniform vec2 uTexel;\n"   // 1 / the picture's size in pixels
    "out vec4 fragColor;\n"
    "float luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }\n"
    "void main() {\n"
    "    vec2 uv = gl_FragCoord.xy * uTexel;\n"
    // The pixel and its corners are read whole (no filtering: cheaper on a software rasteriser).
    "    ivec2 p = ivec2(gl_FragCoord.xy), hi = textureSize(uPicture, 0) - 1;\n"
    "    vec4 m = texelFetch(uPicture, p, 0);\n"
    "    float lNW = luma(texelFetch(uPicture, clamp(p + ivec2(-1, -1), ivec2(0), hi), 0).rgb);\n"
    "    float lNE = luma(texelFetch(uPicture, clamp(p + ivec2(1, -1), ivec2(0), hi), 0).rgb);\n"
    "    float lSW = luma(texelFetch(uPicture, clamp(p + ivec2(-1, 1), ivec2(0), hi), 0).rgb);\n"
    "    float lSE = luma(texelFetch(uPicture, clamp(p + ivec2(1, 1), ivec2(0), hi), 0).rgb);\n"
    "    float lM = luma(m.rgb);\n"
    "    float lMin = min(lM, min(min(lNW, lNE), min(lSW, lSE)));\n"
    "    float lMax = max(lM, max(max(lNW, lNE), max(lSW, lSE)));\n"
    "    if (lMax - lMin < max(0.0312, lMax * 0.125)) { fragColor = m; return; }\n"   // no edge here
    "    vec2 dir = vec2(-((lNW + lNE) - (lSW + lSE)), (lNW + lSW) - (lNE + lSE));\n"
    "    float reduce = max((lNW + lNE + lSW + lSE) * (0.25 / 8.0), 1.0 / 128.0);\n"
    "    dir = clamp(dir / (min(abs(dir.x), abs(dir.y)) + reduce), vec2(-8.0), vec2(8.0)) * uTexel;\n"
    "    vec3 a = 0.5 * (texture(uPicture, uv + dir * (1.0 / 3.0 - 0.5)).rgb +\n"
    "                    texture(uPicture, uv + dir * (2.0 / 3.0 - 0.5)).rgb);\n"
    "    vec3 b = a * 0.5 + 0.25 * (texture(uPicture, uv - dir * 0.5).rgb + texture(uPicture, uv + dir * 0.5).rgb);\n"
    "    float lB = luma(b);\n"
    "    fragColor = vec4((lB < lMin || lB > lMax) ? a : b, m.a);\n"
    "}\n";

const char* const kParticleVertex =
    "#version 330 core\n"
    "layout(location = 0) in vec2 aCorner;\n"      // -0.5..0.5
    "layout(location = 1) in vec4 iCenterSize;\n"  // world centre, size
    "layout(location = 2) in vec4 iColor;\n"
    "layout(location = 3) in float iRotation;\n"   // radians
    "uniform mat4 uView;\n"
    "uniform mat4 uProj;\n"
    SKYRAMP_BEND_GLSL
    "out vec2 vUv;\n"
    "out vec4 vColor;\n"
    "void main() {\n"
    "    vec4 eye = uView * vec4(bendWorld(iCenterSize.xyz), 1.0);\n"
    "    float c = cos(iRotation), s = sin(iRotation);\n"
    "    vec2 corner = vec2(c * aCorner.x - s * aCorner.y, s * aCorner.x + c * aCorner.y) * iCenterSize.w;\n"
    "    eye.xy += corner;\n"
    "    vUv = aCorner + 0.5;\n"
    "    vColor = iColor;\n"
    "    gl_Position = uProj * eye;\n"
    "}\n";

const char* const kParticleFragment =
    "#version 330 core\n"
    "in vec2 vUv;\n"
    "in vec4 vColor;\n"
    "uniform sampler2D uTexture;\n"
    "uniform int uUseTexture;\n"
    "uniform vec4 uTint;\n"
    "out vec4 fragColor;\n"
    "void main() {\n"
    "    vec4 c = vColor * uTint;\n"
    "    if (uUseTexture != 0) {\n"
    "        c *= texture(uTexture, vec2(vUv.x, 1.0 - vUv.y));\n"
    "    } else {\n"
    "        float r = length(vUv - 0.5) * 2.0;\n"   // a soft round puff
    "        c.a *= clamp(1.0 - r, 0.0, 1.0) * clamp(1.0 - r, 0.0, 1.0) * 1.5;\n"
    "    }\n"
    "    if (c.a <= 0.002) discard;\n"
    "    fragColor = c;\n"
    "}\n";

#undef SKYRAMP_BEND_GLSL

} // namespace app::shaders
