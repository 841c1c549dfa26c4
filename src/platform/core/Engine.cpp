/*
 * Builds the engine's parts, steps them frame by frame and swaps scenes. frame() advances the
 * shared Time state first, and the physics steps, scene passes and scheduler then work from it. A
 * scene asked for by loadScene waits as a name until the end of the frame, where performLoad reads
 * the file in full before it touches the running scene. Hooks let outside code run at fixed points
 * of the frame and after a load.
 */
#include "platform/core/Engine.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/SceneLoader.h"
#include "platform/audio/AudioSystem.h"
#include "platform/device/Application.h"
#include "platform/device/Device.h"
#include "platform/device/DisplaySettings.h"
#include "platform/device/Screen.h"
#include "platform/device/WallClock.h"
#include "platform/input/Input.h"
#include "platform/render/QualitySettings.h"
#include "platform/render/RenderSettings.h"
#include "platform/render/Shader.h"
#include "platform/ui/FocusNavigation.h"
#include "platform/vehicle/VehicleInputOverride.h"
#include "platform/vehicle/VehicleSettings.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/services/AdNetwork.h"
#include "platform/services/AnalyticsLogger.h"
#include "platform/services/RemoteConfig.h"
#include "platform/store/KeyValueStore.h"
#include "platform/util/Random.h"

