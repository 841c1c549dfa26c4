/*
 * Turns the program's arguments into a CommandLine value. The parser walks the list once, left to
 * right, takes an option's value from the argument after it, checks it on the spot and gives up at
 * the first problem with a message for the caller. A repeated option simply overwrites the earlier
 * one. Help and version requests are only recorded here, for the caller to act on.
 */
#include "app/CommandLine.h"

#include <cstdlib>
#include <sstream>
#include <system_error>

namespace app {

namespace {
// Succeeds only when stod used up the whole text: "12abc" stops after two characters and is
// refused, though out then already holds 12. Empty or non-numeric text makes stod throw, which
// also ends as false. Forms such as "1e3" pass, so callers still have to check the range.
bool parseNumber(const std::string& s, double& out) {
    try {
        std::size_t used = 0;
        out = std::stod(s, &used);
        return used == s.size();
    } catch (...) {
        return false;
    }
}
} // namespace

// An empty or relative XDG_DATA_HOME is passed over in favour of HOME. With neither variable
// usable, the folder depends on where the program was started.
std::filesystem::path CommandLine::defaultDataDir() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && std::filesystem::path(xdg).is_absolute())
        return std::filesystem::path(xdg) / "skyramp";
    if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home) / ".local/share/skyramp";
    return std::filesystem::current_path() / "skyramp-data";
}

// This list is kept by hand, so an option added to parse() needs its line here too.
std::string CommandLine::usage() {
    return "usage: skyramp [options]\n"
           "  --headless            run without a window: JSON commands on stdin, answers on stdout\n"
           "  --data-dir DIR        where progress and settings are kept (default $XDG_DATA_HOME/skyramp)\n"
           "  --assets DIR          read scenes and resources from DIR\n"
           "  --seed N              seed the random generator (repeatable runs)\n"
           "  --dt SECONDS          frame time of the headless driver (default 1/60)\n"
           "  --scene NAME          start at this scene\n"
           "  --windowed WxH        window size, e.g. 1280x720\n"
           "  --fullscreen          start in fullscreen\n"
           "  --script FILE         run driver commands from FILE in the window\n"
           "  --debug-keys          developer keys: Y finishes the race at once\n"
           "  --first-frame-time    draw the first frame, print the time since the program started, quit\n"
           "  --help                this text\n"
           "  --version             the version\n";
}

// Expects the arguments without the program's own name, which would end in the unknown option
// branch. An empty list is fine and yields the defaults.
std::optional<CommandLine> CommandLine::parse(const std::vector<std::string>& args, std::string& error) {
    CommandLine c;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Moves i onto the value, so the loop's own step then skips it. The next argument is taken
        // whatever it looks like: "--scene --headless" asks for a scene called "--headless".
        auto value = [&](const char* what) -> std::optional<std::string> {
            if (i + 1 >= args.size()) {
                error = a + " needs " + what;
                return std::nullopt;
            }
            return args[++i];
        };
        if (a == "--headless") c.headless = true;
        else if (a == "--help" || a == "-h") c.help = true;
        else if (a == "--version") c.version = true;
        else if (a == "--fullscreen") c.fullscreen = true;
        else if (a == "--debug-keys") c.debugKeys = true;
        else if (a == "--first-frame-time") c.firstFrameTime = true;
        else if (a == "--data-dir") {
            auto v = value("a directory");
            if (!v) return std::nullopt;
            // An empty path means "not given" after the loop, so it is refused here instead of
            // quietly becoming the default directory.
            if (v->empty()) { error = "--data-dir needs a directory"; return std::nullopt; }
            c.dataDir = *v;
        } else if (a == "--assets") {
            auto v = value("a directory");
            if (!v) return std::nullopt;
            std::error_code ec; // names the file system refuses (a part over 255 bytes) are not directories either
            if (!std::filesystem::is_directory(*v, ec)) {
                error = "--assets: \"" + *v + "\" is not a directory" + (ec ? " (" + ec.message() + ")" : "");
                return std::nullopt;
            }
            c.assetDir = *v;
        } else if (a == "--seed") {
            auto v = value("a whole number");
            if (!v) return std::nullopt;
            double d = 0;
            // The range is tested before the cast, because converting a double the integer cannot
            // hold is undefined. The round trip drops a fraction: 2.5 comes back as 2, differs and
            // is refused.
            if (!parseNumber(*v, d) || d < 0 || d > 4294967295.0 || d != static_cast<double>(static_cast<std::uint64_t>(d))) {
                error = "--seed needs a whole number from 0 to 4294967295, not \"" + *v + "\"";
                return std::nullopt;
            }
            c.seed = static_cast<std::uint32_t>(d);
        } else if (a == "--dt") {
            auto v = value("a number of seconds");
            if (!v) return std::nullopt;
            double d = 0;
            // Written as !(d > 0.0) so that NaN is refused as well. The text must be a plain
            // number: "1/60" fails because stod stops at the slash.
            if (!parseNumber(*v, d) || !(d > 0.0) || d > 1.0) {
                error = "--dt needs a frame time in seconds above 0 and at most 1, not \"" + *v + "\"";
                return std::nullopt;
            }
            c.frameTime = d;
        } else if (a == "--scene") {
            auto v = value("a scene name");
            if (!v) return std::nullopt;
            c.scene = *v;
        } else if (a == "--windowed") {
            auto v = value("a size like 1280x720");
            if (!v) return std::nullopt;
            const auto x = v->find('x');
            double w = 0, h = 0;
            // Splits at the first x, so "1280x720" gives 1280 and 720. The npos test has to come
            // first, as the substr calls rely on a real position.
            if (x == std::string::npos || !parseNumber(v->substr(0, x), w) || !parseNumber(v->substr(x + 1), h) || w < 320 ||
                h < 240 || w > 16384 || h > 16384) {
                error = "--windowed needs a size like 1280x720 (at least 320x240), not \"" + *v + "\"";
                return std::nullopt;
            }
            c.width = static_cast<int>(w);
            c.height = static_cast<int>(h);
        } else if (a == "--script") {
            auto v = value("a file");
            if (!v) return std::nullopt;
            c.script = *v;
        } else {
            error = "unknown option \"" + a + "\"";
            return std::nullopt;
        }
    }
    // Done last, so the environment is consulted only for a list that parsed well and named no
    // directory.
    if (c.dataDir.empty()) c.dataDir = defaultDataDir();
    return c;
}

} // namespace app
