#include "frontend/justLoading.h"

#include "platform/core/Engine.h"

void justLoading::reflect(eng::Fields<justLoading>&) {}
ENG_REGISTER_COMPONENT(justLoading)

// Every mode plays in the one race scene, so the stored mode does not matter here.
void justLoading::start() { eng::Engine::current().loadScene("Levels"); }
