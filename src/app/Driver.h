#pragma once
#include <functional>
#include <istream>
#include <map>
#include <ostream>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/core/Engine.h"

namespace app {

// The command protocol of the headless driver (and of `--script` in the window): one JSON
// command in, one JSON answer out ({"ok":true,...} or {"ok":false,"error":"..."}).
class Driver {
public:
    using json = nlohmann::json;
    // Runs one frame of `dt` seconds; the window passes its own (render, swap), headless runs the engine.
    using FrameRunner = std::function<bool(double dt)>;
    using Handler = std::function<json(const json& cmd)>;

    Driver(eng::Engine& engine, double frameTime, FrameRunner runFrame);
    // The most game time one "run" command may ask for: a day.
    static constexpr double kMaxRunSeconds = 86400.0;

    // Answers one command; never throws.
    json execute(const json& cmd);
    json executeLine(const std::string& line);
    // Reads commands line by line until "quit" or the end of input; returns the exit code.
    int serve(std::istream& in, std::ostream& out);

    // Further commands (game modules, the window's screenshot). A later one replaces an earlier one.
    void addCommand(const std::string& name, Handler handler);
    bool quitRequested() const { return quit_; }

    // The component a command names: the type's scene-wide instance where it has one, else the
    // first component of that type (active objects first, then inactive ones).
    eng::Component* findComponent(const std::string& typeName) const;
    eng::GameObject* findObject(const json& cmd) const; // by "path" or "tag"

private:
    void addCoreCommands();
    void addServiceCommands();
    bool runFrames(long frames);

    eng::Engine& engine_;
    double dt_;
    FrameRunner runFrame_;
    std::map<std::string, Handler> commands_;
    bool quit_ = false;
};

// Raised by handlers for a clear error answer.
struct CommandError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

} // namespace app
