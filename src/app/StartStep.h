#pragma once

namespace eng {
class Engine;
}

namespace app {

// Where the windowed game starts while the menus and the start intros are still to come: the race
// scene "Levels" with the stored mode, level and car. Each time that scene loads, this step does
// what an intro would: it activates the car, starts the countdown, and when the countdown ends
// hands over to the race camera and starts the race music. It goes when the intros land.
class StartStep {
public:
    static const char* startScene() { return "Levels"; }
    // Installs the step on the engine (once); it acts on every load of the race scene.
    static void install(eng::Engine& engine);
};

} // namespace app
