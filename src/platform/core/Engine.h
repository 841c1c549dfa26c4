#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/Resources.h"
#include "platform/core/Scene.h"
#include "platform/core/Scheduler.h"
#include "platform/core/Time.h"

namespace eng {

class PhysicsWorld;
class KeyValueStore;
class AdNetwork;
class RemoteConfig;
class AnalyticsLogger;

// Runs the game: owns the scene, the scheduler, the resources, physics and the store, and steps
// them one frame at a time. One frame, in order:
//   1. Read input; compute the frame time (real frame time capped at 0.333 s, times the time
//      scale); deliver outside-service events.
//   2. Physics steps, as many as the scaled-time accumulator holds (none at time scale 0). Each
//      step: first-frame calls of components not started yet, physics-step calls, routines
//      waiting for the physics step, the simulation, then trigger and collision callbacks.
//   3. First-frame calls of newly started components, then per-frame calls.
//   4. Timed routines whose wait is over, then due delayed calls.
//   5. Late pass.
//   6. Render and audio (the hooks of the window or the null back ends).
//   7. End of frame: pending destructions, a pending scene load, then the store is written.
class Engine {
public:
    struct Config {
        std::filesystem::path assetDir = SKYRAMP_SOURCE_ASSETS;
        std::filesystem::path dataDir;      // empty: nothing is written to disk
        std::uint32_t seed = 0;             // 0: seeded from the clock
        bool headless = true;
        bool debugKeys = false;             // developer shortcuts (a key that finishes a race)
    };

    explicit Engine(Config config);
    Engine() : Engine(Config{}) {}
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    static Engine& current();
    static bool hasCurrent();

    const Config& config() const { return config_; }
    Scene& scene() { return *scene_; }
    Scheduler& scheduler() { return *scheduler_; }
    Resources& resources() { return *resources_; }
    PhysicsWorld& physics() { return *physics_; }
    KeyValueStore& store() { return *store_; }
    // The outside services: ad network, remote configuration, analytics.
    AdNetwork& ads() { return *ads_; }
    RemoteConfig& remoteConfig() { return *remote_; }
    AnalyticsLogger& analytics() { return *analytics_; }

    // Runs one whole frame with `realDeltaSeconds` of real time passed.
    void frame(double realDeltaSeconds);

    // Scenes load at the end of the frame; the old scene stays when the new one fails to read,
    // and every component of it with the operation kLoadFailedMessage(scene, error) is told.
    void loadScene(std::string name);
    static constexpr const char* kLoadFailedMessage = "OnSceneLoadFailed";
    // Loads at once (outside a frame): used by start-up and the driver. False, with the error kept,
    // when the scene file is missing or malformed.
    bool loadSceneNow(const std::string& name);
    const std::string& lastLoadError() const { return lastLoadError_; }
    std::filesystem::path scenePath(const std::string& name) const;
    // The scene a name means: the name itself when its file exists, else the one scene whose name
    // differs from it only in letter case ("mainmenu" loads "MainMenu"); the name unchanged when
    // there is no such scene or more than one.
    std::string resolveSceneName(const std::string& name) const;

    void setApplicationPaused(bool paused);
    void setApplicationFocus(bool focused);
    bool focused() const { return focused_; }

    void quit() { quitRequested_ = true; }
    bool quitRequested() const { return quitRequested_; }

    enum class Hook { FrameStart, Render, EndOfFrame, SceneLoaded };
    using HookFn = std::function<void()>;
    void addHook(Hook when, HookFn fn);
    // Scene-wide render settings of the loaded scene ("render" in the scene file).
    const nlohmann::json& renderSettings() const { return renderSettings_; }

private:
    void runHooks(Hook when);
    void physicsSteps();
    bool performLoad(const std::string& name);
    void tellLoadFailed(const std::string& name);

    Config config_;
    std::unique_ptr<Scheduler> scheduler_;
    std::unique_ptr<Scene> scene_;
    std::unique_ptr<Resources> resources_;
    std::unique_ptr<PhysicsWorld> physics_;
    std::unique_ptr<KeyValueStore> store_;
    std::unique_ptr<AdNetwork> ads_;
    std::unique_ptr<RemoteConfig> remote_;
    std::unique_ptr<AnalyticsLogger> analytics_;
    std::vector<std::pair<Hook, std::shared_ptr<const HookFn>>> hooks_;
    std::string pendingLoad_;
    std::string lastLoadError_;
    nlohmann::json renderSettings_;
    bool focused_ = true;
    bool quitRequested_ = false;
    Engine* previous_ = nullptr;
};

// Shorthands game code uses everywhere.
inline Scene& scene() { return Engine::current().scene(); }
inline Resources& resources() { return Engine::current().resources(); }

} // namespace eng
