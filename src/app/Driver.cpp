/*
 * Answers JSON commands that load scenes, run frames, inspect and change the running game, and
 * simulate input and outside services. Text enters through serve, which passes each line by way of
 * executeLine to execute; execute looks up the handler by its "cmd" name and turns the handler's
 * result or exception into one answer with an "ok" flag. Handlers are lambdas registered by the
 * constructor in one table, and they share the engine reference, the frame time and the quit flag.
 * Game time advances only in the handlers that call runFrames, so the other commands act between
 * frames.
 */
#include "app/Driver.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <limits>

#include "app/DesktopInput.h"
#include "platform/core/Log.h"
#include "platform/core/SceneLoader.h"
#include "platform/core/TypeRegistry.h"
#include "platform/audio/AudioListener.h"
#include "platform/audio/AudioSystem.h"
#include "platform/device/Application.h"
#include "platform/device/Device.h"
#include "platform/device/WallClock.h"
#include "platform/input/Input.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/QualitySettings.h"
#include "platform/ui/Button.h"
#include "platform/ui/FocusNavigation.h"
#include "platform/ui/Selectable.h"
#include "platform/ui/Text.h"
#include "platform/highway/HighwayAutopilot.h"
#include "platform/highway/HighwayPlayer.h"
#include "platform/vehicle/Autopilot.h"
#include "platform/vehicle/VehicleAI.h"
#include "platform/vehicle/VehicleController.h"
#include "platform/vehicle/VehicleInputOverride.h"
#include "platform/vehicle/WaypointRoute.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/services/AdNetwork.h"
#include "platform/services/AnalyticsLogger.h"
#include "platform/services/RemoteConfig.h"
#include "platform/store/KeyValueStore.h"
#include "platform/util/DataFile.h"
#include "platform/util/Utf8.h"
#include "race/RaceTimer.h"

