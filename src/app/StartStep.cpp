#include "app/StartStep.h"

#include "platform/core/Engine.h"
#include "race/GameManager.h"
#include "race/playCountDown.h"
#include "state/Prefs.h"

namespace app {

namespace {
// The countdown's four steps take 4 s of game time; then the intro would hand over.
constexpr double kCountdownSeconds = 4.0;
double handOverAt = -1.0;

void onSceneLoaded(eng::Engine& engine) {
    handOverAt = -1.0;
    if (engine.scene().name() != StartStep::startScene() || !GameManager::instance) return;
    // The highway run starts its car and its clock itself.
    if (state::Prefs::get(state::keys::ModeIs) == 5) return;
    // No intro plays yet, so there is nothing for its skip button to skip.
    if (GameManager::instance->skipButton) GameManager::instance->skipButton->setActive(false);
    GameManager::instance->ActivePlayerCar();
    if (playCountDown::instance) playCountDown::instance->startCountDown();
    handOverAt = eng::Time::time() + kCountdownSeconds;
}

void onFrame() {
    if (handOverAt < 0.0 || eng::Time::time() < handOverAt) return;
    handOverAt = -1.0;
    GameManager* gm = GameManager::instance.get();
    if (!gm) return;
    if (gm->torvan_Camera) gm->torvan_Camera->setActive(true);
    gm->okSureBtn();
}
} // namespace

void StartStep::install(eng::Engine& engine) {
    engine.addHook(eng::Engine::Hook::SceneLoaded, [&engine] { onSceneLoaded(engine); });
    engine.addHook(eng::Engine::Hook::FrameStart, [] { onFrame(); });
}

} // namespace app
