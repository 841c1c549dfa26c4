/*
 * Screens web addresses, starts the desktop's browser for accepted ones, and answers the game's
 * questions about its surroundings from one process-wide state object. An address passes through
 * isOpenableURL, then into the record, and a browser process is spawned only if headless() says
 * no. Questions that depend on a running engine test Engine::hasCurrent() first and have a fixed
 * answer when there is none. The state has no lock; the detached thread that waits for the browser
 * never touches it.
 */
#include "platform/device/Application.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include "platform/core/Engine.h"
#include "platform/core/Log.h"

extern char** environ;

namespace eng {

namespace {
struct AppState {
    std::vector<std::string> opened;
    std::vector<std::string> shared;
    std::function<void(const std::string&)> shareHandler;
    RuntimePlatform platform = RuntimePlatform::LinuxPlayer;
    int targetFrameRate = -1;
    // Empty means setHeadless was never called, which differs from a stored false: headless() then
    // asks the engine.
    std::optional<bool> headless;
};
// Built on the first call, so code running during static initialisation can use it too.
AppState& state() {
    static AppState s;
    return s;
}

constexpr std::size_t kMaxURLLength = 8192;

// Log lines must not carry the raw bytes of a refused address (terminal escapes, new lines).
std::string printable(std::string_view s) {
    std::string out;
    // Caps the output: 200 bytes at up to four characters each, plus the dots. The unsigned type
    // matters, because a negative char shifted right would index before the start of hex.
    for (unsigned char c : s.substr(0, 200)) {
        if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
        } else {
            static const char* hex = "0123456789abcdef";
            // Byte 0x1b comes out as \x1b: the high four bits give '1', the low four give 11,
            // which is 'b'.
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    if (s.size() > 200) out += "...";
    return out;
}

// Folds only s, so prefix must already be lower case. The folding is plain ASCII and does not
// depend on the locale.
bool startsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// True means the process was started, not that a page was shown: the exit status is collected and
// then ignored.
bool launchBrowser(const std::string& url) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Gives the child an empty standard input, so it cannot take input meant for the game's
    // terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    char program[] = "xdg-open";
    // argv takes pointers to non-const char, hence the writable copies of the address and the
    // program name. The child gets its own copy, so both may go when this function returns.
    std::string arg = url;
    char* argv[] = {program, arg.data(), nullptr};
    pid_t pid = 0;
    // Looks the program up in PATH. Failure comes back as the return value rather than in errno,
    // which is why rc is passed to strerror below.
    const int rc = posix_spawnp(&pid, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        Log::error(std::string("openURL: cannot start xdg-open: ") + std::strerror(rc));
        return false;
    }
    // Reap it off the main loop so no zombie is left behind.
    std::thread([pid] {
        // pid was captured by value because launchBrowser returns while this thread is still
        // waiting.
        int status = 0;
        // A signal can interrupt the wait before the child has ended; any other error ends the
        // loop.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}
} // namespace

bool Application::isOpenableURL(std::string_view url, std::string* why) {
    const auto fail = [&](const char* reason) {
        if (why) *why = reason;
        return false;
    };
    if (url.empty()) return fail("the address is empty");
    if (url.size() > kMaxURLLength) return fail("the address is too long");
    for (unsigned char c : url)
        if (c <= 0x20 || c >= 0x7f) return fail("the address holds whitespace, control or non-ASCII characters");
    // Index of the first character after the scheme, where the host part starts.
    std::size_t rest = 0;
    if (startsWithNoCase(url, "https://")) rest = 8;
    else if (startsWithNoCase(url, "http://")) rest = 7;
    else return fail("only http and https addresses are opened");
    const std::size_t end = url.find_first_of("/?#", rest);
    std::string_view authority = url.substr(rest, end == std::string_view::npos ? std::string_view::npos : end - rest);
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    if (authority.empty() || authority.front() == ':') return fail("the address has no host");
    // Clears any reason left in a string the caller uses again.
    if (why) why->clear();
    return true;
}

bool Application::openURL(const std::string& url) {
    std::string why;
    if (!isOpenableURL(url, &why)) {
        Log::warning("openURL: refused \"" + printable(url) + "\": " + why);
        return false;
    }
    // Recorded before the launch, so the address stays listed even when the browser cannot be
    // started and false is returned.
    state().opened.push_back(url);
    if (headless()) return true;
    return launchBrowser(url);
}

// Refers to the live list: a later openURL may reallocate it and reset() empties it, so don't keep
// iterators across those calls.
const std::vector<std::string>& Application::openedURLs() { return state().opened; }
std::string Application::lastOpenedURL() { return state().opened.empty() ? std::string() : state().opened.back(); }

void Application::share(const std::string& text) {
    state().shared.push_back(text);
    // Runs after the text is recorded, so a handler that calls lastSharedText() gets this same
    // text.
    if (state().shareHandler) state().shareHandler(text);
}
const std::vector<std::string>& Application::sharedTexts() { return state().shared; }
std::string Application::lastSharedText() { return state().shared.empty() ? std::string() : state().shared.back(); }
void Application::setShareHandler(std::function<void(const std::string&)> handler) {
    state().shareHandler = std::move(handler);
}

void Application::quit() {
    if (Engine::hasCurrent()) Engine::current().quit();
}

// Without an engine the application counts as focused.
bool Application::isFocused() { return Engine::hasCurrent() ? Engine::current().focused() : true; }

RuntimePlatform Application::platform() { return state().platform; }
void Application::setPlatform(RuntimePlatform p) { state().platform = p; }

const char* Application::platformName(RuntimePlatform p) {
    switch (p) {
    case RuntimePlatform::LinuxPlayer: return "LinuxPlayer";
    case RuntimePlatform::WindowsPlayer: return "WindowsPlayer";
    case RuntimePlatform::OSXPlayer: return "OSXPlayer";
    case RuntimePlatform::Android: return "Android";
    case RuntimePlatform::IPhonePlayer: return "IPhonePlayer";
    }
    // Reached only by a value cast from outside the enum.
    return "LinuxPlayer";
}

std::string Application::version() { return SKYRAMP_VERSION; }

int Application::targetFrameRate() { return state().targetFrameRate; }
// Zero and negative rates all collapse to -1, so readers have one "no cap" value to test.
void Application::setTargetFrameRate(int fps) { state().targetFrameRate = fps <= 0 ? -1 : fps; }

// An explicit setting wins over the engine's configuration.
bool Application::headless() {
    if (state().headless) return *state().headless;
    return Engine::hasCurrent() ? Engine::current().config().headless : true;
}
void Application::setHeadless(bool headless) { state().headless = headless; }

// Also empties the explicit headless choice, so headless() follows the engine again.
void Application::reset() { state() = AppState{}; }

} // namespace eng
