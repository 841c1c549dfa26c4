#pragma once
#include <string>

namespace eng {
class Engine;
}

namespace app {

// Where the windowed game starts while the menus and the start intros are still to come: the race
// scene "Levels" with the stored mode, level and car, and, once it is loaded, the car activated
// by the race controller. This step goes when the menus and the intros take over the start.
class StartStep {
public:
    static std::string startScene();
    static void afterLoad(eng::Engine& engine);
};

} // namespace app
