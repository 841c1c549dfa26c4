#pragma once
#include <optional>

namespace eng {

// Inputs held on behalf of the player (the headless driver's "input" command): each field that
// is set replaces what the on-screen controls would pass to a player-controlled car, from the
// next physics step on, until changed or cleared. Fields left out keep their last value. The
// keyboard still adds to them, and cars under external control never read them.
class VehicleInputOverride {
public:
    struct Held {
        std::optional<float> throttle; // 0..1
        std::optional<float> brake;    // 0..1
        std::optional<float> steer;    // -1..1
        std::optional<float> nitro;    // 0..1, pressed from 0.5
    };

    // Merges the given fields into what is held; values are clamped to their ranges.
    static void set(std::optional<float> throttle, std::optional<float> brake = std::nullopt,
                    std::optional<float> steer = std::nullopt, std::optional<float> nitro = std::nullopt);
    static void clear();
    static bool active();
    static const Held& held();
};

} // namespace eng
