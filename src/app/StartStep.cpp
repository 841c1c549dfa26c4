#include "app/StartStep.h"

#include "platform/core/Engine.h"
#include "platform/core/TypeRegistry.h"

namespace app {

std::string StartStep::startScene() { return "Levels"; }

namespace {
void callByName(eng::Engine& engine, const char* typeName, const char* op) {
    const eng::TypeInfo* type = eng::TypeRegistry::instance().find(typeName);
    if (!type) return;
    if (eng::Component* c = engine.scene().findComponent(*type); c && c->hasOperation(op)) c->call(op);
}
} // namespace

void StartStep::afterLoad(eng::Engine& engine) {
    if (engine.scene().name() != "Levels") return;
    // Reached by registered names, so the start step names no game class it would have to follow.
    callByName(engine, "GameManager", "ActivePlayerCar");
    callByName(engine, "playCountDown", "startCountDown");
}

} // namespace app
