/*
 * Holds one shared copy of the display values with two ways in. report() stores what it is given
 * silently, while request() limits the volume, counts the call, stores the values and then
 * notifies the handler if there is one.
 */
#include "platform/device/DisplaySettings.h"

#include <algorithm>

namespace eng {

namespace {
struct State {
    DisplaySettings::Values values;
    std::function<void(const DisplaySettings::Values&)> handler;
    int requests = 0;
};
State& st() {
    static State s;
    return s;
}
} // namespace

const DisplaySettings::Values& DisplaySettings::current() { return st().values; }

void DisplaySettings::report(const Values& v) { st().values = v; }

void DisplaySettings::request(const Values& asked) {
    Values v = asked;
    v.masterVolume = std::clamp(v.masterVolume, 0.0f, 1.0f);
    ++st().requests;
    // Stored before the handler runs, so current() already shows the request inside it, and a
    // report() made by the handler is not overwritten afterwards.
    st().values = v;
    if (st().handler) st().handler(v);
}

void DisplaySettings::setHandler(std::function<void(const Values&)> handler) { st().handler = std::move(handler); }

int DisplaySettings::requestCount() { return st().requests; }

// The window's handler stays: it belongs to the window, not to one engine's run.
void DisplaySettings::reset() {
    st().values = Values{};
    st().requests = 0;
}

} // namespace eng
