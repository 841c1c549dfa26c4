#pragma once
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/render/Material.h"
#include "platform/render/NamedEnum.h"

namespace eng {

class Engine;

enum class FogMode { Linear, Exponential, ExponentialSquared };
ENG_NAMED_ENUM(FogMode, {FogMode::Linear, "linear"}, {FogMode::Exponential, "exponential"},
               {FogMode::ExponentialSquared, "exponentialSquared"})

// Scene-wide look: the sky material, the ambient light and fog. Each scene file's "render" object
// sets them when the scene loads (what it leaves out goes back to the defaults); game code may
// change them afterwards until the next load:
//   "render": {"skybox": "SkyBox/sk13", "ambientLight": [0.5, 0.5, 0.6, 1], "fog": true,
//              "fogColor": [0.7, 0.8, 0.9, 1], "fogMode": "linear", "fogDensity": 0.01,
//              "fogStart": 50, "fogEnd": 400}
class RenderSettings {
public:
    static Material* skybox();
    static void setSkybox(Material* m);
    static Color ambientLight();
    static void setAmbientLight(const Color& c);
    // The same colour under its other name.
    static Color ambientSkyColor() { return ambientLight(); }
    static void setAmbientSkyColor(const Color& c) { setAmbientLight(c); }
    static bool fog();
    static void setFog(bool on);
    static Color fogColor();
    static void setFogColor(const Color& c);
    static FogMode fogMode();
    static void setFogMode(FogMode m);
    static float fogDensity();
    static void setFogDensity(float d);
    static float fogStartDistance();
    static float fogEndDistance();
    static void setFogDistances(float start, float end);

    // Resets to the defaults, then applies a scene's "render" object. Bad entries are reported
    // (naming the scene and the entry) and skipped; null applies the defaults.
    static void applySceneSettings(const nlohmann::json& render, std::string_view sceneName = {});
    static void resetToDefaults();

    // Makes every scene load of `engine` apply its "render" object, and applies the loaded
    // scene's now. Idempotent. Call at start-up (outside a hook); cameras also call it when they
    // wake up, so scenes that are drawn always follow their files.
    static void attach(Engine& engine);
    static void attachToCurrentEngine();

    // Bumped by every change.
    static std::uint64_t revision();
};

} // namespace eng
