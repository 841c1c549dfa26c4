/*
 * Keeps one program-wide set of look values (sky material, ambient light, fog) and a revision
 * counter that tells readers when to look again. A scene's JSON comes in through
 * applySceneSettings, which resets first and then reads entry by entry; game code comes in through
 * the setters. Both bump the counter. attach() ties the values to one engine at a time with a
 * scene-load hook, and the setters attach before they write, so a later first attach cannot
 * overwrite them.
 */
#include "platform/render/RenderSettings.h"

#include "platform/core/Engine.h"
#include "platform/core/Log.h"

namespace eng {

namespace {
struct Settings {
    Ref<Material> skybox;
    Color ambient{0.212f, 0.227f, 0.259f, 1.0f};
    bool fog = false;
    Color fogColor{0.5f, 0.5f, 0.5f, 1.0f};
    FogMode fogMode = FogMode::ExponentialSquared;
    float fogDensity = 0.01f;
    float fogStart = 0.0f;
    float fogEnd = 300.0f;
};
Settings& settings() {
    static Settings s;
    return s;
}
// Starts at 1, so appliedRevision's 0 cannot match before the first apply.
std::uint64_t& rev() {
    static std::uint64_t r = 1;
    return r;
}
// The engine whose scene loads we follow; the token dies with the engine's hooks.
Engine* attachedEngine = nullptr;
// An expired token lets attach() tell a new engine at the same address from the one it already
// follows.
std::weak_ptr<int> attachedToken;
// What the last scene apply used and left, so the same apply is not repeated (and the sky
// resource not asked for twice) when attaching and the load hook meet in one load.
nlohmann::json appliedJson;
std::uint64_t appliedRevision = 0;

void changed() { ++rev(); }

// Setters from game code run after the scene's own settings went in.
void beforeChange() { RenderSettings::attachToCurrentEngine(); }

// The codecs take a resolver, but no entry read through them here may point at an object or
// resource; the skybox path is loaded separately.
struct NoRefs : RefResolver {
    Object* resolve(const json&) override { dataError("references are not accepted here"); }
    Object* asset(const std::string&) override { dataError("resources are not accepted here"); }
    json describe(const Object*) const override { return nullptr; }
};
} // namespace

Material* RenderSettings::skybox() { return settings().skybox.get(); }
// The attach has to come first: a first attach applies the scene's settings, starting with a
// reset, and would wipe a value written before it.
void RenderSettings::setSkybox(Material* m) { beforeChange(); settings().skybox = m; changed(); }
Color RenderSettings::ambientLight() { return settings().ambient; }
void RenderSettings::setAmbientLight(const Color& c) { beforeChange(); settings().ambient = c; changed(); }
bool RenderSettings::fog() { return settings().fog; }
void RenderSettings::setFog(bool on) { beforeChange(); settings().fog = on; changed(); }
Color RenderSettings::fogColor() { return settings().fogColor; }
void RenderSettings::setFogColor(const Color& c) { beforeChange(); settings().fogColor = c; changed(); }
FogMode RenderSettings::fogMode() { return settings().fogMode; }
void RenderSettings::setFogMode(FogMode m) { beforeChange(); settings().fogMode = m; changed(); }
float RenderSettings::fogDensity() { return settings().fogDensity; }
void RenderSettings::setFogDensity(float d) { beforeChange(); settings().fogDensity = d < 0 ? 0 : d; changed(); }
float RenderSettings::fogStartDistance() { return settings().fogStart; }
float RenderSettings::fogEndDistance() { return settings().fogEnd; }
void RenderSettings::setFogDistances(float start, float end) {
    beforeChange();
    settings().fogStart = start;
    settings().fogEnd = end;
    changed();
}
std::uint64_t RenderSettings::revision() { return rev(); }

void RenderSettings::resetToDefaults() {
    settings() = Settings{};
    changed();
}

void RenderSettings::applySceneSettings(const nlohmann::json& render, std::string_view sceneName) {
    resetToDefaults();
    if (render.is_null()) {
        appliedJson = render;
        // Recorded after the reset's own bump, so the load hook sees this apply as up to date.
        appliedRevision = rev();
        return;
    }
    const std::string where = "scene \"" + std::string(sceneName) + "\" render settings";
    if (!render.is_object()) {
        Log::error(where + ": \"render\" must be an object");
        return;
    }
    Settings& s = settings();
    NoRefs none;
    // nlohmann::json walks object keys in sorted order, so when both ambient names are present
    // "ambientSkyColor" is read last and wins.
    for (auto it = render.begin(); it != render.end(); ++it) {
        const std::string& key = it.key();
        const json& v = it.value();
        // One catch per entry: a bad value costs only that entry, and the loop goes on.
        try {
            if (key == "skybox") {
                if (v.is_null()) continue;
                if (!v.is_string()) dataError("expected a material resource path");
                Material* m = Engine::hasCurrent() ? Engine::current().resources().load<Material>(v.get<std::string>()) : nullptr;
                if (!m) dataError("\"" + v.get<std::string>() + "\" is not a material");
                s.skybox = m;
            } else if (key == "ambientLight" || key == "ambientSkyColor") {
                // Three numbers get alpha 1: [0.5, 0.5, 0.6] becomes (0.5, 0.5, 0.6, 1). Reading
                // into a local keeps the default ambient if the codec throws.
                Vec4 c(0, 0, 0, 1);
                if (v.is_array() && v.size() == 3) {
                    Vec3 c3;
                    Codec<Vec3>::read(c3, v, none);
                    c = Vec4(c3, 1);
                } else {
                    Codec<Vec4>::read(c, v, none);
                }
                s.ambient = c;
            } else if (key == "fog") {
                Codec<bool>::read(s.fog, v, none);
            } else if (key == "fogColor") {
                Codec<Vec4>::read(s.fogColor, v, none);
            } else if (key == "fogMode") {
                Codec<FogMode>::read(s.fogMode, v, none);
            } else if (key == "fogDensity") {
                Codec<float>::read(s.fogDensity, v, none);
            } else if (key == "fogStart") {
                Codec<float>::read(s.fogStart, v, none);
            } else if (key == "fogEnd") {
                Codec<float>::read(s.fogEnd, v, none);
            } else {
                Log::warning(where + ": unknown entry \"" + key + "\" ignored");
            }
        } catch (const DataError& e) {
            Log::error(where + ": \"" + key + "\": " + e.what());
        }
    }
    changed();
    appliedJson = render;
    appliedRevision = rev();
}

void RenderSettings::attach(Engine& engine) {
    if (attachedEngine == &engine && !attachedToken.expired()) return;
    auto token = std::make_shared<int>(0);
    attachedToken = token;
    attachedEngine = &engine;
    Engine* e = &engine;
    engine.addHook(Engine::Hook::SceneLoaded, [token, e] {
        // The hook stays on its engine after another one is attached; this silences the old one.
        if (attachedEngine != e) return;
        // A setter call since the last apply has moved rev(), so reloading the same scene still
        // undoes its changes; only an untouched repeat is skipped.
        if (appliedRevision == rev() && appliedJson == e->renderSettings()) return; // applied already
        applySceneSettings(e->renderSettings(), e->scene().name());
    });
    // The current scene may have loaded before the hook existed, so its settings go in now.
    applySceneSettings(engine.renderSettings(), engine.scene().name());
}

void RenderSettings::attachToCurrentEngine() {
    if (Engine::hasCurrent()) attach(Engine::current());
}

} // namespace eng