namespace app {

using json = nlohmann::json;

namespace {

// The presence test has to come first, because indexing a const JSON object with a missing key is
// undefined. A key whose value is null counts as present. The result refers into cmd and is valid
// only as long as cmd is.
const json& need(const json& cmd, const char* key) {
    if (!cmd.contains(key)) throw CommandError(std::string("missing \"") + key + "\"");
    return cmd[key];
}

std::string needString(const json& cmd, const char* key) {
    const json& v = need(cmd, key);
    if (!v.is_string()) throw CommandError(std::string("\"") + key + "\" must be a string");
    return v.get<std::string>();
}

// Checks the size before it touches the elements, so a short list is refused rather than read past
// its end. Whole numbers are accepted as well: [1, 2.5, 3] gives (1, 2.5, 3).
eng::Vec3 needVec3(const json& cmd, const char* key) {
    const json& v = need(cmd, key);
    if (!v.is_array() || v.size() != 3 || !v[0].is_number() || !v[1].is_number() || !v[2].is_number())
        throw CommandError(std::string("\"") + key + "\" must be a list of 3 numbers");
    return {v[0].get<float>(), v[1].get<float>(), v[2].get<float>()};
}

json vec(const eng::Vec3& v) { return json::array({v.x, v.y, v.z}); }

// The route the level was built with: the one among the level builder's objects, else (scenes
// without a builder) any active route that is not the autopilot's own.
eng::WaypointRoute* levelRoute(eng::Scene& scene) { return RaceTimer::levelRoute(scene); }

// A route through the level's checkpoints in driving order (their names count up), then over the
// finish line and on past it, so the car crosses the line at speed.
std::vector<eng::WaypointRoute::Pose> checkpointRoute(eng::Scene& scene) {
    // The list can come back empty, for example when the scene has neither checkpoints nor a
    // finish; autodrive tests for that before it hands the poses on.
    std::vector<eng::GameObject*> checks = scene.findGameObjectsWithTag("checkPoint");
    // Sorting is by name, and the stable sort leaves checkpoints with equal names in the order the
    // scene returned them.
    std::stable_sort(checks.begin(), checks.end(), [](const eng::GameObject* a, const eng::GameObject* b) { return a->name() < b->name(); });
    std::vector<eng::WaypointRoute::Pose> poses;
    for (const eng::GameObject* c : checks) poses.push_back({c->transform().position(), c->transform().rotation()});
    if (const eng::GameObject* finish = scene.findWithTag("Complete")) {
        const eng::Transform& t = finish->transform();
        // The finish gets the same height as the checkpoints, so the route does not dip at its
        // end. With up along y and forward along z, a finish at (0, 0, 500) adds the poses (0, 1,
        // 500) and (0, 1, 600).
        const eng::Vec3 lift = t.up() * 1.0f; // checkpoints stand this far above the road
        poses.push_back({t.position() + lift, t.rotation()});
        poses.push_back({t.position() + lift + t.forward() * 100.0f, t.rotation()});
    }
    return poses;
}

// References in answers read as object paths (or resource paths); in commands as {"ref": path}.
class PathResolver : public eng::RefResolver {
public:
    explicit PathResolver(eng::Engine& e) : engine_(e) {}
    // A plain string and {"ref": path} both name an object in the scene, inactive ones included,
    // while {"prefab": path} goes to the resources instead. Any other shape is a data error, as is
    // a scene path that matches no object.
    eng::Object* resolve(const json& ref) override {
        std::string path;
        if (ref.is_string()) path = ref.get<std::string>();
        else if (ref.is_object() && ref.contains("ref") && ref["ref"].is_string()) path = ref["ref"].get<std::string>();
        else if (ref.is_object() && ref.contains("prefab") && ref["prefab"].is_string())
            return engine_.resources().require(ref["prefab"].get<std::string>());
        else eng::dataError("expected an object path or {\"ref\": path}");
        if (eng::GameObject* g = engine_.scene().findIncludingInactive(path)) return g;
        eng::dataError("no object at \"" + path + "\"");
    }
    eng::Object* asset(const std::string& path) override { return engine_.resources().require(path); }
    // The order of the tests matters, since the last two lines are the fallback for assets.
    // Templates are named by their resource path and scene objects by their scene path. A
    // component is described by the path of its object alone, so two components on one object read
    // the same. An asset without a resource path falls back to its name.
    json describe(const eng::Object* o) const override {
        if (!o) return nullptr;
        if (auto* g = dynamic_cast<const eng::GameObject*>(o)) return g->isTemplate() ? json(engine_.resources().pathOf(g)) : json(g->path());
        if (auto* c = dynamic_cast<const eng::Component*>(o)) return c->gameObject().path();
        const std::string p = engine_.resources().pathOf(o);
        return p.empty() ? json(o->name()) : json(p);
    }

private:
    eng::Engine& engine_;
};

} // namespace

// The registered handlers capture this Driver by pointer, so it must stay at its address and
// outlive their use. The engine is held by reference and must outlive it too. frameTime is what
// each call of runFrame receives, and it also converts seconds to frames in "run".
Driver::Driver(eng::Engine& engine, double frameTime, FrameRunner runFrame)
    : engine_(engine), dt_(frameTime), runFrame_(std::move(runFrame)) {
    addCoreCommands();
    addServiceCommands();
}

// Registering a name a second time replaces the earlier handler, so a built-in command can be
// overridden after construction.
void Driver::addCommand(const std::string& name, Handler handler) { commands_[name] = std::move(handler); }

json Driver::executeLine(const std::string& line) {
    json cmd;
    std::string problem;
    // Parsing happens outside the try block in execute, so a malformed line is answered here
    // directly, in the same shape as any other failure.
    if (!eng::parseJson(line, cmd, problem)) return {{"ok", false}, {"error", "not a JSON command: " + problem}};
    return execute(cmd);
}

// Handlers report refusal by throwing; whatever derives from std::exception ends here as {"ok":
// false, "error": ...}, and the command loop goes on. Nothing is rolled back: what a handler
// changed before it threw stays changed.
json Driver::execute(const json& cmd) {
    try {
        if (!cmd.is_object()) throw CommandError("a command must be a JSON object");
        const std::string name = needString(cmd, "cmd");
        auto it = commands_.find(name);
        if (it == commands_.end()) throw CommandError("unknown command \"" + name + "\"");
        json answer = it->second(cmd);
        // A handler that returns {} yields a null value, which becomes an empty object so that
        // "ok" has somewhere to go. An answer that is neither null nor an object, such as a list,
        // makes the next line throw and is reported as an error.
        if (answer.is_null()) answer = json::object();
        answer["ok"] = true;
        return answer;
    } catch (const std::exception& e) {
        // Errors quote names and paths from outside, which need not be UTF-8.
        return {{"ok", false}, {"error", eng::validUtf8(e.what())}};
    }
}

// Each line that is not blank gets exactly one answer line, in order. The loop ends at end of
// input, after "quit", or once the engine asks to quit.
int Driver::serve(std::istream& in, std::ostream& out) {
    std::string line;
    while (!quit_ && std::getline(in, line)) {
        // getline leaves the carriage return of a Windows line ending in place, so "\r" counts as
        // blank here too.
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        // Whatever a handler put in its answer, the line stays valid UTF-8 JSON.
        out << executeLine(line).dump(-1, ' ', false, json::error_handler_t::replace) << '\n' << std::flush;
        // Tested after the answer has been written and flushed, so the command that made the game
        // quit still gets its reply.
        if (engine_.quitRequested()) break;
    }
    return 0;
}

// Returns false when the frame callback fails or the engine asks to quit, and then leaves the
// remaining frames undone. Zero frames give true. The handlers here ignore the result: "run" shows
// an early stop through the frame count it answers with.
bool Driver::runFrames(long frames) {
    for (long i = 0; i < frames; ++i) {
        if (!runFrame_(dt_)) return false;
        if (engine_.quitRequested()) return false;
    }
    return true;
}

// Throws rather than returning null, so callers use the result unchecked. An unregistered name, or
// a registered type that is not a component, gives a different error from a type that merely has
// no instance in the scene.
eng::Component* Driver::findComponent(const std::string& typeName) const {
    const eng::TypeInfo* type = eng::TypeRegistry::instance().find(typeName);
    if (!type || type->kind != eng::TypeInfo::Kind::Component) throw CommandError("unknown component type \"" + typeName + "\"");
    if (eng::Component* c = engine_.scene().findComponent(*type)) return c;
    throw CommandError("no " + typeName + " in the loaded scene");
}

// "path" wins when both keys are given. A path also finds inactive objects, which lets a script
// inspect or move something hidden, whereas a tag is reported as missing when no active object
// bears it. The result is never null.
eng::GameObject* Driver::findObject(const json& cmd) const {
    eng::GameObject* g = nullptr;
    if (cmd.contains("path")) {
        const std::string path = needString(cmd, "path");
        g = engine_.scene().findIncludingInactive(path);
        if (!g) throw CommandError("no object at \"" + path + "\"");
    } else if (cmd.contains("tag")) {
        const std::string tag = needString(cmd, "tag");
        g = engine_.scene().findWithTag(tag);
        if (!g) throw CommandError("no active object tagged \"" + tag + "\"");
    } else {
        throw CommandError("give \"path\" or \"tag\"");
    }
    return g;
}

// Each handler returns its answer without "ok", returns {} when it has nothing to report, and
// throws CommandError to refuse. Inputs are mostly tested before they are used, because the JSON
// getters throw less helpful messages on a wrong type.
void Driver::addCoreCommands() {
    addCommand("load", [this](const json& cmd) -> json {
        const std::string scene = needString(cmd, "scene");
        if (!engine_.loadSceneNow(scene)) throw CommandError(engine_.lastLoadError());
        // The scene name in the answer is read after this frame, so it names the scene that is
        // current once the frame is over.
        runFrames(1); // the scene's first frame
        return {{"scene", engine_.scene().name()}};
    });
    // Takes "frames" or "seconds", with "frames" winning when both are there. The answer carries
    // the clock values reached, which can fall short of the request if the run was cut off.
    addCommand("run", [this](const json& cmd) -> json {
        // One command runs at most a game day, so that a typo cannot run for ever.
        const long maxFrames = std::lround(kMaxRunSeconds / dt_);
        long frames = 0;
        if (cmd.contains("frames")) {
            const json& f = cmd["frames"];
            // Unsigned values skip the sign test because one above the signed 64-bit range would
            // wrap to a negative number there. The upper limit is compared as a double, which
            // holds for both kinds, so the later conversion to long cannot overflow.
            if (!f.is_number_integer() || (!f.is_number_unsigned() && f.get<std::int64_t>() < 0) ||
                f.get<double>() > static_cast<double>(maxFrames))
                throw CommandError("\"frames\" must be a whole number from 0 to " + std::to_string(maxFrames) +
                                   " (one game day)");
            frames = f.get<long>();
        } else {
            const json& s = need(cmd, "seconds");
            // The range test is written as a negated "inside" so that NaN, for which every
            // comparison is false, is refused along with values out of range.
            if (!s.is_number() || !(s.get<double>() >= 0.0 && s.get<double>() <= kMaxRunSeconds))
                throw CommandError("\"seconds\" must be a number from 0 to " + std::to_string(static_cast<int>(kMaxRunSeconds)) +
                                   " (one game day)");
            // Seconds round to the nearest whole frame. With a frame time of 0.02, 0.5 seconds
            // become 25 frames, while 0.005 seconds come to a quarter of a frame and run none.
            frames = std::min(maxFrames, std::lround(s.get<double>() / dt_));
        }
        runFrames(frames);
        const auto& t = eng::Time::state();
        return {{"time", t.time}, {"realTime", t.realTime}, {"frame", t.frameCount}};
    });
    // The key naming the value also picks the stored type, tested in the order "int", "float",
    // "string"; only the first one present is used.
    addCommand("set", [this](const json& cmd) -> json {
        const std::string key = needString(cmd, "key");
        auto& store = engine_.store();
        // The store keeps 32-bit values: anything outside their range is refused, not wrapped.
        if (cmd.contains("int")) {
            const json& v = cmd["int"];
            // Unsigned numbers are tested as unsigned, since reading a huge one as signed could
            // wrap into range. So 2147483647 and -2147483648 pass and 2147483648 is refused; 1.0
            // is refused too, being a floating-point value in JSON.
            const bool fits = v.is_number_unsigned()  ? v.get<std::uint64_t>() <= std::numeric_limits<int>::max()
                              : v.is_number_integer() ? v.get<std::int64_t>() >= std::numeric_limits<int>::min() &&
                                                            v.get<std::int64_t>() <= std::numeric_limits<int>::max()
                                                      : false;
            if (!fits)
                throw CommandError("\"int\" must be a whole number from -2147483648 to 2147483647, not " + v.dump());
            store.setInt(key, v.get<int>());
        } else if (cmd.contains("float")) {
            const json& v = cmd["float"];
            // A whole number is fine here, but 1e39 is beyond a 32-bit float and would not convert
            // to a finite value. The negated comparison also catches NaN.
            if (!v.is_number() || !(std::fabs(v.get<double>()) <= std::numeric_limits<float>::max()))
                throw CommandError("\"float\" must be a number within the 32-bit float range, not " + v.dump());
            store.setFloat(key, v.get<float>());
        } else if (cmd.contains("string")) {
            if (!cmd["string"].is_string()) throw CommandError("\"string\" must be a string");
            store.setString(key, cmd["string"].get<std::string>());
        } else {
            throw CommandError("give one of \"int\", \"float\" or \"string\"");
        }
        // The value is already in the store at this point, so a failed answer here does not mean
        // that nothing changed: a following "get" still reads the new value.
        if (!store.flush())
            throw CommandError("\"" + key + "\" is set for this run but could not be saved: " + store.saveProblem() +
                               "; saving is retried at the end of every frame");
        return {};
    });
    // The stored kind decides the name of the answer's field, so a script can tell an int 1 from a
    // float 1. A key that was never set is no error; it answers "absent", which keeps it apart
    // from a stored zero or an empty string.
    addCommand("get", [this](const json& cmd) -> json {
        const std::string key = needString(cmd, "key");
        auto& store = engine_.store();
        switch (store.kindOf(key)) {
        case eng::KeyValueStore::Kind::Int: return {{"int", store.getInt(key)}};
        case eng::KeyValueStore::Kind::Float: return {{"float", store.getFloat(key)}};
        case eng::KeyValueStore::Kind::String: return {{"string", store.getString(key)}};
        case eng::KeyValueStore::Kind::None: break;
        }
        return {{"absent", true}};
    });
    addCommand("call", [this](const json& cmd) -> json {
        eng::Component* c = findComponent(needString(cmd, "component"));
        const std::string method = needString(cmd, "method");
        if (!c->hasOperation(method)) throw CommandError(c->typeName() + " has no operation \"" + method + "\"");
        // An operation called without "args" receives a null value, not an empty list.
        json value = c->call(method, cmd.contains("args") ? cmd["args"] : json());
        // The result is wrapped under "value" because execute adds "ok" to the answer, which a
        // bare number or string could not hold. An operation without a result leaves "value" out.
        return value.is_null() ? json::object() : json{{"value", value}};
    });
    addCommand("field", [this](const json& cmd) -> json {
        eng::Component* c = findComponent(needString(cmd, "component"));
        const std::string name = needString(cmd, "name");
        const eng::FieldInfo* f = c->type().field(name);
        if (!f) throw CommandError(c->typeName() + " has no field \"" + name + "\"");
        PathResolver paths(engine_);
        // References inside the field come out as paths, through the resolver, since pointers
        // would mean nothing to a script.
        return {{"value", f->write(c->type().self(c), &paths)}};
    });
    // The counterpart of "field": it accepts what the resolver understands for references, and the
    // value is read straight into the live component.
    addCommand("setfield", [this](const json& cmd) -> json {
        eng::Component* c = findComponent(needString(cmd, "component"));
        const std::string name = needString(cmd, "name");
        const eng::FieldInfo* f = c->type().field(name);
        if (!f) throw CommandError(c->typeName() + " has no field \"" + name + "\"");
        PathResolver paths(engine_);
        try {
            // Data errors get the component and field name put in front, and load errors, such as
            // those from fetching a resource, pass on their own text. A missing "value" throws
            // CommandError, which neither handler below needs to change.
            f->read(c->type().self(c), need(cmd, "value"), paths);
        } catch (const eng::DataError& e) {
            throw CommandError(c->typeName() + "." + name + ": " + e.what());
        } catch (const eng::LoadError& e) {
            throw CommandError(e.what());
        }
        return {};
    });
    addCommand("object", [this](const json& cmd) -> json {
        eng::GameObject* g = findObject(cmd);
        json comps = json::array();
        for (const auto& c : g->components())
            if (c->alive()) comps.push_back(c->typeName());
        return {{"path", g->path()}, {"active", g->activeSelf()}, {"activeInHierarchy", g->activeInHierarchy()},
                {"position", vec(g->transform().position())}, {"euler", vec(g->transform().eulerAngles())},
                {"tag", g->tag()}, {"components", comps}};
    });
    addCommand("events", [this](const json&) -> json { return {{"events", engine_.analytics().events()}}; });
    addCommand("resources", [this](const json&) -> json { return {{"loaded", engine_.resources().loadedSinceSceneStart()}}; });
    addCommand("key", [this](const json& cmd) -> json {
        const std::string key = needString(cmd, "key");
        const char* const* names = DesktopInput::keyNames();
        // The list holds C strings but key is a std::string, so the comparison is by content and
        // not by address. An unknown name is refused here because setKey is given no chance to
        // report it.
        if (std::find(names, names + DesktopInput::kKeyCount, key) == names + DesktopInput::kKeyCount)
            throw CommandError("unknown key \"" + key + "\"");
        if (!cmd.contains("down")) {
            // A tap: down for one frame, then up for one, as a quick press would come.
            eng::Input::setKey(key, true);
            runFrames(1);
            eng::Input::setKey(key, false);
            runFrames(1);
        } else {
            // With "down" given, no frame runs: the key just changes state, and the game sees it
            // when a later command runs frames. This is how a key is held over a longer "run".
            const json& down = cmd["down"];
            if (!down.is_boolean()) throw CommandError("\"down\" must be true or false");
            eng::Input::setKey(key, down.get<bool>());
        }
        // Read after the frames of a tap, so the answer shows where the key press moved the focus.
        const eng::Selectable* f = eng::FocusNavigation::focused();
        return {{"focus", f ? json(f->gameObject().path()) : json(nullptr)}};
    });
    addCommand("focus", [](const json&) -> json {
        const eng::Selectable* f = eng::FocusNavigation::focused();
        return {{"focus", f ? json(f->gameObject().path()) : json(nullptr)}, {"visible", eng::FocusNavigation::ringVisible()}};
    });
    addCommand("move", [this](const json& cmd) -> json {
        eng::GameObject* g = findObject(cmd);
        g->transform().setPosition(needVec3(cmd, "position"));
        // Rotation changes only when "euler" is given, so a plain move keeps the object's heading.
        if (cmd.contains("euler")) g->transform().setEulerAngles(needVec3(cmd, "euler"));
        eng::Physics::syncTransforms(); // its rigid body moves with it, at once
        return {};
    });
    addCommand("velocity", [this](const json& cmd) -> json {
        eng::GameObject* g = findObject(cmd);
        auto* body = g->getComponent<eng::Rigidbody>();
        if (!body) throw CommandError(g->path() + " has no rigid body");
        body->setVelocity(needVec3(cmd, "velocity"));
        return {};
    });
    // Presses a button by what it does rather than by where it sits in the scene, so scripts need
    // not know object paths. "button" names the bound operation.
    addCommand("press", [this](const json& cmd) -> json {
        const std::string binding = needString(cmd, "button");
        eng::Button* b = nullptr;
        if (!cmd.contains("args")) {
            b = eng::Button::findBoundTo(engine_.scene(), binding);
            if (!b) throw CommandError("no active, interactable button bound to " + binding);
        } else {
            // The button bound to the operation with exactly these arguments (one level button
            // among twenty, say).
            const json& args = cmd["args"];
            if (!args.is_array()) throw CommandError("\"args\" must be a list");
            // The split is at the last dot, so a type name may contain dots itself:
            // "Menu.Page.open" gives the type "Menu.Page" and the operation "open".
            const std::size_t dot = binding.rfind('.');
            if (dot == std::string::npos) throw CommandError("\"button\" must read Type.operation");
            const std::string type = binding.substr(0, dot), op = binding.substr(dot + 1);
            for (eng::Button* candidate : engine_.scene().findObjectsOfType<eng::Button>()) {
                if (!candidate->isUsable()) continue;
                for (const eng::BoundCall& c : candidate->onClick)
                    if (c.bindsTo(type, op) && c.passes(args)) b = candidate;
                // Leaves the outer loop at the first usable button with a matching call, so when
                // several match, the earliest in the scene's search order is pressed.
                if (b) break;
            }
            if (!b) throw CommandError("no active, interactable button bound to " + binding + " with " + args.dump());
        }
        b->press();
        return {{"path", b->gameObject().path()}};
    });
    addCommand("text", [this](const json& cmd) -> json {
        eng::GameObject* g = findObject(cmd);
        auto* t = g->getComponent<eng::Text>();
        if (!t) throw CommandError(g->path() + " has no text");
        return {{"text", t->text}};
    });
    // Collects what the screen could show: texts on inactive objects, or under an inactive parent,
    // are left out. The "text" command has no such filter and reads a hidden text by its path.
    addCommand("texts", [this](const json&) -> json {
        json out = json::array();
        for (eng::Component* c : engine_.scene().components()) {
            auto* t = dynamic_cast<eng::Text*>(c);
            if (t && t->alive() && t->gameObject().activeInHierarchy()) out.push_back({{"path", t->gameObject().path()}, {"text", t->text}});
        }
        return {{"texts", out}};
    });
    addCommand("sounds", [](const json&) -> json { return {{"playing", eng::AudioSystem::playingJson()}}; });
    addCommand("state", [this](const json&) -> json {
        // The entries must stand in the order of the shadow setting's numeric values, since the
        // value is used as the index: 1 reads as "HardOnly". A value outside the list gives
        // "unknown" instead of reading past its end.
        const char* shadows[] = {"Disable", "HardOnly", "All"};
        const int s = static_cast<int>(eng::QualitySettings::shadows());
        return {{"scene", engine_.scene().name()},
                {"timeScale", eng::Time::timeScale()},
                {"fixedDeltaTime", eng::Time::fixedDeltaTime()},
                {"gravity", vec(eng::Physics::gravity())},
                {"qualityLevel", eng::QualitySettings::qualityLevel()},
                {"shadows", s >= 0 && s < 3 ? shadows[s] : "unknown"},
                {"listenerVolume", eng::AudioListener::volume()}};
    });
    // Each setting is optional and is applied as soon as it has been checked, so those before a
    // refused one remain in force. The answer holds the full state afterwards; with no settings,
    // the command simply reads it.
    addCommand("device", [](const json& cmd) -> json {
        if (cmd.contains("memoryMB")) {
            if (!cmd["memoryMB"].is_number_integer()) throw CommandError("\"memoryMB\" must be a whole number");
            eng::Device::setSystemMemoryMB(cmd["memoryMB"].get<int>());
        }
        if (cmd.contains("graphicsMemoryMB")) {
            if (!cmd["graphicsMemoryMB"].is_number_integer()) throw CommandError("\"graphicsMemoryMB\" must be a whole number");
            eng::Device::setGraphicsMemoryMB(cmd["graphicsMemoryMB"].get<int>());
        }
        if (cmd.contains("model")) eng::Device::setDeviceModel(needString(cmd, "model"));
        if (cmd.contains("network")) {
            eng::NetworkReachability r;
            if (!eng::Device::parseReachability(needString(cmd, "network"), r))
                throw CommandError("\"network\" must be one of NotReachable, ViaCarrier, ViaLocalArea");
            eng::Device::setNetworkReachability(r);
        }
        return {{"memoryMB", eng::Device::systemMemoryMB()}, {"graphicsMemoryMB", eng::Device::graphicsMemoryMB()},
                {"model", eng::Device::deviceModel()}, {"network", eng::Device::reachabilityName(eng::Device::networkReachability())}};
    });
    addCommand("input", [](const json& cmd) -> json {
        // As the on-screen controls would pass them; a field left out keeps its value.
        auto number = [&](const char* key) -> std::optional<float> {
            if (!cmd.contains(key)) return std::nullopt;
            const json& v = cmd[key];
            if (v.is_boolean()) return v.get<bool>() ? 1.0f : 0.0f;
            if (!v.is_number()) throw CommandError(std::string("\"") + key + "\" must be a number or true/false");
            return v.get<float>();
        };
        // All four values are converted before the call, so a wrong type in one of them leaves
        // every control as it was.
        eng::VehicleInputOverride::set(number("throttle"), number("brake"), number("steer"), number("nitro"));
        return {};
    });
    addCommand("autodrive", [this](const json& cmd) -> json {
        const json& on = need(cmd, "on");
        if (!on.is_boolean()) throw CommandError("\"on\" must be true or false");
        eng::VehicleController* car = eng::VehicleController::playerCar();
        if (!car) throw CommandError("there is no active player car to hand over");
        // On the highway the car keeps to the lanes instead of a route; "pickups" says what it does
        // with the pickups ("seek", "avoid", or "ignore", the default).
        if (eng::HighwayPlayer* hp = eng::HighwayPlayer::instance.get(); hp && hp->vehicle.get() == car) {
            if (!on.get<bool>()) return {{"engaged", false}, {"released", eng::HighwayAutopilot::release(*car)}};
            eng::HighwayAutopilot& ai = eng::HighwayAutopilot::engage(*car);
            const std::string pickups = cmd.contains("pickups") ? needString(cmd, "pickups") : "ignore";
            if (pickups != "seek" && pickups != "avoid" && pickups != "ignore")
                throw CommandError("\"pickups\" must be \"seek\", \"avoid\" or \"ignore\"");
            // The two fields together encode the mode. "ignore" empties the tag list, while "seek"
            // and "avoid" share the same tags and differ only in the flag. Both are set each time,
            // so repeating the command with another mode replaces the old one.
            ai.pickupTags = pickups == "ignore" ? std::vector<std::string>{} : std::vector<std::string>{"nitro", "magnet", "timer"};
            ai.seekPickups = pickups == "seek";
            return {{"engaged", true}, {"highway", true}, {"pickups", pickups}};
        }
        if (!on.get<bool>()) return {{"engaged", false}, {"released", eng::Autopilot::release(*car)}};
        eng::VehicleAI* ai = nullptr;
        // The level's own waypoint route is preferred; the checkpoints serve only when there is
        // none.
        if (eng::WaypointRoute* route = levelRoute(engine_.scene())) {
            ai = &eng::Autopilot::engage(*car, *route);
        } else {
            const auto poses = checkpointRoute(engine_.scene());
            if (poses.empty()) throw CommandError("the scene has neither a waypoint route nor checkpoints to drive along");
            ai = &eng::Autopilot::engage(*car, poses);
        }
        // Both kinds of engage leave the route in use on the AI, so the answer can be built the
        // same way whether it came from the level or from checkpoints.
        const eng::WaypointRoute* route = ai->route.get();
        return {{"engaged", true},
                {"route", route->gameObject().path()},
                {"waypoints", route->count()},
                {"currentWaypoint", ai->currentWaypoint}};
    });
    // "now" is applied before "advance", so one command can do both: setting 23:50:00 and
    // advancing 900 seconds brings the clock to 00:05:00 on the next day. With neither key it only
    // reads the time.
    addCommand("clock", [](const json& cmd) -> json {
        // Local wall-clock time, as the game reads it for dates and times of day.
        if (cmd.contains("now")) {
            const std::string text = needString(cmd, "now");
            const auto at = eng::LocalDateTime::parseIso(text);
            if (!at) throw CommandError("\"now\" must be a local date and time like 2026-12-31T23:50:00, not \"" + text + "\"");
            eng::WallClock::set(*at);
        }
        if (cmd.contains("advance")) {
            const json& a = cmd["advance"];
            // Ten thousand years either way is plenty and keeps the calendar sums exact.
            constexpr std::int64_t kLimit = 315569260000LL;
            // The limit is 10,000 years of 31,556,926 seconds each. Unsigned values are compared
            // as unsigned so that a huge one cannot wrap to a small signed number and slip
            // through; negative values move the clock back within the same limit.
            const bool tooBig = a.is_number_unsigned() ? a.get<std::uint64_t>() > static_cast<std::uint64_t>(kLimit)
                                                       : a.is_number_integer() && (a.get<std::int64_t>() > kLimit || a.get<std::int64_t>() < -kLimit);
            if (!a.is_number_integer() || tooBig)
                throw CommandError("\"advance\" must be a whole number of seconds");
            eng::WallClock::advance(a.get<std::int64_t>());
        }
        return {{"now", eng::WallClock::now().iso()}};
    });
    addCommand("links", [](const json&) -> json {
        return {{"links", eng::Application::openedURLs()}, {"shared", eng::Application::sharedTexts()}};
    });
    addCommand("quit", [this](const json&) -> json {
        // Only raises the flag. serve still writes this command's answer and then leaves its loop
        // at the next test.
        quit_ = true;
        return {};
    });
}

void Driver::addServiceCommands() {
    addCommand("ads", [this](const json& cmd) -> json {
        // Slots are handled in this order, and each takes effect at once, so a bad value for
        // "rewarded" leaves an earlier "banner" setting in place. Keys other than these three are
        // ignored.
        for (const char* slot : {"banner", "interstitial", "rewarded"}) {
            if (!cmd.contains(slot)) continue;
            const auto kind = eng::parseAdKind(slot);
            const json& v = cmd[slot];
            const auto behaviour = v.is_string() ? eng::parseAdBehaviour(v.get<std::string>()) : std::nullopt;
            if (!behaviour) throw CommandError(std::string("\"") + slot + "\" must be \"loads\", \"fails\" or \"never\"");
            // The kind is dereferenced without a test because the slot comes from the fixed list
            // above; a name added there must be one that parseAdKind knows.
            engine_.ads().setBehaviour(*kind, *behaviour);
        }
        return {};
    });
    addCommand("adshown", [this](const json&) -> json {
        json shown = json::object();
        // These labels are what the ad service counts under, and they are not the same set as the
        // slot names in "ads". All four appear in the answer, whatever their count.
        for (const char* label : {"banner", "menu", "video", "rewarded"}) shown[label] = engine_.ads().shownCount(label);
        const auto on = engine_.ads().onScreen();
        return {{"onScreen", on ? json(*on) : json(nullptr)}, {"shown", shown}};
    });
    addCommand("closead", [this](const json& cmd) -> json {
        // Leaving "reward" out grants it. When it is given, only the JSON value true does, so
        // false, 1 and "yes" all close the ad without a reward.
        const bool reward = cmd.contains("reward") ? cmd["reward"].is_boolean() && cmd["reward"].get<bool>() : true;
        if (!engine_.ads().closeOnScreen(reward)) throw CommandError("no ad is on screen");
        return {};
    });
    // Works in the order values, fetch mode, wait, so one command can prepare the server's values
    // and the outcome of a fetch and then wait for it.
    addCommand("remote", [this](const json& cmd) -> json {
        auto& rc = engine_.remoteConfig();
        if (cmd.contains("values") && !rc.setServerValues(cmd["values"])) throw CommandError("\"values\" must be an object of flags, numbers and strings");
        if (cmd.contains("fetch")) {
            const std::string mode = needString(cmd, "fetch");
            const auto m = eng::parseFetchMode(mode);
            if (!m) throw CommandError("\"fetch\" must be \"success\", \"failure\", \"throttled\" or \"pending\"");
            rc.setFetchMode(*m);
        }
        if (cmd.contains("wait")) {
            const json& wait = cmd["wait"];
            if (!wait.is_boolean()) throw CommandError("\"wait\" must be true or false");
            if (wait.get<bool>()) {
                // The fetch answers on the service's own thread after a little wall time; a script
                // waits for it here so that what follows sees the same values on every machine.
                rc.waitIdle();
                // Indexed by the numeric value of the fetch status, so the names must follow the
                // order of that enumeration. "wait": false behaves as if the key were left out and
                // gives no status.
                const char* status[] = {"success", "failure", "pending"};
                return {{"lastFetch", status[static_cast<int>(rc.lastFetchStatus())]}};
            }
        }
        return {};
    });
}

} // namespace app
