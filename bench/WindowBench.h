#pragma once
// What the benchmarks that draw in the window share: they need a display, and they keep only the
// errors of the game's log (on standard error, beside the figures).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "app/Window.h"
#include "platform/core/Log.h"

// False (and the benchmark marked skipped with the reason) when there is no display to draw on.
inline bool windowBenchReady(benchmark::State& state) {
    if (std::string why = app::Window::missingDisplayReason(); !why.empty()) {
        state.SkipWithError(("needs a display (run under xvfb-run): " + why).c_str());
        return false;
    }
    eng::Log::setSink([](eng::LogLevel level, std::string_view m) {
        if (level == eng::LogLevel::Error) std::fprintf(stderr, "%.*s\n", static_cast<int>(m.size()), m.data());
    });
    return true;
}