namespace eng {

namespace {
// The newest living engine. Engines nest through previous_, so they must be destroyed in the
// reverse order of their creation for this to point at a living one.
Engine* currentEngine = nullptr;
}

Engine& Engine::current() {
    if (!currentEngine) {
        Log::error("no engine is running");
        std::abort();
    }
    return *currentEngine;
}

bool Engine::hasCurrent() { return currentEngine != nullptr; }

Engine::Engine(Config config) : config_(std::move(config)) {
    previous_ = currentEngine;
    // Set before the parts are built, so code they run can already reach this engine, though a
    // part not yet made is still null.
    currentEngine = this;
    // Class-wide engine state starts afresh with each engine (tests run many in one process).
    Time::state() = Time::State{};
    Input::releaseAll();
    Input::beginFrame();
    Device::reset();
    Screen::reset();
    Application::reset();
    WallClock::reset();
    DisplaySettings::reset();
    QualitySettings::reset();
    AudioSystem::reset();
    FocusNavigation::reset();
    Shader::clearGlobals();
    VehicleSettings::reset();
    VehicleInputOverride::clear();
    if (config_.seed != 0) Random::seed(config_.seed);
    scheduler_ = std::make_unique<Scheduler>();
    // The scene is handed a reference to the scheduler, so the scheduler is made first; it is also
    // declared first and therefore destroyed later.
    scene_ = std::make_unique<Scene>(*scheduler_);
    resources_ = std::make_unique<Resources>(config_.assetDir / "resources");
    physics_ = std::make_unique<PhysicsWorld>();
    store_ = config_.dataDir.empty() ? std::make_unique<KeyValueStore>()
                                     : std::make_unique<KeyValueStore>(config_.dataDir / "store.json");
    ads_ = std::make_unique<AdNetwork>();
    remote_ = std::make_unique<RemoteConfig>();
    if (config_.dataDir.empty()) {
        analytics_ = std::make_unique<AnalyticsLogger>();
    } else {
        ads_->loadSettings(config_.dataDir / AdNetwork::kSettingsFileName);
        remote_->serverFile(config_.dataDir / RemoteConfig::kServerFileName);
        analytics_ = std::make_unique<AnalyticsLogger>(config_.dataDir / AnalyticsLogger::kFileName);
    }
    RenderSettings::attach(*this);
}

Engine::~Engine() {
    // The scene is emptied while the other parts still exist and this engine is still current,
    // since teardown code may use them. The store is flushed afterwards to include what that code
    // wrote.
    scene_->clearAll();
    scheduler_->clear();
    store_->flush();
    scene_.reset();
    physics_.reset();
    remote_.reset(); // joins its worker before anything it may touch goes
    currentEngine = previous_;
}

void Engine::addHook(Hook when, HookFn fn) { hooks_.emplace_back(when, std::make_shared<const HookFn>(std::move(fn))); }

// Hooks of one kind run in the order they were added. The size is read afresh each round, so a
// hook of the same kind added meanwhile runs in this same pass.
void Engine::runHooks(Hook when) {
    // A hook may add hooks (an audio source enabled inside a render hook), which may move the
    // list: hold the function by a shared handle while it runs (copying that allocates nothing).
    for (std::size_t i = 0; i < hooks_.size(); ++i) {
        if (hooks_[i].first != when) continue;
        const std::shared_ptr<const HookFn> fn = hooks_[i].second;
        (*fn)();
    }
}

void Engine::physicsSteps() {
    Time::State& t = Time::state();
    // With a step of 0.02 s, a frame of 0.05 s runs two steps and leaves 0.01 s for the next
    // frame.
    t.fixedAccumulator += t.deltaTime;
    // A relative tolerance keeps frames of exactly one step (1/60 s frames, a 1/60 s step stored
    // as a float) from skipping a step and doubling the next.
    while (t.timeScale > 0.0 && t.fixedAccumulator + t.fixedDeltaTime * 1e-4 >= t.fixedDeltaTime) {
        // Callbacks below may change fixedDeltaTime; the copy keeps the subtraction, the
        // simulation and fixedTime on one value for this step. The time scale is read again before
        // the next step, so setting it to 0 here ends the loop.
        const double step = t.fixedDeltaTime;
        // The tolerance can leave this slightly below zero, which later frames make up, so no time
        // is gained.
        t.fixedAccumulator -= step;
        scene_->startPending();
        t.inFixedStep = true;
        scene_->fixedUpdatePass();
        scheduler_->resumePhysicsWaiters();
        physics_->step(static_cast<float>(step));
        physics_->dispatchContacts();
        t.fixedTime += step;
        t.inFixedStep = false;
    }
}

void Engine::frame(double realDelta) {
    Time::State& t = Time::state();
    // 1.
    Input::beginFrame();
    if (realDelta < 0) realDelta = 0;
    // A real frame of 1 s at time scale 0.5 gives an unscaled delta of 0.333 s and a game delta of
    // about 0.167 s, while realTime still moves on by the full second.
    t.unscaledDeltaTime = std::min(realDelta, Time::kMaxFrameTime);
    t.deltaTime = t.unscaledDeltaTime * t.timeScale;
    t.time += t.deltaTime;
    t.realTime += realDelta;
    ++t.frameCount;
    ads_->update(t.realTime);
    runHooks(Hook::FrameStart);
    // 2.
    physicsSteps();
    // 3.
    scene_->startPending();
    scene_->updatePass();
    // 4.
    scheduler_->resumeFrameWaiters(t.time, t.realTime, t.frameCount);
    scheduler_->runDelayedCalls(t.time);
    // 5.
    scene_->lateUpdatePass();
    // 6.
    runHooks(Hook::Render);
    // 7.
    scene_->flushDestroyed();
    if (!pendingLoad_.empty()) {
        // The name is taken out before loading, so a loadScene call made during the load or by a
        // failure message is kept for the end of the next frame.
        const std::string name = std::exchange(pendingLoad_, {});
        if (!performLoad(name)) tellLoadFailed(name);
    }
    runHooks(Hook::EndOfFrame);
    // Last, so that values stored during the load or by the hooks are written as well.
    store_->flush();
}

// The latest request in a frame wins; an empty name drops an earlier one without loading or
// reporting anything.
void Engine::loadScene(std::string name) { pendingLoad_ = std::move(name); }

std::filesystem::path Engine::scenePath(const std::string& name) const {
    return config_.assetDir / "scenes" / (name + ".json");
}

std::string Engine::resolveSceneName(const std::string& name) const {
    std::error_code ec;
    if (std::filesystem::exists(scenePath(name), ec)) return name;
    const auto lower = [](std::string s) {
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    const std::string wanted = lower(name);
    std::string found;
    // With the error code form a missing scenes folder ends the loop instead of throwing, and the
    // name comes back unchanged.
    for (std::filesystem::directory_iterator it(config_.assetDir / "scenes", ec), end; !ec && it != end; it.increment(ec)) {
        const std::filesystem::path& file = it->path();
        if (file.extension() != ".json" || lower(file.stem().string()) != wanted) continue;
        if (!found.empty()) return name; // two scenes differ only in case: neither is meant
        found = file.stem().string();
    }
    return found.empty() ? name : found;
}

// Failure is told to the caller alone; unlike a load at the end of a frame, this sends no message
// to the scene's objects.
bool Engine::loadSceneNow(const std::string& name) {
    scene_->flushDestroyed();
    return performLoad(name);
}

bool Engine::performLoad(const std::string& requested) {
    // File systems take names of at most 255 bytes, ".json" included.
    const bool plainName = !requested.empty() && requested.size() <= 250 && requested.find('/') == std::string::npos &&
                           requested.find("..") == std::string::npos;
    const std::string name = plainName ? resolveSceneName(requested) : requested;
    SceneLoader::Result loaded;
    try {
        if (!plainName) throw LoadError(name, "", "not a scene name (a name of at most 250 bytes, without \"/\" or \"..\")");
        const auto file = scenePath(name);
        std::error_code ec;
        if (!std::filesystem::exists(file, ec)) throw LoadError(file.string(), "", "no such scene");
        loaded = SceneLoader::loadFile(file, *resources_);
    } catch (const LoadError& e) {
        lastLoadError_ = e.what();
        Log::error(std::string("scene \"") + name + "\" not loaded: " + e.what());
        return false;
    } catch (const std::exception& e) {
        // Whatever went wrong in the reading, the old scene stays and the game goes on.
        lastLoadError_ = scenePath(name).string() + ": " + e.what();
        Log::error(std::string("scene \"") + name + "\" not loaded: " + lastLoadError_);
        return false;
    }
    lastLoadError_.clear();
    // The point of no return: everything that can fail in reading is done, and the old scene is
    // given up from here on.
    scene_->clearForLoad(name);
    resources_->markSceneStart();
    // Set before the new objects are adopted, so code that runs during adoption already sees the
    // new scene's settings.
    renderSettings_ = loaded.render;
    for (auto& tree : loaded.roots) scene_->adopt(std::move(tree));
    runHooks(Hook::SceneLoaded);
    return true;
}

void Engine::tellLoadFailed(const std::string& name) {
    // The scene that asked is still there; whoever put up a loading screen takes it down again.
    const std::vector<GameObject*> roots = scene_->roots();
    // The name is the one asked for, not the spelling resolveSceneName may have found.
    const nlohmann::json args = nlohmann::json::array({name, lastLoadError_});
    for (GameObject* root : roots)
        if (root && root->alive()) root->broadcastMessage(kLoadFailedMessage, args);
}

void Engine::setApplicationPaused(bool paused) { scene_->applicationPause(paused); }

void Engine::setApplicationFocus(bool focused) {
    if (focused_ == focused) return;
    focused_ = focused;
    scene_->applicationFocus(focused);
}

} // namespace eng
